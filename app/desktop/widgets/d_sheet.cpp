/*
 * Draws the frame of a desktop page and handles resizing of its side panes. A sheet is a plain
 * filled rectangle, and its round corners come from an overlay child that must stay above the
 * body. A folded pane's strip hands one expand action to both its first round button and its
 * turned caption. The resizer never sets its own width from user input: pointer drags, arrow keys
 * and accessible actions end in callbacks, and the new width takes hold when the caller passes it
 * back through setPaneWidth.
 */
#include "desktop/widgets/d_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

namespace {

// Paints the sheet's corners in the backdrop colour over its content, so the
// content looks clipped to the rounded shape with smooth edges. It lies over
// the whole sheet, so it takes a paint event for every change under it (a
// keystroke's line): one that meets no corner paints nothing, and the
// corners' shape is made once for each size.
class SheetCorners final : public KitWidget {
 public:
  explicit SheetCorners(QWidget* parent) : KitWidget(parent) {
    // The overlay spans the whole sheet, so without this it would take the clicks meant for the
    // body below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const int r = int(std::ceil(WorkspaceSheet::kRadius));
    const QRect box = rect();
    QRegion corners;
    // QRect's right and bottom are the last pixels inside it, hence r - 1. In a box 400 wide the
    // top right corner is x = 399, and 399 - 15 = 384 starts a square of 16 pixels that ends at
    // 399.
    for (const QPoint& corner :
         {box.topLeft(), box.topRight() - QPoint(r - 1, 0), box.bottomLeft() - QPoint(0, r - 1),
          box.bottomRight() - QPoint(r - 1, r - 1)})
      corners += QRect(corner, QSize(r, r));
    if (!event->region().intersects(corners)) return;
    // Only the shape is cached, not the colour, so a theme change needs no more than a repaint.
    if (_shapeSize != box.size()) {
      _shapeSize = box.size();
      QPainterPath outside;
      outside.addRect(QRectF(box));
      // The full rectangle minus the rounded one leaves just the four corner pieces to fill.
      _shape = outside.subtracted(roundedPath(QRectF(box), WorkspaceSheet::kRadius));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(_shape, tokens().chrome);
  }

 private:
  QSize _shapeSize;
  QPainterPath _shape;
};

// Holds the body in a layout without margins and keeps the corner overlay outside that layout, so
// that both can cover the same area.
class SheetFrame final : public KitWidget {
 public:
  explicit SheetFrame(QWidget* body, QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("workspace-sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (body) layout->addWidget(body);
    // Made after the body is added, which puts it on top. Until this assignment _corners is null,
    // and childEvent already runs for the body and for the overlay itself.
    _corners = new SheetCorners(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().surface);
  }
  void resizeEvent(QResizeEvent* event) override {
    KitWidget::resizeEvent(event);
    // No layout manages the overlay, so it has to follow the frame's size here.
    _corners->setGeometry(rect());
    _corners->raise();
  }
  void childEvent(QChildEvent* event) override {
    KitWidget::childEvent(event);
    // A new child is stacked above its siblings and would cover the corners, so the overlay goes
    // back on top.
    if (event->added() && _corners) _corners->raise();
  }

 private:
  SheetCorners* _corners = nullptr;
};

class PaneDivider final : public KitWidget {
 public:
  explicit PaneDivider(QWidget* parent) : KitWidget(parent) {
    setFixedWidth(1);
    // SheetPanes::dividerCount finds the dividers by this name, so the two must change together.
    setObjectName(QStringLiteral("pane-divider"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().border);
  }
};

}  // namespace

// --- WorkspaceSheet -----------------------------------------------------------------------

WorkspaceSheet::WorkspaceSheet(QWidget* body, QWidget* rail, QWidget* parent) : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  // A rail touches the left edge; without one the backdrop shows there too. At 400 by 300 with no
  // rail the sheet starts at x = 13 and measures 374 by 287, since the top has no margin.
  row->setContentsMargins(rail ? 0 : int(kInset), 0, int(kInset), int(kInset));
  row->setSpacing(0);
  if (rail) row->addWidget(rail);
  _sheet = new SheetFrame(body, this);
  row->addWidget(_sheet, 1);
}

WorkspaceSheet* WorkspaceSheet::panes(QList<QWidget*> panes, QWidget* rail, QWidget* parent) {
  // The row of panes is made without a parent; the frame's layout adopts it when it is added as
  // the body.
  return new WorkspaceSheet(new SheetPanes(std::move(panes)), rail, parent);
}

void WorkspaceSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().chrome);
}

