/*
 * Connects the writing page's editor handle to the block editor's controller in both directions.
 * Calls on the handle's side are forwarded to the controller, while its cursor, geometry and find
 * signals are copied back for as long as this surface is the attached one. If the controller has
 * been destroyed, commands do nothing and queries return false or an empty value. The attachment
 * widget at the end drives attach() and detach() from its own first showing, a change of surface
 * and its destruction.
 */
#include "desktop/pages/writing/plain_editor_surface.h"

#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "desktop/widgets/plain_editor/plain_html.h"

namespace quorvel {

// The handle is kept by reference and used again by the destructor, so it must outlive the
// surface.
PlainEditorSurface::PlainEditorSurface(PlainEditorController& controller, WritingEditorHandle& handle)
    : _controller(&controller), _handle(handle) {}

PlainEditorSurface::~PlainEditorSurface() { detach(); }

void PlainEditorSurface::attach() {
  // Registered first, since both mirror functions return at once unless the handle names this
  // surface as attached.
  _handle.attach(this);
  // A second attach() re-registers and mirrors again but adds no second set of connections.
  if (!_listening && _controller) {
    _listening = true;
    // The surface is no QObject, so the handle serves as context and the lambdas hold a bare
    // `this`. Qt will not cut these links when the surface dies; detach() must.
    _links << QObject::connect(_controller, &PlainEditorController::cursorChanged, &_handle,
                               [this] { mirrorCursor(); });
    _links << QObject::connect(_controller, &PlainEditorController::geometryChanged, &_handle, [this] {
      if (_handle.isAttached(this)) _handle.raiseGeometryTick();
    });
    _links << QObject::connect(_controller, &PlainEditorController::findStatusChanged, &_handle,
                               [this] { mirrorFind(); });
  }
  // The block editor's find never fails.
  _handle.setFindError(std::nullopt);
  // The signals only tell of later changes, so the present values are copied over once here.
  mirrorCursor();
  mirrorFind();
}

void PlainEditorSurface::detach() {
  // Done even when nothing was connected, as attach() registers with the handle whether or not
  // there is a controller.
  _handle.detach(this);
  if (!_listening) return;
  _listening = false;
  for (const auto& link : _links) QObject::disconnect(link);
  _links.clear();
}

void PlainEditorSurface::mirrorCursor() {
  if (!_handle.isAttached(this) || !_controller) return;
  const PlainCursorPlace place = _controller->cursor();
  _handle.setCursor(CursorPosition{place.column, place.line});
}

void PlainEditorSurface::mirrorFind() {
  if (!_handle.isAttached(this) || !_controller) return;
  const auto status = _controller->findStatus();
  // The braces fill by position, count before index. No status from the controller clears the
  // handle's find state.
  _handle.setFindState(status ? std::optional(FindState{status->count, status->index}) : std::nullopt);
}

void PlainEditorSurface::goToLine(int line) {
  if (_controller) _controller->goToBlock(line);
}
void PlainEditorSurface::revealLine(int line) {
  if (_controller) _controller->revealBlock(line);
}
bool PlainEditorSurface::insertAtCursor(const QString& text) {
  return _controller && _controller->insertText(text);
}
bool PlainEditorSurface::insertHtml(const QString& html) {
  return _controller && _controller->insertHtml(html);
}
bool PlainEditorSurface::insertBlock(const QString& text) {
  // Plain text is turned into paragraph HTML first, because the controller's insertBlock is given
  // markup here, unlike insertText above.
  return _controller && _controller->insertBlock(plainParagraphHtml(text));
}
void PlainEditorSurface::find(const QString& query, const WritingSearchOptions&) {
  if (_controller) _controller->find(query);
}
void PlainEditorSurface::findStep(int delta) {
  if (_controller) _controller->findStep(delta);
}
QString PlainEditorSurface::selectedText() const {
  return _controller ? _controller->selectedText() : QString();
}
QString PlainEditorSurface::beforeCursor(int count) const {
  return _controller ? _controller->beforeCursor(count) : QString();
}
int PlainEditorSurface::cursorLine() const { return _controller ? _controller->cursor().line - 1 : 0; }
std::optional<QPointF> PlainEditorSurface::caretPoint() const {
  return _controller ? _controller->caretPoint() : std::nullopt;
}
std::optional<LineAnchor> PlainEditorSurface::lineAnchor(int line) const {
  if (!_controller) return std::nullopt;
  const auto anchor = _controller->blockAnchor(line);
  if (!anchor) return std::nullopt;
  // Filled by position in the order x, height, top.
  return LineAnchor{anchor->x, anchor->height, anchor->top};
}
bool PlainEditorSurface::setGhost(const std::optional<QString>& text) {
  return _controller && _controller->setGhost(text);
}
bool PlainEditorSurface::hasGhost() const {
  // The controller may have no editor at the moment, so that pointer is checked as well.
  return _controller && _controller->editor() && _controller->editor()->ghostText().has_value();
}
std::optional<int> PlainEditorSurface::ghostLine() const {
  return _controller ? _controller->ghostBlock() : std::nullopt;
}
std::optional<QRectF> PlainEditorSurface::ghostHintRect() const {
  return _controller ? _controller->ghostHintRect() : std::nullopt;
}
void PlainEditorSurface::focus() {
  if (_controller) _controller->focus();
}

// The child is reparented and so owned by this widget. The surface is not owned, and must stay
// alive until it is replaced here or this widget is gone.
PlainEditorAttachment::PlainEditorAttachment(PlainEditorSurface* surface, QWidget* child, QWidget* parent)
    : QWidget(parent), _surface(surface), _child(child) {
  if (_child) _child->setParent(this);
}

PlainEditorAttachment::~PlainEditorAttachment() {
  if (_surface) _surface->detach();
}

void PlainEditorAttachment::setSurface(PlainEditorSurface* surface) {
  if (surface == _surface) return;
  // The old surface lets go before the new one registers. The new one attaches now only if this
  // widget has already been shown; otherwise showEvent does it.
  if (_surface) _surface->detach();
  _surface = surface;
  if (_surface && _shown) _surface->attach();
}

void PlainEditorAttachment::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag is never reset, so hiding and showing again does not attach a second time.
  if (!_shown) {
    _shown = true;
    if (_surface) _surface->attach();
  }
}

void PlainEditorAttachment::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_child) _child->setGeometry(rect());
}

}  // namespace quorvel
