#pragma once

// The phone and tablet sign-in: it explains the browser hand-off, starts it,
// shows the code to check against the approval page while the application
// controller waits, and offers a retry when the hand-off failed. The step is
// derived from the controller on every change, never kept.

#include <functional>

#include "design/kit_widget.h"
#include "features/mobile_shell/sign_in_texts.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AppController;
class StandardButton;
class TextLabel;

class LoginScreen : public KitWidget {
  Q_OBJECT
 public:
  // Opens a web page in the browser; its answer is not read here.
  using OpenWeb = std::function<void(const QUrl& address)>;

  // `tablet` answers whether the window is a tablet's now. The controller
  // outlives the screen.
  LoginScreen(AppController& app, std::function<bool()> tablet, QString keyStoreName, OpenWeb openWeb,
              QWidget* parent = nullptr);

  [[nodiscard]] SignInStep step() const { return _step; }
  // The texts and buttons now shown, for tests and the screens gallery.
  [[nodiscard]] QStringList shownTexts() const;
  [[nodiscard]] QList<StandardButton*> buttons() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void connectNow();
  QWidget* buildWelcome();
  QWidget* buildWaiting();
  QWidget* buildFailed();

  AppController& _app;
  std::function<bool()> _tablet;
  QString _keyStoreName;
  OpenWeb _openWeb;
  SignInStep _step = SignInStep::welcome;
  bool _builtTablet = false;
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
};

}  // namespace quorvel
