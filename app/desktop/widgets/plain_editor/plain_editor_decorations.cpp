/*
 * Works out what is shown over a textblock's text, and runs the suggestion and the search that
 * feed into it. decorationsFor only reads shared state: the selection, the ghost, the find matches
 * and the host's cursors. The other methods change that state and mostly call rebuild to have it
 * shown, while geometry reports, find status and showing a match can wait for afterFrame. A ghost
 * is bound to one position, the end of a textblock with a collapsed caret, and is dropped once
 * edits or selection changes no longer fit it.
 */
#include "desktop/widgets/plain_editor/plain_editor.h"

#include <algorithm>

#include "design/quorvel_appearance.h"
#include "desktop/widgets/plain_editor/plain_block_views.h"
#include "desktop/widgets/plain_editor/plain_html.h"
#include "desktop/widgets/plain_editor/plain_styles.h"

namespace quorvel {

// --- what a field shows over its text ---------------------------------------------------------

// Collaborators' selections and carets, this editor's selection where it
// spans fields, find matches, a selected atom and the suggestion.
PlainFieldDecorations PlainEditor::decorationsFor(const PlainTextblock& textblock) const {
  PlainFieldDecorations out;
  const qint64 s = textblock.start();
  const qint64 L = textblock.length();
  // Turns document positions into offsets within this textblock. For a start of 10 and a length of
  // 5, a range from 8 to 12 becomes 0 to 2.
  const auto clampL = [L](qint64 v) { return std::clamp<qint64>(v, 0, L); };
  const QColor fallback = _styles ? _styles->tokens().focusRing : QuorvelTokens::light().focusRing;
  const QList<RemoteCursor> cursors = _host ? _host->cursors() : QList<RemoteCursor>{};
  for (const RemoteCursor& cursor : cursors) {
    if (!cursor.anchor || !cursor.head || *cursor.anchor == *cursor.head) continue;
    const qint64 lo = std::min(*cursor.anchor, *cursor.head);
    const qint64 hi = std::max(*cursor.anchor, *cursor.head);
    if (hi < s || s + L < lo) continue;
    QColor colour = parseHexColour(cursor.color).value_or(fallback);
    colour.setAlpha(112);
    out.highlights << PlainFieldDecorations::Highlight{colour, clampL(lo - s), clampL(hi - s)};
  }
  if (_spansFields && _selection.type != QLatin1String("node")) {
    const PlainField* own = field(fieldIdOf(textblock));
    if (!fieldHasFocus(own)) {
      const qint64 lo = std::min(_selection.anchor, _selection.head);
      const qint64 hi = std::max(_selection.anchor, _selection.head);
      if (!(hi < s || s + L < lo)) {
        const qint64 d = clampL(lo - s);
        const qint64 e = clampL(hi - s);
        // An empty textblock inside the selection has d == e == 0 and still gets a highlight. One
        // merely touched at its edge does not: start 10, length 5 and a selection from 15 to 30
        // give 5 and 5.
        if (d < e || (s >= lo && s + L <= hi))
          out.highlights << PlainFieldDecorations::Highlight{withAlpha(fallback, 0.22), d, e};
      }
    }
  }
  const QList<PlainMatch>& matches = _find.matches();
  for (int i = 0; i < matches.size(); ++i) {
    const PlainMatch& m = matches[i];
    // A match that ends exactly where the textblock starts, or starts where it ends, covers none
    // of its characters and is skipped.
    if (m.to <= s || m.from >= s + L) continue;
    const QColor colour = _styles ? (i == _find.index() ? withAlpha(_styles->tokens().warning, 0.45)
                                                        : _styles->tokens().warningTint)
                                  : QColor();
    out.highlights << PlainFieldDecorations::Highlight{colour, clampL(m.from - s), clampL(m.to - s)};
  }
  for (const RemoteCursor& cursor : cursors) {
    // Both ends are inclusive, unlike for matches, so a caret after the last character is still
    // shown.
    if (!cursor.head || *cursor.head < s || *cursor.head > s + L) continue;
    const QColor colour = parseHexColour(cursor.color).value_or(fallback);
    out.cursors << PlainFieldDecorations::Cursor{colour, cursorTag(cursor), *cursor.head - s};
  }
  const qint64 lo = std::min(_selection.anchor, _selection.head);
  const qint64 hi = std::max(_selection.anchor, _selection.head);
  // A selected atom is a selection one position wide over U+FFFC, the object replacement
  // character. The range checks come first because at() needs a valid index.
  if (!_spansFields && hi - lo == 1 && lo - s >= 0 && lo - s < L &&
      textblock.text().at(lo - s) == QChar(0xFFFC))
    out.selectedAtom = lo - s;
  if (_ghost && _ghost->position == s + L) out.ghost = _ghost->text;
  return out;
}

// --- the suggestion ---------------------------------------------------------------------------

std::optional<QString> PlainEditor::ghostText() const {
  return _ghost ? std::optional(_ghost->text) : std::nullopt;
}
std::optional<qint64> PlainEditor::ghostPosition() const {
  return _ghost ? std::optional(_ghost->position) : std::nullopt;
}

// Null or empty text clears the ghost and counts as success, even in an editor that is not
// editable. False means that a new ghost was refused and the old one, if there is one, stays.
bool PlainEditor::setGhost(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) {
    if (_ghost) {
      _ghost.reset();
      _views->markMoved();
      _views->invalidateAll();
      rebuild();
    }
    return true;
  }
  if (!editable()) return false;
  if (_selection.anchor != _selection.head || _spansFields) return false;
  const PlainTextblock* textblock = _layout->textblockFor(_selection.head);
  // The caret must be at the very end of its textblock, since decorationsFor shows the ghost at no
  // other place.
  if (textblock == nullptr || _selection.head != textblock->start() + textblock->length()) return false;
  _ghost = PlainGhost{*text, _selection.head, plainTextFromHtml(*text), {}};
  _views->invalidateAll();
  rebuild();
  afterFrame(_afterScheduled, [this] {
    if (_controller) _controller->raiseGeometry();
  });
  return true;
}