SheetPanes::SheetPanes(QList<QWidget*> panes, QWidget* parent) : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < panes.size(); ++i) {
    // A divider goes before every pane but the first, so three panes get two, and one pane or an
    // empty list gets none.
    if (i > 0) row->addWidget(new PaneDivider(this));
    row->addWidget(panes[i]);
  }
}

int SheetPanes::dividerCount() const {
  // Looks at direct children only, so dividers of another row nested inside a pane are not
  // counted.
  return int(findChildren<QWidget*>(QStringLiteral("pane-divider"), Qt::FindDirectChildrenOnly).size());
}

// --- RoundGhostButton ---------------------------------------------------------------------

RoundGhostButton::RoundGhostButton(const Icon& icon, double iconSize, const QString& tooltip, Action onTap,
                                   QWidget* parent)
    : KitWidget(parent), _icon(icon), _iconSize(iconSize) {
  setFixedSize(36, 36);
  setToolTip(plainToolTip(tooltip));
  setOnTap(std::move(onTap));
}

// Keeps focus policy, cursor and colours in step with whether there is an action, so the button
// can be enabled or disabled at any time after construction.
void RoundGhostButton::setOnTap(Action onTap) {
  _onTap = std::move(onTap);
  setFocusPolicy(isActionable() ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(isActionable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Changing the policy does not take away focus the button already has, so it is given up here.
  if (!isActionable() && hasFocus()) clearFocus();
  interactionChanged();
}

QAccessible::State RoundGhostButton::accessibleState() const {
  QAccessible::State state;
  state.disabled = !isActionable();
  return state;
}

void RoundGhostButton::interactionChanged() {
  const auto& t = tokens();
  // Hover and focus count only while there is an action, so a disabled button keeps a transparent
  // fill under the pointer.
  const bool highlighted = isActionable() && (isHovered() || focusShown());
  animate(_fill, highlighted ? t.fill : QColor(Qt::transparent));
  animate(_glyph, highlighted ? t.accentHover : t.inkSecondary);
}

void RoundGhostButton::themeChanged() {
  // The glyph takes the new theme's ink at once: a theme is no interaction.
  interactionChanged();
  // The call above has set the targets from the new theme; jumping before it would land on the old
  // theme's colours.
  _fill.jumpTo(_fill.target());
  _glyph.jumpTo(_glyph.target());
}

void RoundGhostButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_fill.value());
  painter.drawEllipse(QRectF(0, 0, 36, 36));
  paintIcon(painter, QRectF(0, 0, 36, 36), _icon, _iconSize, _glyph.value());
}

// Accepting the press keeps it from going on to the parent and makes this widget receive the
// matching release.
void RoundGhostButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void RoundGhostButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  // The action runs on release and only inside the button, so sliding off before letting go
  // cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
}

void RoundGhostButton::keyPressEvent(QKeyEvent* event) {
  if (isActionable() && isActivationKey(event)) {
    event->accept();
    runAction(_onTap);
    return;
  }
  KitWidget::keyPressEvent(event);
}

void RoundGhostButton::doAccessibleAction(const QString& name) {
  if (name != QAccessibleActionInterface::pressAction() || !(isActionable())) return;
  runAction(_onTap);
}

// --- StripLabel -------------------------------------------------------------------------------

StripLabel::StripLabel(const QString& label, std::optional<int> count, const QString& semanticBase,
                       Action onTap, QWidget* parent)
    : KitWidget(parent), _label(label), _count(count), _semanticBase(semanticBase), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The count is tested for presence, not value: "Show papers" with 128 reads "Show papers, 128",
// and a count of 0 is still read out.
QString StripLabel::accessibleFallbackName() const {
  return _count ? _semanticBase + QStringLiteral(", ") + QString::number(*_count) : _semanticBase;
}

QSize StripLabel::sizeHint() const {
  const auto t = type();
  const auto labelStyle = t.sans(13, {.weight = 500});
  double length = textWidth(_label, labelStyle);
  // The gap of 9 must match the one in paintEvent. A label 40 long and a count 20 long give a
  // height of 11 + 40 + 9 + 20 + 11 = 91.
  if (_count) length += 9 + textWidth(QString::number(*_count), t.sans(13));
  // Turned a quarter: the run's length is the height, 11 above and below.
  return {int(std::ceil(labelStyle.lineHeight())), int(std::ceil(11 + length + 11))};
}

void StripLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto t = type();
  const auto labelStyle =
      t.sans(13, {.colour = isHovered() ? t.tokens().accentHover : t.tokens().inkSecondary, .weight = 500});
  const auto countStyle = t.sans(13, {.colour = t.tokens().inkTertiary});
  // A quarter turn clockwise: the text reads from top to bottom.
  painter.translate(width(), 11);
  // After the move and the turn, local x runs down the widget and local y runs from its right edge
  // to the left. That is why the text boxes below use the widget's width as their height.
  painter.rotate(90);
  const double lineHeight = labelStyle.lineHeight();
  const double labelWidth = textWidth(_label, labelStyle);
  paintText(painter, QRectF(0, 0, labelWidth + 1, width()), _label, labelStyle,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  if (_count) {
    const QString count = QString::number(*_count);
    paintText(
        painter,
        QRectF(labelWidth + 9, 0, textWidth(count, countStyle) + 1, std::max<double>(width(), lineHeight)),
        count, countStyle, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

void StripLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

void StripLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
}

void StripLabel::doAccessibleAction(const QString& name) {
  if (name != QAccessibleActionInterface::pressAction() || !(_onTap)) return;
  runAction(_onTap);
}

// --- FoldedStrip ------------------------------------------------------------------------------

FoldedStrip::FoldedStrip(Action onExpand, const QString& expandTooltip, const QString& label,
                         std::optional<int> count, QList<FoldedStripAction> actions, QWidget* parent)
    : KitWidget(parent) {
  setFixedWidth(52);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(0);
  // The expand button comes first in _buttons, ahead of the extra actions in their given order.
  auto* expand = new RoundGhostButton(icons::chevronsRight, 18, expandTooltip, onExpand, this);
  _buttons.append(expand);
  column->addWidget(expand, 0, Qt::AlignHCenter);
  for (const auto& action : actions) {
    column->addSpacing(7);
    auto* button = new RoundGhostButton(action.icon, 17, action.tooltip, action.onPressed, this);
    _buttons.append(button);
    column->addWidget(button, 0, Qt::AlignHCenter);
  }
  // With an empty label _caption stays null and the count is not shown, so callers of caption()
  // must allow for null.
  if (!label.isEmpty()) {
    column->addSpacing(11);
    _caption = new StripLabel(label, count, expandTooltip, onExpand, this);
    column->addWidget(_caption, 0, Qt::AlignHCenter);
  }
  // Takes up the spare height, which keeps the buttons and the caption at the top.
  column->addStretch(1);
}

QSize FoldedStrip::sizeHint() const { return {52, layout()->sizeHint().height()}; }

// --- PaneResizer ------------------------------------------------------------------------------

class PaneResizer::Handle final : public KitWidget {
 public:
  explicit Handle(PaneResizer* owner) : KitWidget(owner), _owner(owner) {
    setObjectName(QStringLiteral("pane-resizer-handle"));
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(4);
    _fill.jumpTo(Qt::transparent);
  }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
  [[nodiscard]] QString accessibleValue() const override {
    return QString::number(std::lround(_owner->_width));
  }
  // Increase widens the pane and decrease narrows it, whichever edge the
  // handle is on; a new value asks for that width within the limits.
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::increaseAction())
      _owner->keyStep(kStep);
    else if (name == QAccessibleActionInterface::decreaseAction())
      _owner->keyStep(-kStep);
  }
  [[nodiscard]] std::optional<AccessibleNumber> accessibleNumber() const override {
    // The upper bound is raised to the minimum just as in clamp, so the reported range is never
    // inverted when the maximum falls below the minimum.
    return AccessibleNumber{double(std::lround(_owner->_width)), _owner->_min,
                            std::max(_owner->_min, _owner->_max), kStep};
  }
  // Turns the wanted width into a step, which keyStep then limits. At 294 with a minimum of 220,
  // asking for 100 is a step of -194 and reports 220.
  void setAccessibleNumber(double value) override { _owner->keyStep(value - _owner->_width); }

  void refresh() {
    // The drag counts by itself, so the handle stays lit when the pointer runs off its 4 pixels.
    const bool active = isHovered() || hasFocus() || _owner->_dragging;
    animate(_fill, active ? withAlpha(tokens().focusRing, 0.25) : QColor(Qt::transparent));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), _fill.value());
  }
  void interactionChanged() override {
    refresh();
    // The tooltip waits until the pointer has rested on the handle.
    if (isHovered() && !_owner->_dragging) {
      _tooltip = FrameClock::instance().clock().singleShot(Millis(600), [this] {
        QToolTip::showText(mapToGlobal(rect().center()), QStringLiteral("Drag to resize"), this);
      });
    } else {
      _tooltip.reset();
      QToolTip::hideText();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    _tooltip.reset();
    // Global positions are used because the handle moves with the pane's edge, which would shift
    // local ones during the drag.
    _owner->dragStart(event->globalPosition().x());
    refresh();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (_owner->_dragging) _owner->dragUpdate(event->globalPosition().x());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (_owner->_dragging) _owner->dragEnd();
    refresh();
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Arrows move the edge the way they point: Right widens a pane with its handle on the right
    // and narrows one with its handle on the left.
    const bool right = _owner->_edge == PaneEdge::right;
    if (event->key() == Qt::Key_Right) {
      _owner->keyStep(right ? kStep : -kStep);
    } else if (event->key() == Qt::Key_Left) {
      _owner->keyStep(right ? -kStep : kStep);
    } else {
      KitWidget::keyPressEvent(event);
      return;
    }
    event->accept();
  }

 private:
  PaneResizer* _owner;
  Tween<QColor> _fill{Millis(150)};
  std::unique_ptr<TimerHandle> _tooltip;
};

