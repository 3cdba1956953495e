#pragma once

// Makes a close request of the window (the title strip's close button, the
// system's close command, Alt+F4) call an action of the pages below instead of
// closing the window, so a page can decide what closing means.

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {

class WindowCloseRequest : public QWidget {
  Q_OBJECT
 public:
  // Takes ownership of `child`, which fills this widget. Without an action the
  // window closes as usual.
  WindowCloseRequest(std::function<void()> onClose, QWidget* child, QWidget* parent = nullptr);
  ~WindowCloseRequest() override;

  [[nodiscard]] QWidget* child() const { return _child; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Watches the window this widget sits in now.
  void watchWindow();

  std::function<void()> _onClose;
  QWidget* _child;
  QPointer<QWidget> _window;
};

}  // namespace quorvel
