/*
 * Builds and paints the card for one guide step, plus the ring and the pointer that tie it to its
 * target. The GuideCard constructor makes the labels and buttons from the step; resizeEvent then
 * places them by hand with the same sums that heightForWidth uses, so the two must change
 * together. A click, an activation key and an accessibility press all end in GuideButton::run,
 * which calls an action taken from GuideActions. The card holds no progress through the guide
 * itself and leaves that to those callbacks.
 */
#include "widgets/welcome_guide_card.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "design/icons.h"
#include "design/paint.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Radii is filled by position, so the corners must stay in this order, clockwise from the top
// left.
Radii radiiOf(const GuideRing::Corners& c) { return {c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}; }

}  // namespace

void paintGuideRing(QPainter& painter, const QRectF& rect, const GuideRing::Corners& radius,
                    const QColor& colour, double p) {
  const Radii shape = radiiOf(radius);
  const QPainterPath inner = roundedPath(rect, shape);
  // At p = 0 the halo is 7 pixels wide with alpha 0.22; at p = 1 it is 13 wide with alpha 0.07, so
  // it fades as it spreads.
  const double halo = 7 + 6 * p;
  // Cutting the inner shape out of both paths leaves the target itself untinted. The corner radii
  // grow by the same amount as the box, which keeps the outer edge parallel to the inner one.
  QPainterPath haloPath =
      roundedPath(rect.adjusted(-halo, -halo, halo, halo), shape.grown(halo)).subtracted(inner);
  QPainterPath linePath = roundedPath(rect.adjusted(-2, -2, 2, 2), shape.grown(2)).subtracted(inner);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(haloPath, withAlpha(colour, 0.22 - 0.15 * p));
  painter.fillPath(linePath, colour);
  painter.restore();
}

// --- GuideButton ---------------------------------------------------------------------------------

GuideButton::GuideButton(Kind kind, const QString& label, const GuideCardStyle& style,
                         std::function<void()> action, QWidget* parent)
    : KitWidget(parent), _kind(kind), _label(label), _style(style), _action(std::move(action)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFocusRingShape(style.touch() ? 12 : 8, 2, 1.0);
  // The size is fixed once, here, so sizeHint may rely on nothing but the members set in the
  // initialiser list above.
  setFixedSize(sizeHint());
}

QSize GuideButton::sizeHint() const {
  const bool touch = _style.touch();
  const bool solid = _kind == Kind::primary || _kind == Kind::secondary;
  const double padding = touch ? (solid ? 18 : 12) : (solid ? 13 : 10);
  double width = 2 * padding + textWidth(_label, type().sans(_style.buttonTextSize, {.weight = 500}));
  // Room for the arrow and the 5-pixel gap before it. paintEvent repeats these numbers to centre
  // the text and icon together, so change both.
  if (_kind == Kind::link) width += 5 + (touch ? 16 : 14);
  // Short labels still get a wide touch target: a 30-pixel text gives 2 * 18 + 30 = 66, raised to
  // 76.
  if (touch && solid) width = std::max(width, 76.0);
  return {int(std::ceil(width)), int(std::ceil(_style.buttonHeight))};
}

void GuideButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const bool active = isHovered() || _pressed;
  QColor fill, text;
  // Stays an invalid colour except for the secondary kind, the one case below that sets a border.
  QColor border;
  switch (_kind) {
    case Kind::primary:
      fill = active ? t.accentHover : t.accent;
      text = t.onAccent;
      break;
    case Kind::secondary:
      fill = active ? t.rowHover : t.surface;
      text = t.ink;
      border = t.borderStrong;
      break;
    case Kind::quiet:
      fill = active ? t.fill : QColor(Qt::transparent);
      text = t.inkSecondary;
      break;
    case Kind::link:
      fill = active ? t.fill : QColor(Qt::transparent);
      text = t.accent;
      break;
  }
  const bool touch = _style.touch();
  paintBox(painter, QRectF(rect()), touch ? 12 : 8, fill, border);
  const auto style = type().sans(_style.buttonTextSize, {.colour = text, .weight = 500});
  const double iconSize = touch ? 16 : 14;
  const double content = textWidth(_label, style) + (_kind == Kind::link ? 5 + iconSize : 0);
  const double x = (width() - content) / 2;
  // The extra pixel of width is slack, so a fractional text width does not clip the last letter.
  paintText(painter, QRectF(x, 0, content + 1, height()), _label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  if (_kind == Kind::link)
    paintIcon(painter, QRectF(x + content - iconSize, (height() - iconSize) / 2, iconSize, iconSize),
              icons::arrowUpRight, iconSize, text);
}

