/*
 * Gathers what the controller, its live session and the page know about saving, has saveStatus
 * turn it into one status, and hands that to the workspace chrome together with the find field.
 * The save time is the one fact remembered here between calls, so followSession has to run before
 * claim for a new time to show. Claiming and releasing both name the page as owner, and
 * destruction releases too, so the services must outlive this object.
 */
#include "desktop/pages/writing/writing_page_chrome.h"

#include "data/async/guard_callback.h"
#include "data/clock.h"
#include "desktop/pages/writing/writing_page.h"
#include "desktop/pages/writing/writing_page_find.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "features/writing/writing_controller.h"

namespace quorvel {

WritingPageChrome::WritingPageChrome(WritingPage& page, DesktopServices& services, WritingController& writing,
                                     WritingFind& find)
    : _page(page), _services(services), _writing(&writing), _find(find), _clock(services.clock()) {}

WritingPageChrome::~WritingPageChrome() { release(); }

void WritingPageChrome::followSession(const WritingCollabSession* session, std::optional<CollabState> state,
                                      std::optional<CollabState> last) {
  if (!session) {
    _savedAt.reset();
    return;
  }
  // Only a change into saved stamps the time. Going from opening to saved means the file has
  // loaded, not that an edit was stored, and with no last state there is no change to time; saved
  // followed by saved keeps the earlier stamp.
  if (state == CollabState::saved && last && *last != CollabState::saved && *last != CollabState::opening)
    _savedAt = _clock.now();
}

std::optional<ChromeStatus> WritingPageChrome::status() const {
  // The QPointer turns null once the controller is destroyed, so a late call yields no status
  // instead of reading a dead object.
  if (!_writing) return std::nullopt;
  SaveFacts facts;
  facts.writingOpen = _writing->detail().has_value();
  facts.mode = _writing->mode();
  // Without a live session these facts keep their SaveFacts defaults.
  if (const WritingCollabSession* session = _writing->liveSession()) {
    facts.hasSession = true;
    facts.state = session->state();
    facts.storeError = session->storeError();
    facts.error = session->error();
    facts.storedLocally = session->storedLocally();
    facts.dirty = session->dirty();
    facts.tooLarge = session->updateTooLarge();
  }
  facts.savedAt = _savedAt;
  facts.canEdit = _writing->canEdit();
  facts.online = _page.online();
  facts.readOnlyReason = _writing->fileNotice();
  return saveStatus(facts);
}

void WritingPageChrome::claim() {
  const std::optional<ChromeStatus> shown = status();
  // _claimed lets the first claim through even when the status is empty, which would otherwise
  // equal the initial _claimedStatus and leave the find field unclaimed.
  if (_claimed && sameStatus(shown, _claimedStatus)) return;
  _claimed = true;
  _claimedStatus = shown;
  ChromeClaim claim;
  claim.status = shown;
  ChromeSearch search;
  search.placeholder = WritingPage::kFindPlaceholder;
  search.field = _find.field();
  search.onChanged = guardCallback(this, [this](const QString& text) { _find.findInFile(text); });
  search.onSubmitted = guardCallback(this, [this](const QString&) { _find.findNext(false); });
  claim.search = search;
  // The page is the owner the chrome knows.
  _services.workspaceChrome().claim(&_page, std::move(claim));
  ++_claims;
}

void WritingPageChrome::release() { _services.workspaceChrome().release(&_page); }

}  // namespace quorvel

#include "moc_writing_page_chrome.cpp"
