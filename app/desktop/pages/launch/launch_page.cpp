#include "desktop/pages/launch/launch_page.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "models/change_notifier.h"
#include "state/boot_controller.h"
#include "widgets/boot_recovery.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The page's measures, in logical pixels.
struct LaunchPageStyle {
  double markSize = 88;
  int markToWordmark = 18;
  double wordmarkHeight = 22.67879464285714;
  int wordmarkBox = 30;
  int wordmarkToProgress = 40;
  double barWidth = 220;
  double barHeight = 4;
  int progressToMessage = 14;
  double messageSize = 13;
  double messageLineHeight = 1.5;
  // The message line is at most this many widths of the digit "0".
  double messageMaxDigits = 44;
  int messageToPill = 12;
  int versionBottom = 24;
  double versionSize = 10;
  double versionSpacingEm = 0.08;
};
constexpr LaunchPageStyle kStyle;

QuorvelTextStyle messageStyle(const QuorvelType& t) {
  return t.sans(kStyle.messageSize, {.colour = t.tokens().inkSecondary, .height = kStyle.messageLineHeight});
}

QuorvelTextStyle versionStyle(const QuorvelType& t) {
  return t.mono(kStyle.versionSize,
                {.colour = t.tokens().inkTertiary, .height = 1.0, .letterSpacing = kStyle.versionSpacingEm});
}

// The boot message: a polite live region, so screen readers announce each
// new line without the user moving to it.
class LiveMessage final : public TextLabel {
 public:
  explicit LiveMessage(QWidget* parent) : TextLabel(QString(), messageStyle, parent) {}
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StatusBar; }

  void announce(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
};

// The recovery panel's view of the boot controller.
class BootControllerRecovery final : public BootRecoverySource {
 public:
  explicit BootControllerRecovery(BootController& boot) : _boot(&boot) {}
  [[nodiscard]] QString errorTitle() const override {
    return _boot ? _boot->errorTitle.value_or(QString()) : QString();
  }
  [[nodiscard]] bool preparing() const override { return _boot && _boot->preparing; }
  void retry() override {
    // The boot controller outlives its views; the retry runs to its end on its own.
    if (_boot) startDetached(_boot->retry());
  }
  [[nodiscard]] ChangeNotifier* notifier() override { return _boot; }

 private:
  QPointer<BootController> _boot;
};

}  // namespace

LaunchPage::LaunchPage(BootController& boot, std::optional<QString> platformLabel, QWidget* parent)
    : KitWidget(parent),
      _boot(boot),
      _platformLabel(platformLabel.value_or(runningPlatformLabel())),
      _recoverySource(std::make_unique<BootControllerRecovery>(boot)) {
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setAutoFillBackground(false);
  _scroll->setAccessibleName(QStringLiteral("Quorvel is starting"));

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* centre = new QVBoxLayout(content);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  centre->addStretch(1);

  _column = new QWidget(content);
  auto* column = new QVBoxLayout(_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  column->addWidget(new QuorvelMark(kStyle.markSize, _column), 0, Qt::AlignHCenter);
  column->addSpacing(kStyle.markToWordmark);
  auto* wordmarkBox = new QWidget(_column);
  wordmarkBox->setFixedHeight(kStyle.wordmarkBox);
  auto* wordmarkRow = new QHBoxLayout(wordmarkBox);
  wordmarkRow->setContentsMargins(0, 0, 0, 0);
  wordmarkRow->addWidget(new QuorvelWordmark(kStyle.wordmarkHeight, wordmarkBox), 0, Qt::AlignCenter);
  column->addWidget(wordmarkBox);
  column->addSpacing(kStyle.wordmarkToProgress);

  _recovery = new BootRecovery(_recoverySource.get(), _column);
  column->addWidget(_recovery, 0, Qt::AlignHCenter);

  // Both bars share one slot of the bar's size; the one that fits the
  // progress shows (the indeterminate bar animates only while shown).
  _barSlot = new QWidget(_column);
  _barSlot->setFixedSize(int(kStyle.barWidth), int(kStyle.barHeight));
  _indeterminate = new DIndeterminateBar(kStyle.barWidth, &QuorvelTokens::border, _barSlot);
  _indeterminate->setGeometry(0, 0, int(kStyle.barWidth), int(kStyle.barHeight));
  _determinate = new DProgressBar(0, kStyle.barHeight, &QuorvelTokens::accent, &QuorvelTokens::border,
                                  kStyle.barWidth, true, _barSlot);
  _determinate->setGeometry(0, 0, int(kStyle.barWidth), int(kStyle.barHeight));
  column->addWidget(_barSlot, 0, Qt::AlignHCenter);

  column->addSpacing(kStyle.progressToMessage);
  _message = new LiveMessage(_column);
  _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_message);

  _offlineGap = new QWidget(_column);
  _offlineGap->setFixedHeight(kStyle.messageToPill);
  column->addWidget(_offlineGap);
  _offline = new OfflinePill(_column);
  column->addWidget(_offline, 0, Qt::AlignHCenter);

  // Centred between stretches rather than by alignment, so wrapped texts
  // are measured at the column's own width.
  auto* across = new QHBoxLayout;
  across->addStretch(1);
  across->addWidget(_column);
  across->addStretch(1);
  centre->addLayout(across);
  centre->addStretch(1);
  _scroll->setWidget(content);
  // The scroll area fills its content by default; the page paints the surface.
  content->setAutoFillBackground(false);

  _versionLine = new TextLabel(QString(), versionStyle, this);
  _versionLine->setOptions({.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});

  connect(&_boot, &ChangeNotifier::changed, this, [this] { refresh(); });
  themeChanged();
  refresh();
}