void GuideButton::run() {
  if (!_action) return;
  // The call goes through a local copy because the action may lead to this button being destroyed,
  // for instance when the card is rebuilt. The function object then outlives the member, and
  // nothing after the call touches the button.
  const auto action = _action;
  action();
}

void GuideButton::mousePressEvent(QMouseEvent* event) {
  event->accept();
  _pressed = true;
  update();
}

void GuideButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // A press that began here but is released outside the button counts as cancelled.
  const bool clicked = _pressed && rect().contains(event->position().toPoint());
  // The pressed state is cleared before run, since the button may no longer exist once the action
  // returns.
  _pressed = false;
  update();
  if (clicked) run();
}

void GuideButton::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event)) {
    event->accept();
    run();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// --- GuideCard -------------------------------------------------------------------------------------

GuideCard::GuideCard(const GuideStep& step, GuidePresentation presentation, const GuideActions& actions,
                     QWidget* parent)
    : KitWidget(parent), _step(step), _presentation(presentation), _style(GuideCardStyle::of(presentation)) {
  setObjectName(QStringLiteral("guide-card"));
  setAccessibleName(QStringLiteral("Welcome guide"));
  const bool desktop = presentation == GuidePresentation::desktopCard;
  auto* count = new TextLabel(
      step.count().toUpper(),
      [](const QuorvelType& t) {
        return t.mono(
            10, {.colour = t.tokens().inkTertiary, .height = 1.0, .letterSpacing = 0.08, .weight = 600});
      },
      this);
  // heightForWidth and resizeEvent find the three labels by these object names and use the result
  // without a null check, so a rename has to be made in all three places.
  count->setObjectName(QStringLiteral("count"));
  count->setOptions({.maxLines = 1, .wrap = false});
  // The heading below says the step's place; the caption would repeat it.
  setAccessibleHidden(count, true);
  const double titleSize = _style.titleSize;
  auto* title = new TextLabel(
      step.title,
      [titleSize](const QuorvelType& t) { return t.sans(titleSize, {.height = 1.3, .weight = 600}); }, this);
  title->setObjectName(QStringLiteral("title"));
  // Carries the place as well as the title, as in "Step 2 of ..., title", to make up for the
  // hidden caption.
  title->setAccessibleName(
      QStringLiteral("Step %1 of %2, %3").arg(step.number).arg(GuideStep::kSteps).arg(step.title));
  title->setAccessibleRole(QAccessible::Heading);
  const double bodySize = _style.bodySize;
  auto* body = new TextLabel(
      step.body,
      [bodySize](const QuorvelType& t) {
        return t.sans(bodySize, {.colour = t.tokens().inkSecondary, .height = 1.55});
      },
      this);
  body->setObjectName(QStringLiteral("body"));
  (void)desktop;

  if (step.isLast()) {
    _left = new GuideButton(GuideButton::Kind::link, QStringLiteral("Read the guide"), _style,
                            actions.readGuide, this);
  } else {
    // Copied by value because the lambda outlives the actions reference. The lambda itself is
    // never empty, so the check in run cannot catch a missing finish, and it has to be tested
    // inside.
    const auto finish = actions.finish;
    _left = new GuideButton(
        GuideButton::Kind::quiet, QStringLiteral("Skip guide"), _style,
        [finish] {
          if (finish) finish(GuideOutcome::dismissed);
        },
        this);
  }
  // The first step has nothing to go back to, so _back stays null there and its users must check
  // it.
  if (step.number >= 2)
    _back = new GuideButton(GuideButton::Kind::secondary, QStringLiteral("Back"), _style, actions.back, this);
  // "Done" runs the same next action as "Next"; only the label differs on the last step.
  _forward = new GuideButton(GuideButton::Kind::primary,
                             step.isLast() ? QStringLiteral("Done") : QStringLiteral("Next"), _style,
                             actions.next, this);
  _forward->setAccessibleName(QStringLiteral("Welcome guide Next"));
  // Keyboard order: forward, then Back, then the left button.
  if (_back) {
    setTabOrder(_forward, _back);
    setTabOrder(_back, _left);
  } else {
    setTabOrder(_forward, _left);
  }
}

int GuideCard::heightForWidth(int width) const {
  const QMarginsF& p = _style.padding;
  // Kept at 1 or more, so a width smaller than the padding does not ask the labels for a negative
  // width.
  const double inner = std::max(1.0, width - p.left() - p.right());
  const auto* count = findChild<TextLabel*>(QStringLiteral("count"));
  const auto* title = findChild<TextLabel*>(QStringLiteral("title"));
  const auto* body = findChild<TextLabel*>(QStringLiteral("body"));
  const double countGap = _presentation == GuidePresentation::desktopCard ? 9 : 10;
  // Adds the rows from top to bottom in the order resizeEvent stacks them, and rounds up so that a
  // fraction does not cut into the bottom padding.
  const double h = p.top() + count->sizeHint().height() + countGap + title->heightForWidth(int(inner)) + 6 +
                   body->heightForWidth(int(inner)) + _style.gap + _style.buttonHeight + p.bottom();
  return int(std::ceil(h));
}

void GuideCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const Radii radii = {_style.radii.topLeft, _style.radii.topRight, _style.radii.bottomRight,
                       _style.radii.bottomLeft};
  // A sheet passes an invalid border colour, while both card forms pass a real one.
  paintBox(painter, QRectF(rect()), radii, t.surface,
           _presentation == GuidePresentation::sheet ? QColor() : t.borderStrong);
}

