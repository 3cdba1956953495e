/*
 * Keeps the pages' claims in a list ordered by when each owner first claimed, the last one being
 * current. Claiming and releasing edit the list and then go through one private step that tells
 * listeners at once, or once after the frame if one is being built. Disposal is final and turns
 * later changes into no-ops.
 */
#include "desktop/state/workspace_chrome.h"

#include <algorithm>

#include "widgets/view_frame.h"

namespace quorvel {

QString toString(ChromeStatusTone tone) {
  switch (tone) {
    case ChromeStatusTone::saved:
      return QStringLiteral("ChromeStatusTone.saved");
    case ChromeStatusTone::pending:
      return QStringLiteral("ChromeStatusTone.pending");
    case ChromeStatusTone::problem:
      return QStringLiteral("ChromeStatusTone.problem");
  }
  return {};
}

// Kept by hand in enum order; a new action has to be added here as well as to the name switch.
QList<DesktopItemAction> desktopItemActions() {
  return {DesktopItemAction::pin,      DesktopItemAction::duplicate,  DesktopItemAction::exportItem,
          DesktopItemAction::copyLink, DesktopItemAction::deleteItem, DesktopItemAction::rename};
}

// Export and delete lose their suffix here, which the enumerators need because both words are C++
// keywords.
QString desktopItemActionName(DesktopItemAction action) {
  switch (action) {
    case DesktopItemAction::pin:
      return QStringLiteral("pin");
    case DesktopItemAction::duplicate:
      return QStringLiteral("duplicate");
    case DesktopItemAction::exportItem:
      return QStringLiteral("export");
    case DesktopItemAction::copyLink:
      return QStringLiteral("copyLink");
    case DesktopItemAction::deleteItem:
      return QStringLiteral("delete");
    case DesktopItemAction::rename:
      return QStringLiteral("rename");
  }
  return {};
}

QString toString(DesktopItemAction action) {
  return QStringLiteral("DesktopItemAction.") + desktopItemActionName(action);
}

// Claiming again keeps the owner's place: if A claims, then B, then A again, B stays current.
// Listeners are told even when the new claim equals the old one.
void WorkspaceChrome::claim(const void* owner, ChromeClaim claim) {
  if (_disposed) return;
  const auto found = std::find_if(_claims.begin(), _claims.end(),
                                  [owner](const auto& entry) { return entry.first == owner; });
  if (found != _claims.end())
    found->second = std::move(claim);
  else
    _claims.emplace_back(owner, std::move(claim));
  changed();
}

void WorkspaceChrome::release(const void* owner) {
  if (_disposed) return;
  const auto found = std::find_if(_claims.begin(), _claims.end(),
                                  [owner](const auto& entry) { return entry.first == owner; });
  if (found == _claims.end()) return;
  _claims.erase(found);
  changed();
}

// The reference points into the list, so it must not be kept across a claim, release or disposal.
const ChromeClaim& WorkspaceChrome::current() const {
  return _claims.empty() ? _default : _claims.back().second;
}

bool WorkspaceChrome::holds(const void* owner) const {
  return std::any_of(_claims.begin(), _claims.end(),
                     [owner](const auto& entry) { return entry.first == owner; });
}

void WorkspaceChrome::dispose() {
  _disposed = true;
  _claims.clear();
  disconnect(this, nullptr, nullptr, nullptr);
}

void WorkspaceChrome::changed() {
  if (_disposed) return;
  if (!ViewFrame::building()) {
    notifyListeners();
    return;
  }
  // Pages claim from the code that builds them: the chrome hears of it once,
  // when the frame is done.
  if (_pending) return;
  // Three claims during one frame queue a single callback, and listeners then read the final
  // state.
  _pending = true;
  ViewFrame::afterFrame(this, [this] {
    // Reset before notifying, so a change made by a listener can queue a callback of its own.
    _pending = false;
    // Checked again because disposal may have come between queueing and this call.
    if (!_disposed) notifyListeners();
  });
}

}  // namespace quorvel

#include "moc_workspace_chrome.cpp"