LaunchPage::~LaunchPage() = default;

QString LaunchPage::runningPlatformLabel() {
#ifdef Q_OS_WIN
  return QStringLiteral("windows");
#else
  return QSysInfo::kernelType();
#endif
}

QString LaunchPage::versionLine(const QString& version, const QString& platformLabel) {
  const QString label = platformLabel.toUpper();
  if (version.isEmpty()) return label;
  return QStringLiteral("VERSION ") + version + QStringLiteral(" · ") + label;
}

void LaunchPage::setVersionSource(VersionSource source) {
  if (source) startDetached(loadVersion(std::move(source)));
}

QCoro::Task<> LaunchPage::loadVersion(VersionSource source) {
  QPointer<LaunchPage> self(this);
  const quint64 request = ++_versionRequest;
  QString version;
  try {
    version = co_await source();
  } catch (...) {
    // A version that cannot be read leaves the line without it.
    co_return;
  }
  if (!self || self->_versionRequest != request) co_return;
  self->_version = version.trimmed();
  self->refresh();
}

void LaunchPage::refresh() {
  const bool failed = _boot.errorTitle.has_value();
  _recovery->setVisible(failed);
  _barSlot->setVisible(!failed);
  _indeterminate->setVisible(!failed && !_boot.progress.has_value());
  _determinate->setVisible(!failed && _boot.progress.has_value());
  if (_boot.progress) _determinate->setValue(*_boot.progress);

  static_cast<LiveMessage*>(_message)->announce(_boot.message);
  _offlineGap->setVisible(_boot.offline);
  _offline->setVisible(_boot.offline);

  _versionLine->setText(versionLine(_version, _platformLabel));
  _column->updateGeometry();
  placeVersionLine();
}

void LaunchPage::themeChanged() {
  const double digit = textWidth(QStringLiteral("0"), messageStyle(type()));
  const int messageWidth = int(std::floor(digit * kStyle.messageMaxDigits));
  // The line box is the full measure and centres its text, so a short
  // message never depends on its own measured width to fit on one line.
  _message->setFixedWidth(messageWidth);
  // A column of a known width, so the wrapped message's height is measured
  // at the width it is drawn at.
  _column->setFixedWidth(std::max({messageWidth, int(kStyle.barWidth), _recovery->sizeHint().width()}));
  placeVersionLine();
}

void LaunchPage::placeVersionLine() {
  const int lineHeight = int(std::ceil(versionStyle(type()).lineHeight()));
  _versionLine->setGeometry(0, height() - kStyle.versionBottom - lineHeight, width(), lineHeight);
  _versionLine->raise();
}

void LaunchPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
}

void LaunchPage::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  _scroll->setGeometry(rect());
  placeVersionLine();
}

}  // namespace quorvel

#include "moc_launch_page.cpp"