std::optional<int> PlainEditor::ghostBlock() const {
  if (!_ghost) return std::nullopt;
  // Blocks are counted from 1 here, whereas the layout's index starts at 0.
  return 1 + _layout->blockIndexFor(_ghost->position);
}

// The stored rectangle can be left over from a ghost already gone, so it is given out only while
// there is one.
std::optional<QRectF> PlainEditor::ghostHintRect() const { return _ghost ? _ghostHint : std::nullopt; }

void PlainEditor::ghostWhileTyping(PlainField* f) {
  if (!_ghost) return;
  const qint64 end = f->textblock().start() + f->textblock().length();
  if (_ghost->keptWhileTyping(end, f->baseText(), f->text())) return;
  _ghost.reset();
  _views->invalidateAll();
  rebuild();
}

// Moves the ghost along with the edit or drops it. It does not rebuild, unlike the other ways of
// dropping a ghost.
void PlainEditor::ghostAfterEdit(const PlainChangeResult& result) {
  if (!_ghost) return;
  const qint64 head = result.selection.head;
  if (!_ghost->advance(_layout->textblockFor(head), head)) _ghost.reset();
}

bool PlainEditor::acceptGhost() {
  if (!_ghost || !editable()) return false;
  // A copy, because the position and the HTML are still needed after the reset. The ghost goes
  // first, so it is no longer shown when its text enters the document.
  const PlainGhost ghost = *_ghost;
  _ghost.reset();
  _views->invalidateAll();
  rebuild();
  setSelection(PlainSelection::caret(ghost.position));
  return insertHtml(ghost.acceptedHtml());
}

void PlainEditor::dropGhost() {
  if (!_ghost) return;
  _ghost.reset();
  _views->invalidateAll();
  rebuild();
  afterFrame(_afterScheduled, [this] {
    if (_controller) _controller->raiseGeometry();
  });
}

void PlainEditor::dropGhostUnlessAt(const PlainSelection& selection) {
  if (_ghost && (selection.anchor != selection.head || selection.head != _ghost->position)) dropGhost();
}

void PlainEditor::measureHint() {
  std::optional<QRectF> next;
  if (_ghost) {
    if (PlainField* f = fieldFor(_ghost->position)) {
      if (auto rect = fieldViewportRect(f)) next = QRectF(rect->left(), rect->bottom() + 4, rect->width(), 0);
    }
  }
  // The controller is told only when the rectangle has changed, so measuring again without a move
  // raises nothing.
  if (next != _ghostHint) {
    _ghostHint = next;
    if (_controller) _controller->raiseGeometry();
  }
}

// --- find -----------------------------------------------------------------------------------

void PlainEditor::find(const QString& query) {
  _find.setQuery(query);
  refind(true);
  rebuild();
}

// Moving puts the current match at or after the selection and selects it;
// otherwise the current match stays where it was.
void PlainEditor::refind(bool move) {
  // The lower end of the selection is the starting point, whichever way it was made.
  _find.refind(*_layout, move ? std::optional(std::min(_selection.anchor, _selection.head)) : std::nullopt);
  afterFrame(_findScheduled, [this] { publishFindStatus(); });
  if (move && _find.index() >= 0) selectMatch();
}

void PlainEditor::publishFindStatus() {
  if (!_controller) return;
  // No search and a search without matches are told apart: the first publishes nullopt, the second
  // a count of 0.
  if (!_find.active())
    _controller->setFindStatus(std::nullopt);
  else
    _controller->setFindStatus(PlainFindStatus{int(_find.matches().size()), _find.index()});
}

void PlainEditor::findStep(int step) {
  if (!_find.step(step)) return;
  if (_controller) _controller->setFindStatus(PlainFindStatus{int(_find.matches().size()), _find.index()});
  selectMatch();
  rebuild();
}

void PlainEditor::selectMatch() {
  const auto match = _find.current();
  if (!match) return;
  // The selection changes at once, so a refind right after starts from this match; showing it in
  // the fields waits for afterFrame.
  _selection = PlainSelection::text(match->from, match->to);
  _spansFields = false;
  afterFrame(_showScheduled, [this] {
    showSelection(false);
    syncSelection();
  });
}

}  // namespace quorvel
