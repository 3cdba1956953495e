/*
 * Builds the engine's view inside the window, tears it down and routes events between the engine
 * and Qt. Create clears what an earlier call left, then makes the engine, the plug-ins and the
 * spell-check handler in that order, as the later ones hang on the engine. A close the engine
 * declines ends in the same teardown, after which the view controller is null and events go
 * straight to QWidget.
 */
#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/view_controller.h"
#include "host/common/plugin_registration.h"

namespace quorvel {

HostWindow::HostWindow(engine::EngineProject project, QString baseFolder, SpellCheckSettings spelling)
    : _project(std::move(project)), _baseFolder(std::move(baseFolder)), _spelling(std::move(spelling)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

HostWindow::~HostWindow() { OnWindowDestroyed(); }

bool HostWindow::Create(const QString& title, QPoint origin, QSize size) {
  OnWindowDestroyed();
  setWindowTitle(title);
  move(origin);
  resize(size);
  return OnWindowCreated();
}

bool HostWindow::OnWindowCreated() {
  const QSize client = size();
  _viewController =
      std::make_unique<engine::ViewController>(client.width(), client.height(), _project, _baseFolder);
  // On failure the controller stays in place, so viewController() is not null; the next Create or
  // the destructor clears it.
  if (_viewController->engine() == nullptr || _viewController->view() == nullptr) return false;
  RegisterAllPlugins(_viewController->engine()->pluginRegistry());
  _spellCheckHandler.reset();
  _spellCheckHandler = std::make_unique<SpellCheckHandler>(_viewController->engine()->messenger(), _spelling);
  layout()->addWidget(_viewController->view());
  _viewController->view()->setFocus();
  _viewController->forceRedraw();
  return true;
}

void HostWindow::OnWindowDestroyed() {
  // The handler's destructor takes its callback off the engine's messenger, so the engine must
  // still exist.
  _spellCheckHandler.reset();
  _viewController.reset();
}

void HostWindow::bringToFront() {
  if (isMinimized()) showNormal();
  if (!isVisible()) return;
  raise();
  activateWindow();
}

bool HostWindow::event(QEvent* event) {
  if (_viewController && _viewController->offerWindowEvent(event)) {
    // A close the engine took is one the window must not carry out.
    if (event->type() == QEvent::Close) event->ignore();
    return true;
  }
  if (event->type() == QEvent::Close) {
    event->accept();
    hide();
    OnWindowDestroyed();
    if (_quitWhenClosed) QCoreApplication::quit();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace quorvel
