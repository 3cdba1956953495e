#pragma once

// A side panel over the shell's content: while open, a scrim in the ink
// colour at 32 % fades in and the panel slides in from its side (from one
// panel width to the left, or one panel height below) over 220 ms; a tap on
// the scrim closes it. While closed it takes no touches and holds no panel.

#include <QPointer>

#include <functional>
#include <memory>

#include "design/frame_clock.h"
#include "design/kit_widget.h"

namespace quorvel {

class ShellPanelLayer : public KitWidget {
  Q_OBJECT
 public:
  enum class Side { left, bottom };
  static constexpr Millis duration{220};
  static constexpr double scrimOpacity = 0.32;

  ShellPanelLayer(Side side, QWidget* parent = nullptr);
  ~ShellPanelLayer() override;

  void setOnClose(std::function<void()> onClose) { _onClose = std::move(onClose); }
  // Takes the panel and slides it in.
  void open(QWidget* panel);
  // Slides the panel out; it goes when it is out.
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  // How far in the panel is, 0 to 1.
  [[nodiscard]] double shown() const { return _shown.value(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void follow();

  Side _side;
  std::function<void()> _onClose;
  QPointer<QWidget> _panel;
  bool _open = false;
  Tween<double> _shown{duration, Curve::easeOut};
  std::unique_ptr<FrameClock::Subscription> _frames;
};

}  // namespace quorvel
