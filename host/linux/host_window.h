#pragma once

// The Linux host's main window: created hidden (the application shows it),
// with the engine's view as its only child, the plug-ins registered and the
// spell-check channel answered. Its events go to the engine first; a close
// that nobody handles destroys the window's content and, when asked, ends the
// event loop.

#include <QWidget>

#include <memory>

#include "engine/engine_project.h"
#include "host/linux/spell_check_handler.h"

namespace quorvel {

namespace engine {
class ViewController;
}

class HostWindow final : public QWidget {
  Q_OBJECT

 public:
  HostWindow(engine::EngineProject project, QString baseFolder, SpellCheckSettings spelling = {});
  ~HostWindow() override;

  // Sets the window up at the origin and size (logical pixels) and makes the
  // engine; false when the engine's view could not be made, and then no
  // plug-in is registered.
  bool Create(const QString& title, QPoint origin, QSize size);
  void SetQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }

  // What a second launch asks for: restore a minimised window and raise it;
  // a hidden window stays hidden.
  void bringToFront();

  [[nodiscard]] engine::ViewController* viewController() const { return _viewController.get(); }
  [[nodiscard]] SpellCheckHandler* spellCheckHandler() const { return _spellCheckHandler.get(); }

 protected:
  bool event(QEvent* event) override;

 private:
  bool OnWindowCreated();
  void OnWindowDestroyed();

  engine::EngineProject _project;
  QString _baseFolder;
  SpellCheckSettings _spelling;
  bool _quitWhenClosed = false;
  // The handler goes before the engine it answers on.
  std::unique_ptr<engine::ViewController> _viewController;
  std::unique_ptr<SpellCheckHandler> _spellCheckHandler;
};

}  // namespace quorvel