void GuideCard::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // Laid out by hand: the left button sits shifted into the padding so its
  // text lines up with the card's text.
  const QMarginsF& p = _style.padding;
  const int inner = int(width() - p.left() - p.right());
  auto* count = findChild<TextLabel*>(QStringLiteral("count"));
  auto* title = findChild<TextLabel*>(QStringLiteral("title"));
  auto* body = findChild<TextLabel*>(QStringLiteral("body"));
  double y = p.top();
  count->setGeometry(int(p.left()), int(y), inner, count->sizeHint().height());
  y += count->height() + (_presentation == GuidePresentation::desktopCard ? 9 : 10);
  title->setGeometry(int(p.left()), int(y), inner, title->heightForWidth(inner));
  y += title->height() + 6;
  body->setGeometry(int(p.left()), int(y), inner, body->heightForWidth(inner));
  y += body->height() + _style.gap;
  // The right-hand buttons are placed from the right edge inwards. With right at 300, a forward
  // button 60 wide starts at 240, and a Back button 70 wide starts at 240 - 8 - 70 = 162.
  double right = width() - p.right();
  _forward->move(int(right - _forward->width()), int(y));
  right -= _forward->width();
  if (_back) {
    right -= 8;
    _back->move(int(right - _back->width()), int(y));
  }
  // Matches the side padding sizeHint gives the quiet and link kinds: 10 normally, 12 for touch.
  const double shift = _presentation == GuidePresentation::desktopCard ? 10 : 12;
  _left->move(int(p.left() - shift), int(y));
}

