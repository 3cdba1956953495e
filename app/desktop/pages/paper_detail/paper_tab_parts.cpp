/*
 * Lays out tab states and group headings from child widgets, but paints the pill by hand, so the
 * pill's size hint and its painting have to use the same measures. The pill's options decide both
 * its look and its behaviour: the constructor and the setters store them and call refresh(), which
 * reapplies the widget properties and asks for layout and repaint. Mouse, keyboard and assistive
 * input all end in tap(), which decides whether the action may run. The menu toggle does not own
 * its menu or anchor and checks for both before using them.
 */
#include "desktop/pages/paper_detail/paper_tab_parts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// Each step up in density adds 8 to both insets, and the top inset stays 5 below the horizontal
// one.
PaneSpacing paneSpacing(QuorvelDensity density) {
  switch (density) {
    case QuorvelDensity::compact:
      return {18, 13};
    case QuorvelDensity::comfortable:
      return {26, 21};
    case QuorvelDensity::spacious:
      return {34, 29};
  }
  // Reached only by a value that matches no case; it gets the comfortable spacing.
  return {26, 21};
}

QuorvelTextStyle microLabel(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.25, .weight = 600});
}

// --- PaperTabState --------------------------------------------------------------------------

namespace {

constexpr int kStateTop = 56;
constexpr int kStateMaxWidth = 416;
constexpr int kBadge = 56;

// The tinted circle holding the state's icon or its spinner.
class TabStateBadge : public KitWidget {
 public:
  TabStateBadge(Icon icon, bool loading, QWidget* parent) : KitWidget(parent), _icon(icon) {
    setFixedSize(kBadge, kBadge);
    // The circle is decoration for assistive technology; the state's accessible name comes from
    // its title instead.
    setAccessibleHidden(this, true);
    if (loading) {
      _spinner = new DSpinner(22, 2, {}, {}, this);
      // Centres the spinner by hand, as the badge has no layout: (56 - 22) / 2 puts it at 17, 17.
      _spinner->move((kBadge - 22) / 2, (kBadge - 22) / 2);
    }
  }
  DSpinner* spinner() const { return _spinner; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().fill);
    painter.drawEllipse(QRectF(rect()));
    // The spinner is a child widget drawn over the circle, so the icon is left out while there is
    // one.
    if (!_spinner && !_icon.isNull())
      paintIcon(painter, QRectF((kBadge - 24) / 2.0, (kBadge - 24) / 2.0, 24, 24), _icon, 24,
                tokens().inkMeta);
  }

 private:
  Icon _icon;
  DSpinner* _spinner = nullptr;
};

}  // namespace

PaperTabState::PaperTabState(Options options, QWidget* parent)
    : KitWidget(parent), _loading(options.loading) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, kStateTop, 0, 0);
  outer->setSpacing(0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(kStateMaxWidth);
  column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // The stretches of 1 : 100 : 1 give the column nearly all the width until it reaches its
  // maximum. What is left then goes equally to both sides and centres it: at 900 wide, (900 - 416)
  // / 2 leaves 242 on each side.
  outer->addStretch(1);
  outer->addWidget(column, 100, Qt::AlignTop);
  outer->addStretch(1);

  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* badge = new TabStateBadge(options.icon, options.loading, column);
  _spinner = badge->spinner();
  layout->addWidget(badge, 0, Qt::AlignHCenter);
  layout->addSpacing(16);
  _title = new TextLabel(
      options.title, [](const QuorvelType& t) { return t.sans(15, {.height = 1.3, .weight = 500}); }, column);
  _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  layout->addWidget(_title);
  // The gap is added together with the message, so a state without one ends right under its title
  // and messageLabel() stays null.
  if (!options.message.isEmpty()) {
    layout->addSpacing(6);
    _message = new TextLabel(
        options.message,
        [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkMeta, .height = 1.5}); },
        column);
    _message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(_message);
  }
  if (options.action) {
    _action = options.action;
    layout->addSpacing(20);
    // Adding the action to the layout makes the column its parent, so it is destroyed together
    // with the state.
    layout->addWidget(_action, 0, Qt::AlignHCenter);
  }
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

QString PaperTabState::accessibleFallbackName() const { return _title->text(); }

// --- PaperPill ------------------------------------------------------------------------------

namespace {
// Shared by sizeHint() and paintEvent(); a measure changed in only one of them would cut off or
// misplace the label.
constexpr double kPillIcon = 11;
constexpr double kPillGap = 5;
constexpr double kPillPadX = 8;
constexpr double kPillPadY = 3;
constexpr double kPillRadius = 8;
}  // namespace

PaperPill::PaperPill(Options options, QWidget* parent) : KitWidget(parent), _options(std::move(options)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusRingShape(kPillRadius, 2, 0.5);
  refresh();
}

void PaperPill::setBusy(bool busy) {
  if (_options.busy == busy) return;
  _options.busy = busy;
  refresh();
}

void PaperPill::setLabel(const QString& label) {
  _options.label = label;
  refresh();
}

