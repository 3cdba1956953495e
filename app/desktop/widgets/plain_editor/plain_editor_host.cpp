/*
 * Runs a local document on behalf of a block editor and gives pages one object through which to
 * drive whichever editor is attached. Edits arrive as functions, run against the owned document
 * and return its result, with a change callback called on the way when something changed. The
 * controller passes operations on to the attached editor and gives an empty or false answer
 * without one. The cursor place, find status and ghost visibility it keeps itself are signalled
 * only when the value differs.
 */
#include "desktop/widgets/plain_editor/plain_editor_host.h"

#include "desktop/widgets/plain_editor/plain_editor.h"

namespace quorvel {

// The base class has no constructor that takes a parent, so the parent is set in the body. The
// document must not be null: edit, select and copy dereference it without a check.
PlainLocalHost::PlainLocalHost(std::unique_ptr<PlainLocalDocument> document, std::function<void()> onChanged,
                               QObject* parent)
    : _document(std::move(document)), _onChanged(std::move(onChanged)) {
  setParent(parent);
}

PlainLocalHost::~PlainLocalHost() {
  // The host owns the document: the bundle lets go of it with the host.
  try {
    // This runs before the unique_ptr member is released, so the document object is still alive
    // for the call.
    if (_document) _document->destroy();
  } catch (const std::exception&) {
    // The bundle is gone or never had it; nothing is left to free.
  }
}

// Only a YjsBridgeException becomes an empty result; any other exception reaches the caller. A
// result without changes is still returned, but _onChanged is not called for it.
std::optional<PlainChangeResult> PlainLocalHost::edit(const Change& change) {
  try {
    PlainChangeResult result = change(*_document);
    if (!result.changes.isEmpty() && _onChanged) _onChanged();
    return result;
  } catch (const YjsBridgeException&) {
    return std::nullopt;
  }
}

std::optional<PlainSelection> PlainLocalHost::select(const PlainSelection& selection) {
  return _document->select(selection);
}

std::optional<PlainClip> PlainLocalHost::copy(qint64 from, qint64 to) { return _document->copy(from, to); }

PlainActive PlainEditorController::active() const { return _editor ? _editor->active() : PlainActive{}; }

// The value is stored before the signal, so a slot that reads cursor() gets the new place.
void PlainEditorController::setCursor(PlainCursorPlace place) {
  if (place == _cursor) return;
  _cursor = place;
  emit cursorChanged();
}
// Has no equality check, unlike the setters: the counter holds no position, it only differs from
// the last value read, so each call counts up and signals.
void PlainEditorController::raiseGeometry() {
  ++_geometry;
  emit geometryChanged();
}
// No status and a status with count 0 are different values, so going from one to the other
// signals.
void PlainEditorController::setFindStatus(std::optional<PlainFindStatus> status) {
  if (status == _findStatus) return;
  _findStatus = status;
  emit findStatusChanged();
}
void PlainEditorController::setGhostVisible(bool visible) {
  if (visible == _ghostVisible) return;
  _ghostVisible = visible;
  emit ghostVisibleChanged();
}

// The QPointer turns null when the editor is destroyed, so the check here and in the methods below
// also covers an editor that went away without detach().
void PlainEditorController::focus() {
  if (_editor) _editor->focusSelection();
}
// False means either that no editor is attached or that the editor returned false; the caller
// can't tell which.
bool PlainEditorController::command(const QString& name, const Json& args) {
  return _editor ? _editor->command(name, args) : false;
}
bool PlainEditorController::chain(const Json& commands) { return _editor ? _editor->chain(commands) : false; }
// A selection made backwards counts too, since only inequality is tested: anchor 9 and head 4 is a
// selection, 4 and 4 is a caret.
bool PlainEditorController::hasSelection() const {
  return _editor && _editor->selection().anchor != _editor->selection().head;
}
QString PlainEditorController::selectedText() const { return _editor ? _editor->selectedText() : QString(); }
std::optional<QPointF> PlainEditorController::caretPoint() const {
  return _editor ? _editor->caretPoint() : std::nullopt;
}
QString PlainEditorController::beforeCursor(int count) const {
  return _editor ? _editor->beforeCursor(count) : QString();
}
bool PlainEditorController::insertText(const QString& text) {
  return _editor ? _editor->insertText(text) : false;
}
bool PlainEditorController::insertBlock(const QString& html) {
  return _editor ? _editor->insertBlock(html) : false;
}
bool PlainEditorController::insertHtml(const QString& html) {
  return _editor ? _editor->insertHtml(html) : false;
}
void PlainEditorController::goToBlock(int number) {
  if (_editor) _editor->goToBlock(number);
}
void PlainEditorController::revealBlock(int number) {
  if (_editor) _editor->revealBlock(number);
}
std::optional<PlainBlockAnchor> PlainEditorController::blockAnchor(int number) const {
  return _editor ? _editor->blockAnchor(number) : std::nullopt;
}
bool PlainEditorController::setGhost(const std::optional<QString>& text) {
  return _editor ? _editor->setGhost(text) : false;
}
std::optional<int> PlainEditorController::ghostBlock() const {
  return _editor ? _editor->ghostBlock() : std::nullopt;
}
std::optional<QRectF> PlainEditorController::ghostHintRect() const {
  return _editor ? _editor->ghostHintRect() : std::nullopt;
}
void PlainEditorController::find(const QString& query) {
  if (_editor) _editor->find(query);
}
void PlainEditorController::findStep(int step) {
  if (_editor) _editor->findStep(step);
}

}  // namespace quorvel

#include "moc_plain_editor_host.cpp"