bool GuideCard::focusNextPrevChild(bool next) {
  // The card is its own focus scope: Tab moves among its buttons.
  QList<QWidget*> order{_forward};
  if (_back) order.append(_back);
  order.append(_left);
  const int current = int(order.indexOf(QApplication::focusWidget()));
  const int n = int(order.size());
  // Focus outside the list gives -1 and starts at the forward button. Adding n keeps the sum from
  // going negative: Backtab from index 0 of 3 gives (0 - 1 + 3) % 3 = 2, the left button.
  const int target = current < 0 ? 0 : (current + (next ? 1 : -1) + n) % n;
  order[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // True tells Qt the move was handled, so Tab does not carry on to widgets outside the card.
  return true;
}

// --- GuidePointer ------------------------------------------------------------------------------------

GuidePointer::GuidePointer(QWidget* parent) : KitWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("guide-pointer"));
}

// The side says where the card lies relative to the target, so a card at the bottom gets its
// pointer on its top edge. The card box must be in the coordinates of the pointer's parent.
void GuidePointer::place(const QRectF& card, GuideSide side, double pointerOffset, double size) {
  _side = side;
  _size = size;
  // pointerOffset runs along the edge to the pointer's centre; the clamp stops the square from
  // starting before the card's corner.
  const double f = std::max(0.0, pointerOffset - size / 2);
  // Puts the centre one pixel outside the edge. For size 12, g is -7, so on the top edge the
  // square spans from 7 above to 5 below it.
  const double g = -(size / 2 + 1);
  QPointF topLeft;
  switch (side) {
    case GuideSide::bottom:
      topLeft = QPointF(card.left() + f, card.top() + g);
      break;
    case GuideSide::top:
      topLeft = QPointF(card.left() + f, card.bottom() - g - size);
      break;
    case GuideSide::right:
      topLeft = QPointF(card.left() + g, card.top() + f);
      break;
    case GuideSide::left:
      topLeft = QPointF(card.right() - g - size, card.top() + f);
      break;
    case GuideSide::centre:
      // A centred card points at nothing.
      hide();
      return;
  }
  const QPointF centre = topLeft + QPointF(size / 2, size / 2);
  // Once turned, the square reaches half its diagonal from the centre, so the widget must be
  // larger than size. For 12 that is ceil(8.49) + 1 = 10 each way, the last pixel leaving room for
  // the border.
  const double extent = std::ceil(size * std::numbers::sqrt2 / 2) + 1;
  setGeometry(QRectF(centre - QPointF(extent, extent), QSizeF(2 * extent, 2 * extent)).toAlignedRect());
  show();
  // Must lie above the card, so that its fill covers the stretch of card border it crosses.
  raise();
  update();
}

void GuidePointer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  painter.translate(width() / 2.0, height() / 2.0);
  // Turning by 45 degrees clockwise sends the top left corner up, the top right one right, the
  // bottom right one down and the bottom left one left. The middle point of each polyline below is
  // therefore the tip.
  painter.rotate(45);
  const double h = _size / 2;
  const QRectF square(-h, -h, _size, _size);
  painter.fillRect(square, t.surface);
  painter.setPen(QPen(t.borderStrong, 1));
  // The two bordered sides meet at the corner that points at the target.
  switch (_side) {
    case GuideSide::bottom:
      painter.drawPolyline(QPolygonF{square.bottomLeft(), square.topLeft(), square.topRight()});
      break;
    case GuideSide::top:
      painter.drawPolyline(QPolygonF{square.topRight(), square.bottomRight(), square.bottomLeft()});
      break;
    case GuideSide::right:
      painter.drawPolyline(QPolygonF{square.topLeft(), square.bottomLeft(), square.bottomRight()});
      break;
    case GuideSide::left:
      painter.drawPolyline(QPolygonF{square.topLeft(), square.topRight(), square.bottomRight()});
      break;
    case GuideSide::centre:
      break;
  }
}

}  // namespace quorvel

#include "moc_welcome_guide_card.cpp"
