/*
 * Draws the start-up screen and keeps it in step with a BootController. A change of the boot runs
 * SplashScreen::refresh, which turns the error title and progress into one status, shows either
 * the bar or the recovery block by it, and copies the message and the offline flag. SplashBar
 * fills a share for a value and moves a stripe without one. The recovery block reaches the boot
 * through SplashRecoverySource, while the version text arrives separately from a detached
 * coroutine.
 */
#include "ui/start/mobile_splash_screen.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "features/mobile_shell/sign_in_texts.h"
#include "state/boot_controller.h"
#include "ui/kit/controls.h"
#include "widgets/boot_recovery.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Lets BootRecovery read the boot without holding it alive: once the boot is destroyed the pointer
// is null, the title is empty, preparing() is false and retry() does nothing.
class SplashRecoverySource final : public BootRecoverySource {
 public:
  explicit SplashRecoverySource(BootController& boot) : _boot(&boot) {}
  [[nodiscard]] QString errorTitle() const override {
    return _boot ? _boot->errorTitle.value_or(QString()) : QString();
  }
  [[nodiscard]] bool preparing() const override { return _boot && _boot->preparing; }
  void retry() override {
    if (_boot) startDetached(_boot->retry());
  }
  [[nodiscard]] ChangeNotifier* notifier() override { return _boot; }

 private:
  QPointer<BootController> _boot;
};

}  // namespace

SplashBar::SplashBar(QWidget* parent) : KitWidget(parent) {
  setFixedSize(180, 4);
  _run.start(this);
}

void SplashBar::setValue(std::optional<double> value) {
  _value = value;
  // The animation runs only while there is no value. A repeated empty value does not start it a
  // second time, so boot changes leave a moving stripe alone.
  if (_value) {
    _run.stop();
  } else if (!_run.running()) {
    _run.start(this);
  }
  update();
}

void SplashBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF box(rect());
  painter.setBrush(tokens().fillStrong);
  painter.drawRoundedRect(box, 2, 2);
  painter.setBrush(tokens().accent);
  if (_value) {
    const double share = std::clamp(*_value, 0.0, 1.0);
    if (share > 0) painter.drawRoundedRect(QRectF(0, 0, box.width() * share, box.height()), 2, 2);
    return;
  }
  const double stripe = box.width() * 0.3;
  // The stripe enters and leaves fully hidden. At a width of 180 it is 54 wide: a run value of 0
  // puts it at x = -54, 0.5 at 63 and 1 at 180, just past the right edge.
  const double x = (box.width() + stripe) * _run.value() - stripe;
  painter.setClipRect(box);
  painter.drawRoundedRect(QRectF(x, 0, stripe, box.height()), 2, 2);
}

SplashScreen::SplashScreen(BootController& boot, VersionSource version, QWidget* parent)
    : KitWidget(parent), _boot(boot), _recoverySource(std::make_unique<SplashRecoverySource>(boot)) {
  // A long message or a short window: the content scrolls rather than
  // pushing the mark or the buttons out of sight.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The widgets below name the screen as parent, but the column moves each into this content when
  // it is added, so they scroll. The version label joins no layout and stays on the screen itself.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 56);
  column->setSpacing(0);
  column->addStretch(1);
  column->addWidget(new QuorvelMark(96, this), 0, Qt::AlignHCenter);
  column->addSpacing(16);
  column->addWidget(new QuorvelWordmark(22, this), 0, Qt::AlignHCenter);
  column->addSpacing(28);
  _bar = new SplashBar(this);
  column->addWidget(_bar, 0, Qt::AlignHCenter);
  _recovery = new BootRecovery(_recoverySource.get(), this);
  column->addWidget(_recovery, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  _message = new TextLabel(
      QString(), [](const QuorvelType& t) { return t.sans(14, {.colour = t.tokens().inkSecondary}); }, this);
  _message->setAlignment(Qt::AlignHCenter);
  _message->setWrap(true);
  // About thirty characters a line.
  _message->setMaximumWidth(
      QFontMetrics(_message->resolvedStyle().font()).horizontalAdvance(QLatin1Char('0')) * 30);
  column->addWidget(_message, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  _offline = new OfflinePill(this);
  column->addWidget(_offline, 0, Qt::AlignHCenter);
  column->addStretch(1);
  _scroll->setWidget(content);
  clearScrollBackground(_scroll);
  enableTouchScrolling(_scroll);
  outer->addWidget(_scroll);
  _version = new TextLabel(
      splashVersionLine(QString()),
      [](const QuorvelType& t) { return t.mono(10, {.letterSpacing = 0.08, .weight = 500}); }, this);
  _version->setAlignment(Qt::AlignHCenter);
  connect(&_boot, &ChangeNotifier::changed, this, &SplashScreen::refresh);
  refresh();
  if (version) startDetached(loadVersion(std::move(version)));
}

SplashScreen::~SplashScreen() = default;

QCoro::Task<> SplashScreen::loadVersion(VersionSource source) {
  // The screen may be destroyed during the await, so afterwards members are reached only through
  // this pointer, once it is known to be set. The source is a by-value parameter and so lives in
  // the coroutine's frame across the suspension.
  QPointer<SplashScreen> self(this);
  QString version;
  try {
    version = co_await source();
  } catch (...) {
    // The line reads the platform alone.
    co_return;
  }
  if (!self) co_return;
  self->_version->setText(splashVersionLine(version));
}

void SplashScreen::refresh() {
  const SplashStatus status = splashStatus(_boot.errorTitle, _boot.progress);
  _recovery->setVisible(status == SplashStatus::recovery);
  _bar->setVisible(status != SplashStatus::recovery);
  _bar->setValue(status == SplashStatus::determinate ? _boot.progress : std::nullopt);
  _message->setText(_boot.message);
  _message->setAccessibleName(_boot.message);
  _said.announce(_message);
  _offline->setVisible(_boot.offline);
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
}

void SplashScreen::resizeEvent(QResizeEvent*) {
  // Placed by hand, 24 from the sides and the bottom: in a 390 by 844 window the line is 342 wide,
  // and at a height of 14 its top lies at 806. Raising it keeps the scroll area from covering it.
  const int height = _version->heightForWidth(width() - 48);
  _version->setGeometry(24, this->height() - 24 - height, width() - 48, height);
  _version->raise();
}

}  // namespace quorvel

#include "moc_mobile_splash_screen.cpp"
