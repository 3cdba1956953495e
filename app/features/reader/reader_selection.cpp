/*
 * Holds the selected text, the focused and open marks, and the note being placed. A note starts
 * from the selection, a point or a whole page; each way fills the pending note, which
 * ReaderController::saveNote later takes. Changes are announced through the reader after the state
 * is set, so listeners read the new values.
 */
#include "features/reader/reader_selection.h"

#include "features/reader/reader_controller.h"
#include "features/reader/reader_tools.h"

namespace quorvel {

ReaderSelection::ReaderSelection(ReaderController& reader, ReaderTools& tools)
    : QObject(&reader), _reader(reader), _tools(tools) {}

void ReaderSelection::setSelection(const QString& quote, const QList<Json>& rects, std::optional<qint64> page,
                                   const QString& prefix, const QString& suffix) {
  _quote = quote;
  _rects = rects;
  _page = page;
  _prefix = prefix;
  _suffix = suffix;
  _reader.notify(ReaderController::selectionChanged);
}

void ReaderSelection::selectText(const TextMark& mark) {
  QList<Json> rects;
  for (const PageRect& rect : mark.rects) rects.append(rect.toJson());
  setSelection(mark.text, rects, mark.page, mark.prefix, mark.suffix);
}

void ReaderSelection::clearSelection() { setSelection(QString(), {}, std::nullopt); }

// Needs both text and rectangles: a selection of blanks does not count.
bool ReaderSelection::hasSelection() const { return !_quote.trimmed().isEmpty() && !_rects.isEmpty(); }

void ReaderSelection::focusMark(const std::optional<QString>& id) {
  _focusId = id;
  _reader.notify(ReaderController::noteChanged);
}

void ReaderSelection::openNote(const std::optional<AnnotationMark>& mark) {
  if (mark) {
    _openNoteKey = mark->clientId().value_or(mark->id());
    _focusId = mark->id();
  } else {
    // Closing the note leaves the focus where it was.
    _openNoteKey.reset();
  }
  _reader.notify(ReaderController::noteChanged);
}

std::optional<AnnotationMark> ReaderSelection::openNoteMark() const {
  if (!_openNoteKey) return std::nullopt;
  // Passing true keeps the note open when the colour filter would hide its mark. The other page
  // filters still apply, and a mark they hide gives no open note.
  for (const AnnotationMark& mark : _reader.filtersPart().onPageMarks(true)) {
    if (mark.clientId().value_or(mark.id()) == *_openNoteKey || mark.id() == *_openNoteKey) return mark;
  }
  return std::nullopt;
}

void ReaderSelection::startNote() {
  // With a selection the note is pending at once. Without one the note tool is switched on, and
  // placeNote supplies the spot.
  if (hasSelection() && _page) {
    _pendingNote = PendingNote{*_page, _rects, std::nullopt, quoteOf(_quote), _prefix, _suffix};
    _tools.use(ReaderTool::select);
  } else {
    _tools.use(ReaderTool::note);
    _pendingNote.reset();
  }
  _reader.notify(ReaderController::noteChanged | ReaderController::toolChanged);
}

void ReaderSelection::placeNote(const PagePoint& point) {
  _pendingNote = PendingNote{point.page, {}, point.toJson(), std::nullopt, QString(), QString()};
  _tools.use(ReaderTool::select);
  _reader.notify(ReaderController::noteChanged | ReaderController::toolChanged);
}

void ReaderSelection::startPageNote(qint64 page) {
  _pendingNote = PendingNote{page, {}, std::nullopt, std::nullopt, QString(), QString()};
  _tools.use(ReaderTool::select);
  _reader.notify(ReaderController::noteChanged | ReaderController::toolChanged);
}

void ReaderSelection::cancelNote() {
  _pendingNote.reset();
  // Only the note tool is put back to select; any other tool stays in use.
  if (_tools.tool() == ReaderTool::note) _tools.use(ReaderTool::select);
  _reader.notify(ReaderController::noteChanged | ReaderController::toolChanged);
}

}  // namespace quorvel

#include "moc_reader_selection.cpp"
