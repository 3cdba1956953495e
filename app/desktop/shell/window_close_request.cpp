/*
 * Fills itself with the child and puts an event filter on whatever window it currently sits in.
 * Construction, a parent change and a show each look the window up again, so the filter follows
 * this widget from one window to the next. A close event of that window is then ignored and handed
 * to the action, if there is one.
 */
#include "desktop/shell/window_close_request.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quorvel {

WindowCloseRequest::WindowCloseRequest(std::function<void()> onClose, QWidget* child, QWidget* parent)
    : QWidget(parent), _onClose(std::move(onClose)), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child);
  watchWindow();
}

WindowCloseRequest::~WindowCloseRequest() {
  if (_window) _window->removeEventFilter(this);
}

bool WindowCloseRequest::event(QEvent* event) {
  // Reparenting can move this widget into another window.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
  return QWidget::event(event);
}

void WindowCloseRequest::watchWindow() {
  QWidget* current = window();
  if (current == _window) return;
  if (_window) _window->removeEventFilter(this);
  _window = current;
  _window->installEventFilter(this);
}

bool WindowCloseRequest::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _window && event->type() == QEvent::Close && _onClose) {
    // The window stays; what closing means is the action's to decide.
    event->ignore();
    // The action may destroy this widget and its stored function with it, so a local copy runs and
    // no member is touched afterwards.
    const auto onClose = _onClose;
    onClose();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_window_close_request.cpp"
