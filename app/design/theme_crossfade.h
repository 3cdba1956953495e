#pragma once

// A switch between light and dark restyles every widget of the window; done
// in one frame it reads as a flash. The crossfade lays a picture of the old
// look over the window and fades it out, so the change reads as one
// movement. The same fade carries a root that puts one screen in place of
// another (the splash giving way to the sign-in). It costs one grab of the
// window and draws nothing once done; with reduced motion there is no fade.

#include <QPixmap>
#include <QWidget>

#include <memory>

#include "design/frame_clock.h"

namespace quorvel {

class ThemeCrossfade final : public QWidget {
  Q_OBJECT

 public:
  static constexpr Millis duration{200};

  // Call just before `target` is restyled: takes its present look and fades
  // it out over the new one. Answers the overlay, or null when there is
  // nothing to fade (the target is not on screen, or motion is reduced). A
  // fade still running is replaced by one from the look on screen now.
  static ThemeCrossfade* begin(QWidget* target, Millis length = duration);

  // How much of the old look still shows: 1 at the start, 0 at the end.
  [[nodiscard]] double opacity() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ThemeCrossfade(QWidget* target, QPixmap picture, Millis length);
  void onFrame();

  QPixmap _picture;
  Tween<double> _fade;
  std::unique_ptr<FrameClock::Subscription> _frames;
};

}  // namespace quorvel
