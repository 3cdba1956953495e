/*
 * Loads the application code first and makes the view and engine only when that succeeds, so a
 * failed start leaves both null. The entry is queued on the event loop, and a nonzero result from
 * it ends the loop with that code. The forwarding methods check for the null case themselves.
 */
#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

#include "engine/app_loader.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/startup_trace.h"

namespace quorvel::engine {

ViewController::ViewController(int width, int height, const EngineProject& project,
                               const QString& baseFolder) {
  const auto loaded = loadApplication(project, baseFolder);
  markStartup("library");
  if (loaded.entry == nullptr) {
    std::fprintf(stderr, "quorvel: the application code could not be loaded: %s\n", qPrintable(loaded.error));
    return;
  }
  _view = new EngineView(QSize(width, height));
  _engine = std::make_unique<Engine>(_view.data());

  AppStart start;
  start.arguments = project.entryArguments;
  start.assetsPath = QDir(baseFolder).absoluteFilePath(project.assetsPath);
  start.messenger = &_engine->messenger();
  start.view = _view.data();
  // The entry runs once the host has finished setting up the window, its
  // plug-ins and its channel handlers.
  QTimer::singleShot(0, _view.data(), [entry = loaded.entry, start = std::move(start)] {
    // The view is the timer's context object, so destroying the controller before this turn
    // cancels the entry.
    const int code = entry(start);
    if (code != 0) {
      std::fprintf(stderr, "quorvel: the application did not start (code %d)\n", code);
      QCoreApplication::exit(code);
    }
  });
}

ViewController::~ViewController() {
  // The application's widgets were given the engine's messenger, so they must go while it still
  // exists.
  delete _view.data();
  _engine.reset();
}

void ViewController::forceRedraw() {
  if (_view) _view->forceRedraw();
}

bool ViewController::offerWindowEvent(QEvent* event) { return _engine && _engine->offerWindowEvent(event); }

}  // namespace quorvel::engine
