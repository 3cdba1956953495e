#pragma once

// Makes the engine and its view for a client size and project settings: loads
// the application code and, on the next turn of the event loop, runs its entry
// with the project's arguments. When the application code cannot be loaded,
// the failure is written to the standard error stream and the controller has
// neither engine nor view.

#include <QPointer>
#include <QString>

#include <memory>

#include "engine/engine_project.h"

class QEvent;

namespace quorvel::engine {

class Engine;
class EngineView;

class ViewController {
 public:
  ViewController(int width, int height, const EngineProject& project, const QString& baseFolder);
  // Shuts down the view (and the application's widgets in it), then the engine.
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  [[nodiscard]] Engine* engine() const { return _engine.get(); }
  [[nodiscard]] EngineView* view() const { return _view.data(); }

  void forceRedraw();
  // Offers a top-level window event to the engine; true when it was handled.
  bool offerWindowEvent(QEvent* event);

 private:
  QPointer<EngineView> _view;
  std::unique_ptr<Engine> _engine;
};

}  // namespace quorvel::engine
