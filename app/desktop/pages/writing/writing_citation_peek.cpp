/*
 * Shows a hover card for a citation in two steps: first a loading card, then one rebuilt with the
 * papers found. Both peek methods store a CitationPeek, raise _generation and wait for the
 * controller, and only the answer matching the latest generation is used. updateCard() makes the
 * card anew from that stored state, and place() positions it.
 */
#include "desktop/pages/writing/writing_citation_peek.h"

#include <QWidget>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/pages/writing/citation_hover_card.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_page.h"
#include "features/writing/writing_controller.h"

namespace quorvel {

WritingCitationPeek::WritingCitationPeek(WritingPage& page, WritingController& writing,
                                         WritingEditorHandle& handle, QWidget& area)
    : _page(page), _writing(&writing), _handle(handle), _area(&area) {}

WritingCitationPeek::~WritingCitationPeek() = default;

QWidget* WritingCitationPeek::card() const { return _card; }

QCoro::Task<> WritingCitationPeek::peekCitation(CitationPosition citation, QPointF at) {
  if (!_writing) co_return;
  const qint64 generation = ++_generation;
  OwnerGuard guard(this, _generation);
  _peek = CitationPeek{.start = citation.start, .key = citation.key, .end = citation.end, .at = at.toPoint()};
  updateCard();
  const auto answer = co_await awaitFor(guard, _writing->resolveCitation(citation.key));
  // A later peek, or the card closed meanwhile, drops this answer.
  if (!answer || !_page.shown() || !_peek || generation != _generation) co_return;
  if (answer->ok())
    _peek = _peek->resolved(answer->value().papers, answer->value().closest);
  else
    _peek = _peek->resolved({}, {});
  updateCard();
}

QCoro::Task<> WritingCitationPeek::peekPlainCitation(QStringList paperIds, QStringList labels, QPointF at) {
  if (!_writing) co_return;
  QList<qint64> ids;
  for (const QString& id : paperIds) {
    bool whole = false;
    // Ids that are not whole numbers are left out: " 42 " becomes 42, while "x7" is skipped.
    const qint64 value = id.trimmed().toLongLong(&whole);
    if (whole) ids.append(value);
  }
  // A Plain citation has no range in a source text: its key is its first
  // label, and the same chip hovered again keeps the card it has.
  const QString key = labels.value(0);
  // Returning before _generation is raised also keeps a lookup already under way for this chip
  // valid.
  if (_peek && _peek->start == -1 && _peek->end == -1 && _peek->key == key) co_return;
  const qint64 generation = ++_generation;
  OwnerGuard guard(this, _generation);
  _peek = CitationPeek{.start = -1, .key = key, .end = -1, .at = at.toPoint()};
  updateCard();
  const auto answer = co_await awaitFor(guard, _writing->citedPapers(ids));
  if (!answer || !_page.shown() || !_peek || generation != _generation) co_return;
  _peek = _peek->resolved(answer->ok() ? answer->value() : QList<CiteCandidate>{}, {});
  updateCard();
}

void WritingCitationPeek::close() {
  if (!_peek) return;
  // Raising the generation makes a lookup still on its way miss its check when it returns.
  ++_generation;
  _peek.reset();
  updateCard();
}

void WritingCitationPeek::updateCard() {
  // The pointer reads null if the card was already destroyed elsewhere, and deleting null does
  // nothing.
  delete _card.data();
  _card = nullptr;
  if (!_peek || !_area) return;
  CitationHoverCardInputs in;
  in.key = _peek->key;
  in.papers = _peek->papers;
  in.closest = _peek->closest;
  in.loading = _peek->loading;
  // Plain citations carry a start of -1, so they never offer the fix.
  in.canFix = _peek->start >= 0 && _page.livEditable();
  in.onOpen = guardCallback(this, [this](qint64 paperId) {
    close();
    _page.openPaper(paperId);
  });
  // The range is copied now because close() clears _peek before the key is replaced.
  const qsizetype start = _peek->start;
  const qsizetype end = _peek->end;
  in.onFix = guardCallback(this, [this, start, end](const CiteCandidate& candidate) {
    close();
    if (const auto key = candidate.key()) _handle.replaceRange(start, end, *key);
  });
  in.onClose = guardCallback(this, [this] { close(); });
  _card = new CitationHoverCard(std::move(in), _area);
  _card->setObjectName(QStringLiteral("writing-citation-card"));
  _card->show();
  _page.placeOverlays();
}

void WritingCitationPeek::place() {
  if (!_card || !_peek || !_area) return;
  _card->adjustSize();
  const QPoint at = _peek->at;
  // The inner max keeps the upper bound from falling below 8, which std::clamp requires. In an
  // area 800 wide, a pointer at x 700 gives 688, held to 504; in one 200 wide the card sits at 8.
  const int left = std::clamp(at.x() - 12, 8, std::max(8, _area->width() - 296));
  // In the upper 60 percent of the area the card goes 18 below the pointer. Further down it goes
  // above: the sum reduces to y - 8 - card height, so y 500 with a card 120 high gives 372.
  const int top = at.y() < 0.6 * _area->height()
                      ? at.y() + 18
                      : _area->height() - (_area->height() - at.y() + 8) - _card->height();
  _card->move(left, top);
  _card->raise();
}

}  // namespace quorvel

#include "moc_writing_citation_peek.cpp"
