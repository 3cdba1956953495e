#include "design/theme_crossfade.h"

#include <QEvent>
#include <QPainter>

namespace quorvel {

ThemeCrossfade* ThemeCrossfade::begin(QWidget* target, Millis length) {
  if (target == nullptr || !target->isVisible() || target->size().isEmpty()) return nullptr;
  if (FrameClock::instance().reducedMotion()) return nullptr;
  // The picture includes a fade already running, so a quick second switch
  // starts from what the user sees rather than jumping.
  QPixmap picture = target->grab();
  for (auto* running : target->findChildren<ThemeCrossfade*>(Qt::FindDirectChildrenOnly)) {
    running->hide();
    running->deleteLater();
  }
  return new ThemeCrossfade(target, std::move(picture), length);
}

ThemeCrossfade::ThemeCrossfade(QWidget* target, QPixmap picture, Millis length)
    : QWidget(target), _picture(std::move(picture)), _fade(length, Curve::easeOut) {
  setObjectName(QStringLiteral("themeCrossfade"));
  // A picture, never a control: clicks and assistive technology go to the
  // window beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(target->rect());
  target->installEventFilter(this);
  _fade.jumpTo(1.0);
  _fade.animateTo(0.0, this);
  _frames = FrameClock::instance().subscribe(this, [this] { onFrame(); });
  raise();
  show();
}

double ThemeCrossfade::opacity() const { return _fade.value(); }

void ThemeCrossfade::onFrame() {
  if (_fade.running()) return;
  _frames.reset();
  hide();
  deleteLater();
}

void ThemeCrossfade::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  const double shown = opacity();
  if (shown <= 0) return;
  QPainter painter(this);
  painter.setOpacity(shown);
  painter.drawPixmap(rect(), _picture);
}

bool ThemeCrossfade::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    // A resized window no longer matches the picture: end the fade rather
    // than stretch it.
    if (event->type() == QEvent::Resize) {
      _frames.reset();
      hide();
      deleteLater();
    } else if (event->type() == QEvent::ChildAdded) {
      raise();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_theme_crossfade.cpp"
