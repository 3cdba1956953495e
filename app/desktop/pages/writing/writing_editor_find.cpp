/*
 * Runs find and replace for the source editor over its mirror text. A scan is started together
 * with the current text version and hands its result to a callback, which stores the matches,
 * picks the current one and publishes count and index to the handle. Stepping and replacing then
 * work on that stored list, so it has to belong to the text being edited. Repaints of the
 * highlights are gathered into one deferred pass.
 */
#include "desktop/pages/writing/writing_editor.h"

#include "services/writing_collab_session.h"

namespace quorvel {

void WritingEditor::find(const QString& query, const WritingSearchOptions& options) {
  _search = WritingSearch(query, options);
  refind(true);
}

void WritingEditor::refind(bool select) {
  // The current match is remembered by its start, not its index, because the new list may hold
  // more or fewer matches before it.
  std::optional<qint64> remembered;
  if (_findIndex >= 0 && _findIndex < _matches.size()) remembered = _matches[_findIndex].start;
  const auto [base, extent] = selectionOffsets();
  const qint64 selectionStart = std::min(base, extent);
  _in.handle->setFindError(_search.error());
  // Reached by an empty query and by an invalid pattern; publishFind tells the two apart, with no
  // state for the first and a count of 0 for the second.
  if (!_search.hasPattern()) {
    _searchRun.cancel();
    _matches.clear();
    _matchesUnfinished = false;
    _findIndex = -1;
    publishFind();
    afterFrameRepaint();
    return;
  }
  _searchRun.start(_search, _mirror, _textVersion,
                   [this, select, remembered, selectionStart](const WritingSearchRun::Result& result) {
                     takeMatches(result, select, remembered, selectionStart);
                   });
}

void WritingEditor::takeMatches(const WritingSearchRun::Result& result, bool select,
                                std::optional<qint64> rememberedStart, qint64 selectionStart) {
  // The text changed while the scan ran: these offsets belong to the old text and could select the
  // wrong characters.
  if (result.textVersion != _textVersion) return;
  _matches = result.matches;
  _matchesUnfinished = result.timedOut;
  if (result.timedOut) _in.handle->setFindError(WritingSearchRun::tooSlowMessage);
  if (_matches.isEmpty()) {
    _findIndex = -1;
  } else if (select) {
    _findIndex = firstMatchFrom(_matches, selectionStart);
  } else {
    _findIndex = rememberedStart ? firstMatchFrom(_matches, *rememberedStart) : 0;
  }
  publishFind();
  afterFrameRepaint();
  if (select) selectMatch();
}

void WritingEditor::publishFind() {
  if (_search.query().isEmpty()) {
    _in.handle->setFindState(std::nullopt);
  } else {
    _in.handle->setFindState(FindState{int(_matches.size()), _findIndex});
  }
}

void WritingEditor::afterFrameRepaint() {
  if (_repaintQueued) return;
  _repaintQueued = true;
  later([this] {
    _repaintQueued = false;
    _view->restyleAll();
  });
}

void WritingEditor::selectMatch() {
  if (_findIndex < 0 || _findIndex >= _matches.size()) return;
  const WritingMatch& m = _matches[_findIndex];
  setSelectionOffsets(m.start, m.end);
  _view->ensureCursorVisible();
}

void WritingEditor::findStep(int delta) {
  if (_matches.isEmpty()) return;
  const int count = int(_matches.size());
  // The second modulo lifts a negative remainder: with 5 matches, index 0 and delta -1 give -1,
  // then 4, the last match.
  _findIndex = ((_findIndex + delta) % count + count) % count;
  publishFind();
  selectMatch();
  afterFrameRepaint();
}

void WritingEditor::setFindIndex(int index) {
  _findIndex = index;
  publishFind();
  selectMatch();
  afterFrameRepaint();
}

bool WritingEditor::replaceMatch(const QString& replacement) {
  if (!editable() || _matches.isEmpty()) return false;
  const auto [base, extent] = selectionOffsets();
  const int at = firstMatchFrom(_matches, std::min(base, extent));
  // Copied, because the insertion can change the match list while m is still read after it.
  const WritingMatch m = _matches[at];
  // Unless the selection is exactly the match, this call selects it and reports false; the next
  // call then replaces it.
  if (std::min(base, extent) != m.start || std::max(base, extent) != m.end) {
    setFindIndex(at);
    return false;
  }
  const QString text = _search.replacement(m, replacement);
  asOneStep([&] { _view->textCursor().insertText(text); });
  if (!_matches.isEmpty()) {
    const qint64 after = m.start + text.size();
    int next = 0;
    for (int i = 0; i < _matches.size(); ++i) {
      // Matches inside the inserted text are passed over. With the second cat of "cat dog cat"
      // replaced by "cow", after is 11, nothing follows and next stays 0, the first match. An
      // empty match also needs a later start, or an empty replacement would pick it again.
      if (_matches[i].start >= after && (m.length() > 0 || _matches[i].start > m.start)) {
        next = i;
        break;
      }
    }
    setFindIndex(next);
  } else {
    _findIndex = -1;
    publishFind();
  }
  return true;
}

int WritingEditor::replaceAllMatches(const QString& replacement) {
  // Over an unfinished scan "all" would leave every match after the point
  // where it stopped as it was.
  if (!editable() || _matches.isEmpty() || _matchesUnfinished) return 0;
  QStringList replacements;
  replacements.reserve(_matches.size());
  // Worked out before the text changes, one per match and in the same order.
  for (const WritingMatch& m : _matches) replacements << _search.replacement(m, replacement);
  const auto [base, extent] = selectionOffsets();
  const ReplaceAllPlan plan = planReplaceAll(_mirror, _matches, replacements, base, extent);
  const int count = int(_matches.size());
  // One batch to the session: one undo step, one update to the co-editors.
  _in.session->breakUndoGroup();
  _in.session->localEdits(plan.edits);
  _in.session->breakUndoGroup();
  if (_ghost) dropGhost();
  _applying = true;
  QTextCursor cursor(_view->document());
  cursor.beginEditBlock();
  // Last to first, so each offset holds; the view keeps its layout of the
  // lines no replacement touches.
  for (const TextEdit& edit : plan.edits) {
    cursor.setPosition(int(edit.index));
    cursor.setPosition(int(edit.index + edit.deleteLength), QTextCursor::KeepAnchor);
    cursor.insertText(edit.insert);
  }
  cursor.endEditBlock();
  setSelectionOffsets(plan.base, plan.extent);
  _applying = false;
  _matches.clear();
  _findIndex = -1;
  setMirror(plan.text);
  _sentSelection = std::pair{plan.base, plan.extent};
  _in.session->setSelection(plan.base, plan.extent);
  if (_in.onEdited) _in.onEdited();
  return count;
}

}  // namespace quorvel
