/*
 * Keeps one stored balance and derives all that the chip shows and does from it. A new balance
 * goes through refresh(), which builds or drops the popover and then sets cursor, focus, tooltip,
 * accessible name and visibility; painting and sizing read the same stored state later. A press
 * goes to the popover when there is one and to the open callback otherwise. widthFor() and
 * paintEvent() lay out the same row from the same constants, so a change to the spacing in one has
 * to be made in the other.
 */
#include "desktop/chrome/credit_meter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"

namespace quorvel {

namespace {

// From left to right the user's own chip is padding 11, icon 14, gap 7, text, gap 7, bar 28,
// padding 11: 78 plus the width of its text.
struct CreditMeterStyle {
  double height = 30;
  double padding = 11;
  double iconSize = 14;
  double gap = 7;
  double textSize = 12;
  double barWidth = 28;
  double barHeight = 4;
  double payerMaxText = 180;
  double popoverWidth = 330;
};
constexpr CreditMeterStyle kCreditMeterStyle;

struct ToneColours {
  QColor ink, bar, background, border;
};

}  // namespace

CreditMeter::CreditMeter(CreditMeterSurface surface, Clock& clock, std::function<void()> onOpen,
                         QWidget* parent)
    : DPressable(parent), _surface(surface), _clock(clock), _onOpen(std::move(onOpen)) {
  // A fixed policy makes a layout use sizeHint() as it is, so each change that alters the width
  // has to call updateGeometry().
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _minute = _clock.periodic(std::chrono::seconds(60), [this] { update(); });
}

// Defined here and not in the header because the header only forward-declares ChromePopover, and
// the unique_ptr needs the complete type to delete it.
CreditMeter::~CreditMeter() = default;

void CreditMeter::setBalance(std::optional<CreditBalance> balance, std::optional<CreditCatalogue> catalogue) {
  _balance = std::move(balance);
  _catalogue = std::move(catalogue);
  refresh();
}

void CreditMeter::refresh() {
  // Only the user's own balance with a summary has plan details to show. Without the summary the
  // chip can still be pressed, but then runs _onOpen.
  const bool withPopover = _balance && _balance->isOwn && _balance->summary;
  // An existing popover is kept when the balance changes. Its builder reads _balance and
  // _catalogue through this when it runs, so the next opening shows the new values without a
  // rebuild here.
  if (withPopover && !_popover) {
    ChromePopoverOptions options;
    options.width = kCreditMeterStyle.popoverWidth;
    options.alignEnd = true;
    options.semanticLabel = QStringLiteral("Credit meter");
    _popover = std::make_unique<ChromePopover>(
        this,
        [this](QWidget* parent, std::function<void()> close) -> QWidget* {
          auto* panel = new QWidget(parent);
          auto* column = new QVBoxLayout(panel);
          column->setContentsMargins(12, 12, 12, 12);
          column->setSpacing(12);
          // Built afresh at each opening, from the summary and prices shown now.
          auto* details = new NativePlanDetails(*_balance->summary, nativePlanTextsFor(_catalogue),
                                                std::nullopt, std::nullopt, {}, _clock, panel);
          details->setObjectName(QStringLiteral("creditPlanDetails"));
          column->addWidget(details);
          auto* view = new DButton(
              QStringLiteral("View balance"),
              [close, open = _onOpen] {
                close();
                if (open) open();
              },
              panel);
          view->setVariant(DButtonVariant::secondary);
          column->addWidget(view);
          return panel;
        },
        options);
  } else if (!withPopover) {
    _popover.reset();
  }
  setCursor(pressable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(pressable() ? Qt::StrongFocus : Qt::NoFocus);
  // For another payer the tooltip is a whole sentence about who is charged, while the accessible
  // name set below stays the short title().
  setToolTip(plainToolTip(_balance && !_balance->isOwn ? payerChipTooltip(*_balance) : title()));
  setAccessibleName(accessibleFallbackName());
  setVisible(_balance.has_value());
  updateGeometry();
  update();
}

// Another member's balance stays in the normal colours however low it is, since the chip does not
// show that amount.
CreditMeterTone CreditMeter::tone() const {
  if (!_balance || !_balance->isOwn) return CreditMeterTone::normal;
  return creditMeterTone(*_balance);
}

QString CreditMeter::text() const {
  if (!_balance) return {};
  if (!_balance->isOwn) return payerChipText(*_balance);
  return creditChipText(*_balance, _catalogue);
}

QString CreditMeter::title() const {
  if (!_balance) return {};
  if (!_balance->isOwn) return payerChipText(*_balance);
  return creditChipTitle(*_balance, _catalogue, _clock.now());
}

bool CreditMeter::pressable() const { return _balance && _balance->isOwn; }

void CreditMeter::setCompact(bool compact) {
  // An unchanged value returns early, which spares the parent layout a needless pass.
  if (_compact == compact) return;
  _compact = compact;
  updateGeometry();
  update();
}

// Takes the form as an argument, so a caller can ask how wide either form would be without
// switching to it. In compact form the user's own chip is 22 + 14 + 7 + 28 = 71 wide and a payer's
// chip, which has no bar, 36.
int CreditMeter::widthFor(bool compact) const {
  if (!_balance) return 0;
  const CreditMeterStyle& s = kCreditMeterStyle;
  double width = s.padding * 2 + s.iconSize;
  if (compact) {
    if (_balance->isOwn) width += s.gap + s.barWidth;
    return static_cast<int>(std::ceil(width));
  }
  width += s.gap + textWidth(text(), type().mono(s.textSize));
  if (_balance->isOwn) {
    width += s.gap + s.barWidth;
  } else {
    // A payer's name can be of any length, so its text gets at most 180 and the chip at most 22 +
    // 14 + 7 + 180 = 223.
    width = std::min(width, s.padding * 2 + s.iconSize + s.gap + s.payerMaxText);
  }
  // Text widths are fractional. Rounding up keeps the last glyph from losing part of a pixel.
  return static_cast<int>(std::ceil(width));
}

QSize CreditMeter::sizeHint() const {
  if (!_balance) return {0, 0};
  return {widthFor(_compact), static_cast<int>(kCreditMeterStyle.height)};
}

QAccessible::Role CreditMeter::accessibleRole() const {
  return pressable() ? QAccessible::Button : QAccessible::StaticText;
}

void CreditMeter::press() {
  if (!pressable()) return;
  if (_popover) {
    _popover->toggle();
  } else if (_onOpen) {
    _onOpen();
  }
}

void CreditMeter::paintEvent(QPaintEvent*) {
  if (!_balance) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  ToneColours colours;
  switch (tone()) {
    case CreditMeterTone::normal:
      colours = {t.ink, t.accent, t.chromeField,
                 _surface == CreditMeterSurface::project ? t.chromeStrong : t.border};
      break;
    case CreditMeterTone::low:
      colours = {t.warningInk, t.warning, t.warningTint, t.warningBorder};
      break;
    case CreditMeterTone::out:
      colours = {t.dangerInk, t.danger, t.dangerTint, t.dangerBorder};
      break;
  }
  if (isHovered() && pressable()) colours.border = t.borderStrong;
  // The box keeps its height of 30 and is centred if the widget is taller. The inset of half a
  // pixel leaves room for a one-pixel border centred on the edge.
  const QRectF box = QRectF(0, (height() - kCreditMeterStyle.height) / 2, width(), kCreditMeterStyle.height)
                         .adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, box.height() / 2, colours.background, colours.border);
  double x = kCreditMeterStyle.padding;
  paintIcon(painter,
            QRectF(x, (height() - kCreditMeterStyle.iconSize) / 2, kCreditMeterStyle.iconSize,
                   kCreditMeterStyle.iconSize),
            icons::coins, kCreditMeterStyle.iconSize, colours.ink);
  x += kCreditMeterStyle.iconSize + kCreditMeterStyle.gap;
  if (!_compact) {
    const QuorvelTextStyle style = type().mono(kCreditMeterStyle.textSize, {.colour = colours.ink});
    // The reverse of widthFor(): at the hinted width the space from x = 32 to textRight is the
    // measured text, or 180 for a payer's chip at its cap.
    const double textRight = _balance->isOwn ? width() - kCreditMeterStyle.padding -
                                                   kCreditMeterStyle.barWidth - kCreditMeterStyle.gap
                                             : width() - kCreditMeterStyle.padding;
    paintText(painter, QRectF(x, 0, textRight - x, height()), text(), style,
              TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
  }
  if (!_balance->isOwn) return;
  const QRectF bar(width() - kCreditMeterStyle.padding - kCreditMeterStyle.barWidth,
                   (height() - kCreditMeterStyle.barHeight) / 2, kCreditMeterStyle.barWidth,
                   kCreditMeterStyle.barHeight);
  paintBox(painter, bar, kCreditMeterStyle.barHeight / 2, t.fillStrong);
  const double fill = creditMeterFill(*_balance);
  // The filled part is drawn over the track from its left end: a fill of 0.25 covers 7 of the 28.
  // At 0 it is skipped and only the track shows.
  if (fill > 0)
    paintBox(painter, QRectF(bar.topLeft(), QSizeF(bar.width() * fill, bar.height())),
             kCreditMeterStyle.barHeight / 2, colours.bar);
}

void CreditMeter::pressed() { press(); }

}  // namespace quorvel

#include "moc_credit_meter.cpp"