// Has to run after each change to the options. It is also called from the constructor, when the
// pill is not yet visible, so showEvent() starts the pulse for a pill that is created busy.
void PaperPill::refresh() {
  setToolTip(plainToolTip(_options.tooltip));
  // Cursor, focus and hover depend on there being an action, not on busy, so a pill keeps its
  // place in the tab order while it works.
  setCursor(_options.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(_options.onTap ? Qt::TabFocus : Qt::NoFocus);
  setAttribute(Qt::WA_Hover, bool(_options.onTap));
  if (_options.busy && isVisible())
    _pulse.start(this);
  else
    _pulse.stop();
  updateGeometry();
  update();
}

QuorvelTextStyle PaperPill::labelStyle() const {
  const auto t = type();
  return _options.mono ? t.mono(10, {.height = 1.6, .weight = 500})
                       : t.sans(11, {.height = 1.3, .weight = 500});
}

// Positive is tested first, so hovering never changes such a pill. Active alone does not change
// the ink at rest; it only picks the accent colour under the pointer.
QColor PaperPill::inkColour() const {
  const auto& t = tokens();
  if (_options.positive) return t.success;
  if (hoverShown()) return _options.active ? t.accentHover : t.ink;
  return t.inkSecondary;
}

QColor PaperPill::fillColour() const {
  const auto& t = tokens();
  if (_options.positive) return t.successTint;
  if (_options.active || hoverShown()) return t.fill;
  return Qt::transparent;
}

QColor PaperPill::borderColour() const {
  const auto& t = tokens();
  if (_options.positive) return t.successBorder;
  // A plain pill has the strong border at rest and on hover; an active one gets it only on hover.
  if (!_options.active || hoverShown()) return t.borderStrong;
  return t.border;
}

QSize PaperPill::sizeHint() const {
  const auto style = labelStyle();
  // The icon's space is counted even when there is no icon, so the width is 32 plus the label and
  // stays the same when a spinner replaces the icon.
  const double width = kPillPadX + kPillIcon + kPillGap + textWidth(_options.label, style) + kPillPadX;
  // With a line height of 14.3 this is 3 + 14.3 + 3 = 20.3, rounded up to 21 so that the text is
  // not cut off.
  const double height = kPillPadY + std::max(kPillIcon, style.lineHeight()) + kPillPadY;
  return {int(std::ceil(width)), int(std::ceil(height))};
}

QAccessible::Role PaperPill::accessibleRole() const {
  // A busy pill still reports itself as a button; only its press action goes away, through
  // clickable().
  return _options.onTap ? QAccessible::Button : QAccessible::StaticText;
}

void PaperPill::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) tap();
}

void PaperPill::tap() {
  if (!clickable()) return;
  // The tap may replace the pill's owner; keep a copy of the action.
  const auto onTap = _options.onTap;
  // The pill may be gone when this returns, so nothing here or in the callers may touch its
  // members afterwards.
  onTap();
}

void PaperPill::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button outside the pill does not tap, so a press can be cancelled by dragging
  // away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    tap();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void PaperPill::keyPressEvent(QKeyEvent* event) {
  // While busy or without an action, these keys go on to the base class instead of being
  // swallowed.
  if (clickable() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    tap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// The colours read the hover state at paint time, so a repaint is enough.
void PaperPill::interactionChanged() { update(); }

void PaperPill::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  if (_options.busy) _pulse.start(this);
}

void PaperPill::hideEvent(QHideEvent* event) {
  // Together with the visibility test in refresh(), this keeps the pulse from running for a hidden
  // pill.
  _pulse.stop();
  KitWidget::hideEvent(event);
}

void PaperPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before anything is drawn, so it dims box, glyph and label alike.
  if (_options.busy) painter.setOpacity(0.6);
  // Insetting by half a pixel puts a one-pixel outline on pixel centres, inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, kPillRadius, fillColour(), borderColour());
  const QColor ink = inkColour();
  const QRectF content = QRectF(rect()).adjusted(kPillPadX, kPillPadY, -kPillPadX, -kPillPadY);
  const QRectF glyph(content.left(), content.center().y() - kPillIcon / 2, kPillIcon, kPillIcon);
  // The spinner takes the icon's rectangle, and its angle comes from the shared frame clock, so it
  // moves only as repaints arrive.
  if (_options.busy)
    paintSpinner(painter, glyph, 1.5, ink, withAlpha(ink, 0.2), FrameClock::instance().now());
  else if (!_options.icon.isNull())
    paintIcon(painter, glyph, _options.icon, kPillIcon, ink);
  paintText(painter, content.adjusted(kPillIcon + kPillGap, 0, 0, 0), _options.label,
            labelStyle().withColour(ink), {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
}

// --- PaperGroupLabel ------------------------------------------------------------------------

PaperGroupLabel::PaperGroupLabel(const QString& label, std::optional<int> count, QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _label = new TextLabel(label, microLabel, this);
  _label->setAccessibleRole(QAccessible::Heading);
  _label->setWrap(false);
  row->addWidget(_label);
  // Tests whether a count was given, not its value: a count of 0 also creates a pill.
  if (count) {
    row->addSpacing(9);
    _count = new CountPill(std::nullopt, *count, this);
    row->addWidget(_count, 0, Qt::AlignVCenter);
  }
  // Takes up the spare width, which keeps label and count together at the start of the row.
  row->addStretch(1);
}

// --- MenuControllerToggle -------------------------------------------------------------------

void MenuControllerToggle::toggle() {
  // The QPointer turns null when the menu is destroyed. An open menu can be closed without its
  // anchor, but opening needs one to place it.
  if (!_menu) return;
  if (_menu->isOpen())
    _menu->close();
  else if (_anchor)
    _menu->open(_anchor);
}

bool MenuControllerToggle::isOpen() const { return _menu && _menu->isOpen(); }

}  // namespace quorvel

#include "moc_paper_tab_parts.cpp"
