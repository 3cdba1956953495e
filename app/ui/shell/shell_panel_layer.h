#pragma once

// A side panel over the shell's content: while open, a scrim in the ink
// colour at 32 % fades in (linearly) and the panel slides in from its side
// (from one panel width to the left, or one panel height below, eased out
// cubically) over 220 ms; closing runs both back. A tap on the scrim closes
// it. While closed it takes no touches and holds no panel.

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

  ShellPanelLayer(Side side, QWidget* parent = nullptr);
  ~ShellPanelLayer() override;

  void setOnClose(std::function<void()> onClose) { _onClose = std::move(onClose); }
  // Takes the panel and slides it in.
  void open(QWidget* panel);
  // Slides the panel out; it goes when it is out.
  void close();
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  // How far in the panel is, 0 to 1 (eased out, cubic).
  [[nodiscard]] double shown() const;
  // The scrim's share of its full 32 %, 0 to 1 (linear in time).
  [[nodiscard]] double scrim() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void follow();
  // Starts the move towards open (1) or closed (0) from where both are now.
  void moveTo(double target);

  Side _side;
  std::function<void()> _onClose;
  QPointer<QWidget> _panel;
  bool _open = false;
  // Linear progress of the current move; the slide eases it, the scrim not.
  Tween<double> _progress{duration, Curve::linear};
  double _slideFrom = 0, _scrimFrom = 0, _target = 0;
  std::unique_ptr<FrameClock::Subscription> _frames;
};

}  // namespace quorvel
