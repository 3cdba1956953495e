/*
 * Lays out and paints the app bar: a home logo, the project name, a view-only badge, a status chip
 * and a trailing group. AppBarRow has no QLayout; it measures its children, hands the widths to
 * layoutAppBar() and applies the placement that comes back. That pass runs on a resize, on a
 * layout request and when the badge or status is switched. The logo and the name button pass a
 * press on to the function they were built with.
 */
#include "desktop/chrome/app_bar_row.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/chrome/chrome_status_chip.h"
#include "desktop/chrome/credit_meter.h"
#include "desktop/widgets/chrome_badge_style.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

struct ProjectNameStyle {
  double height = 34;
  double dividerGap = 14;
  double dividerHeight = 20;
  double textSize = 15;
  double iconGap = 8;
  double iconSize = 14;
};
constexpr ProjectNameStyle kName;

// The x given to a badge or chip that has no place in the row, far to the left of it.
constexpr int kOffscreen = -100000;

}  // namespace

HomeLogo::HomeLogo(std::function<void()> onPressed, QWidget* parent)
    : DPressable(parent), _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Go to home"));
  setAccessibleName(QStringLiteral("Go to home"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 0, 2, 0);
  _lockup = new QuorvelLockup(26, 8, 13, this);
  // The lockup covers most of the logo; letting the mouse through leaves hover and clicks to
  // HomeLogo.
  _lockup->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(_lockup, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HomeLogo::interactionChanged() {
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_lockup->graphicsEffect());
  // The effect is made on the first change and found again on later ones. The lockup owns it once
  // it is set.
  if (!fade) {
    fade = new QGraphicsOpacityEffect(_lockup);
    _lockup->setGraphicsEffect(fade);
  }
  fade->setOpacity(isHovered() ? 0.75 : 1.0);
}

ProjectNameButton::ProjectNameButton(std::function<void()> onPressed, QWidget* parent)
    : DPressable(parent), _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Project settings"));
  setObjectName(QStringLiteral("app-chrome-project-name"));
}

void ProjectNameButton::setName(const QString& name) {
  _name = name;
  setAccessibleName(accessibleFallbackName());
  // The row has no layout of its own, so this reaches a visible row as a LayoutRequest, and it
  // measures the new name.
  updateGeometry();
  update();
}

QString ProjectNameButton::accessibleFallbackName() const {
  return QStringLiteral("Project settings for ") + _name;
}

int ProjectNameButton::naturalWidth() const {
  const double text = textWidth(_name, type().sans(kName.textSize, {.weight = 600}));
  // The divider, gaps and icon take 1 + 14 + 8 + 14 = 37, so text 100.2 wide gives 137.2, rounded
  // up to 138. Rounding down would leave the text short of room at its natural width. paintEvent()
  // uses the same parts, so the two must change together.
  return static_cast<int>(std::ceil(1 + kName.dividerGap + text + kName.iconGap + kName.iconSize));
}

bool ProjectNameButton::elided() const { return width() < naturalWidth(); }

void ProjectNameButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const double middle = height() / 2.0;
  painter.fillRect(QRectF(0, middle - kName.dividerHeight / 2, 1, kName.dividerHeight), t.divider);
  const QColor ink = isHovered() ? t.accentHover : t.ink;
  const double left = 1 + kName.dividerGap;
  const double textRight = width() - kName.iconGap - kName.iconSize;
  // At width 138 the text runs from 15 to 116. Below 37 the difference turns negative, and the
  // maximum keeps the rectangle's width at 0.
  paintText(painter, QRectF(left, 0, std::max(0.0, textRight - left), height()), _name,
            type().sans(kName.textSize, {.colour = ink, .weight = 600}),
            TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
  paintIcon(painter,
            QRectF(width() - kName.iconSize, middle - kName.iconSize / 2, kName.iconSize, kName.iconSize),
            icons::settings, kName.iconSize, isHovered() ? t.accentHover : t.inkFaint);
}

ViewOnlyBadge::ViewOnlyBadge(QWidget* parent) : KitWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void ViewOnlyBadge::setRole(const QString& role) {
  (void)role;
  updateGeometry();
}

QSize ViewOnlyBadge::sizeHint() const {
  // The same padding, icon and gap as in paintEvent(), measured with the same label and font; a
  // change to one needs the other.
  const double width =
      kChromeBadge.padding * 2 + kChromeBadge.iconSize + kChromeBadge.iconGap +
      textWidth(QStringLiteral("View only"), type().sans(kChromeBadge.labelSize, {.weight = 500}));
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kChromeBadge.height)};
}

void ViewOnlyBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box(0, (height() - kChromeBadge.height) / 2, width(), kChromeBadge.height);
  paintBox(painter, box, kChromeBadge.radius, t.chromeHover);
  paintIcon(painter,
            QRectF(kChromeBadge.padding, (height() - kChromeBadge.iconSize) / 2, kChromeBadge.iconSize,
                   kChromeBadge.iconSize),
            icons::eye, kChromeBadge.iconSize, t.inkTertiary);
  const double left = kChromeBadge.padding + kChromeBadge.iconSize + kChromeBadge.iconGap;
  paintText(painter, QRectF(left, 0, width() - left, height()), QStringLiteral("View only"),
            type().sans(kChromeBadge.labelSize, {.colour = t.inkTertiary, .weight = 500}),
            TextOptions{Qt::AlignVCenter | Qt::AlignLeft, 1, false});
}

AppBarRow::AppBarRow(QWidget* lead, ProjectNameButton* name, ViewOnlyBadge* badge, ChromeStatusChip* status,
                     QWidget* trailing, QWidget* parent)
    : QWidget(parent), _lead(lead), _name(name), _badge(badge), _status(status), _trailing(trailing) {
  // All five widgets must exist: each is reparented here without a null test, and the row then
  // owns them as their parent.
  for (QWidget* child : {_lead, static_cast<QWidget*>(_name), static_cast<QWidget*>(_badge),
                         static_cast<QWidget*>(_status), _trailing}) {
    child->setParent(this);
  }
  setMinimumHeight(app_bar::height);
}

void AppBarRow::setBadgeShown(bool shown) {
  // This records a wish only; layoutAppBar() decides whether the badge is placed, and relayout()
  // shows or hides it accordingly.
  _badgeWanted = shown;
  relayout();
}

void AppBarRow::setStatusShown(bool shown) {
  _statusWanted = shown;
  relayout();
}

QSize AppBarRow::sizeHint() const { return {800, app_bar::height}; }

void AppBarRow::relayout() {
  const int h = height() > 0 ? height() : app_bar::height;
  const QSize lead = _lead->sizeHint();
  QSize trailing = _trailing->sizeHint();
  AppBarSizes sizes;
  sizes.width = width();
  sizes.lead = lead.width();
  // The meter's two widths, whatever form it shows now, so the choice
  // between them does not depend on the last one.
  CreditMeter* meter = _trailing->findChild<CreditMeter*>();
  // Visibility is asked relative to the trailing group, so the answer does not depend on the
  // window being on screen. A meter that is hidden there or has no balance is left out of the
  // sums.
  const bool metered = meter && meter->isVisibleTo(_trailing) && meter->balance();
  const int meterNow = metered ? meter->sizeHint().width() : 0;
  // The meter's present width is taken out and each form's width put in. With a group of 300
  // holding a compact meter of 40 whose full form is 120, this gives 380 and the compact sum 300.
  // When the meter is full the group measures 380, and the sums come out the same.
  sizes.trailing = trailing.width() - meterNow + (metered ? meter->widthFor(false) : 0);
  if (metered) sizes.trailingCompact = trailing.width() - meterNow + meter->widthFor(true);
  sizes.name = _name->naturalWidth();
  if (_badgeWanted) sizes.badge = _badge->sizeHint().width();
  if (_statusWanted) sizes.status = _status->sizeHint().width();
  _placement = layoutAppBar(sizes);
  if (metered) {
    meter->setCompact(_placement.trailingCompact);
    // The group was measured before setCompact(), so its width is replaced by the sum for the
    // chosen form. The optional is filled whenever metered is true.
    trailing.setWidth(_placement.trailingCompact ? *sizes.trailingCompact : sizes.trailing);
  }
  auto centred = [h](QWidget* child, int x, int w) {
    // Children keep their own preferred height: one of 34 in a row of 56 sits at y = 11.
    const int ch = child->sizeHint().height();
    child->setGeometry(x, (h - ch) / 2, w, ch);
  };
  centred(_lead, 0, lead.width());
  centred(_name, _placement.nameX, _placement.nameWidth);
  centred(_badge, _placement.badgeShown ? _placement.badgeX : kOffscreen, _badge->sizeHint().width());
  centred(_status, _placement.statusShown ? _placement.statusX : kOffscreen, _status->sizeHint().width());
  centred(_trailing, _placement.trailingX, trailing.width());
  _badge->setVisible(_placement.badgeShown);
  _status->setVisible(_placement.statusShown);
}

void AppBarRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool AppBarRow::event(QEvent* event) {
  // Posted when a child's size hint changes or a child is shown or hidden; without a QLayout,
  // nothing else would place the children again.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

void HomeLogo::pressed() { _onPressed(); }

// False for an empty function. pressed() makes no such test itself, and calling an empty
// std::function throws.
bool HomeLogo::pressable() const { return bool(_onPressed); }

void ProjectNameButton::pressed() { _onPressed(); }

bool ProjectNameButton::pressable() const { return bool(_onPressed); }

}  // namespace quorvel

#include "moc_app_bar_row.cpp"