PaneResizer::PaneResizer(QWidget* child, double width, double min, double max, PaneEdge edge,
                         const QString& label, WidthAction onChanged, WidthAction onCommit, QWidget* parent)
    : KitWidget(parent),
      _child(child),
      _width(width),
      _min(min),
      _max(max),
      _edge(edge),
      _onChanged(std::move(onChanged)),
      _onCommit(std::move(onCommit)) {
  // The child becomes the resizer's own, and resizeEvent gives it the full area, with no layout
  // involved.
  if (_child) _child->setParent(this);
  _handle = new Handle(this);
  _handle->setAccessibleName(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setPaneWidth(width);
}

PaneResizer::~PaneResizer() = default;

QWidget* PaneResizer::handle() const { return _handle; }

// Sets the width as given, without limits and without a report, so it can be called from inside
// onChanged without a loop. The fraction stays in _width while the widget takes the rounded value.
void PaneResizer::setPaneWidth(double width) {
  _width = width;
  setFixedWidth(int(std::round(width)));
}

// The present width stays as it is; new limits count from the next drag or step.
void PaneResizer::setLimits(double min, double max) {
  _min = min;
  _max = max;
}

double PaneResizer::clamp(double value) const {
  // std::clamp requires a lower bound no greater than the upper one, so the minimum wins when they
  // cross: with 220 and 180 every value gives 220.
  return std::round(std::clamp(value, _min, std::max(_min, _max)));
}

void PaneResizer::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  if (_child) _child->setGeometry(rect());
  // The handle lies over the pane's outer 4 pixels rather than beside it, so it must be raised
  // above the child.
  _handle->setGeometry(_edge == PaneEdge::right ? width() - 4 : 0, 0, 4, height());
  _handle->raise();
}

void PaneResizer::dragStart(double x) {
  _dragging = true;
  _startWidth = _width;
  _startX = x;
  // Starting from the present width means a press without movement still has a value to commit.
  _lastReported = _startWidth;
}

void PaneResizer::dragUpdate(double x) {
  const double d = x - _startX;
  // Measured from where the drag began, so small moves add up without rounding drift. From 300, a
  // move of 40 to the right gives 340 on a right edge and 260 on a left edge.
  const double w = clamp(_edge == PaneEdge::right ? _startWidth + d : _startWidth - d);
  if (w == _lastReported) return;
  _lastReported = w;
  if (_onChanged) {
    // The copy stays alive while it runs, even if the callback replaces the stored one through
    // setOnChanged.
    const auto action = _onChanged;
    action(w);
  }
}

void PaneResizer::dragEnd() {
  // Cleared before the commit, so isDragging is already false inside the callback. The commit
  // comes even when no change was reported.
  _dragging = false;
  if (_onCommit) {
    const auto action = _onCommit;
    action(_lastReported);
  }
}

// A step is a whole gesture, so it reports a change and a commit together, or neither when the
// limit allows no movement. It counts from _width: unless the caller passes the new width back,
// the next step starts from the old one.
void PaneResizer::keyStep(double step) {
  const double w = clamp(_width + step);
  if (w == _width) return;
  if (_onChanged) {
    const auto action = _onChanged;
    action(w);
  }
  if (_onCommit) {
    const auto action = _onCommit;
    action(w);
  }
}

}  // namespace quorvel

#include "moc_d_sheet.cpp"
