/*
 * Draws menus, tool tips, progress bars and scroll bars from the theme's component values and
 * leaves everything else to Fusion. Each override looks up the values for the widget at hand,
 * handles the elements it knows and passes the rest to the base class. Sizes and painting depend
 * on each other: the metrics reserve the space that the drawing code later insets, and polish()
 * prepares menus and tips for it. The scroll bar's geometry comes from subControlRect(), which the
 * painting asks as well.
 */
#include "design/quorvel_style.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "design/paint.h"
#include "design/quorvel_theme.h"

namespace quorvel {

namespace {

const QuorvelComponentTheme& componentsFor(const QWidget* widget) {
  // Built on first use and kept for the life of the process, so the returned reference stays valid
  // for widgets that have no theme. Being a pointer that is never deleted, it is not destroyed
  // during shutdown while widgets may still ask.
  static const auto* fallback = new QuorvelThemePtr(buildDesktopTheme(QuorvelTokens::light()));
  const QuorvelTheme* theme = QuorvelTheme::of(widget);
  return theme ? theme->components : (*fallback)->components;
}

const QuorvelTokens& tokensFor(const QWidget* widget) { return QuorvelTokens::of(widget); }

}  // namespace

// The proxy takes ownership of the Fusion style created here.
QuorvelStyle::QuorvelStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int QuorvelStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  const auto& c = componentsFor(widget);
  switch (metric) {
    case PM_ScrollBarExtent:
      // The margin is counted twice because drawComplexControl() insets the thumb on both sides;
      // what remains is the thickness.
      return int(c.scrollBar.thickness + 2 * c.scrollBar.margin);
    case PM_ScrollBarSliderMin:
      return 24;
    case PM_ToolTipLabelFrameWidth:
      // One pixel less than the padding, because the tip adds one of its own; polish() counts that
      // pixel back in.
      return int(c.toolTip.paddingV) - 1;
    case PM_MenuPanelWidth:
      return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      return int(c.menu.padding);
    case PM_DefaultFrameWidth:
      // Only menus get the one-pixel frame; other widgets keep Fusion's width.
      if (qobject_cast<const QMenu*>(widget)) return 1;
      break;
    default:
      break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

int QuorvelStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTip_WakeUpDelay:
      return componentsFor(widget).toolTip.delayMs;
    case SH_ScrollBar_Transient:
      // Scroll bars stay visible instead of fading out as overlays.
      return 0;
    case SH_LineEdit_PasswordCharacter:
      return 0x2022;  // •
    case SH_ToolTip_Mask:
    case SH_Menu_Mask:
      // A mask can only be built with both a place to return it and a rectangle to build it from;
      // otherwise the base style answers.
      if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData); mask && option) {
        const double radius =
            hint == SH_Menu_Mask ? componentsFor(widget).menu.radius : componentsFor(widget).toolTip.radius;
        mask->region = QRegion(roundedPath(QRectF(option->rect), radius).toFillPolygon().toPolygon());
        return 1;
      }
      break;
    default:
      break;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void QuorvelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  const auto& c = componentsFor(widget);
  switch (element) {
    case PE_FrameFocusRect:
      // Draws nothing, so Fusion's focus rectangle does not appear.
      return;
    case PE_PanelTipLabel:
      paintBox(*painter, QRectF(option->rect), c.toolTip.radius, c.toolTip.background);
      return;
    case PE_PanelMenu:
    case PE_FrameMenu:
      // Panel and frame paint the same rounded box, whichever of the two Qt asks for.
      paintBox(*painter, QRectF(option->rect), c.menu.radius, c.menu.background, c.menu.border);
      return;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void QuorvelStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
  const auto& c = componentsFor(widget);
  const auto& t = tokensFor(widget);
  switch (element) {
    case CE_MenuItem:
      if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
          const int y = item->rect.center().y();
          // A line one pixel high, inset by 4 at each end: an item 200 wide gets a line of 192.
          painter->fillRect(QRect(item->rect.left() + 4, y, item->rect.width() - 8, 1), t.border);
          return;
        }
        const bool enabled = item->state & State_Enabled;
        // A disabled item gets no highlight, even while it is selected.
        if (enabled && (item->state & State_Selected))
          paintBox(*painter, QRectF(item->rect), t.radii.control, t.fill);
        auto style = c.menu.text.withColour(enabled ? t.ink : t.inkFaint);
        QString text = item->text;
        QString shortcut;
        // Qt joins label and shortcut with a tab, as in "Open\tCtrl+O". The shortcut is copied out
        // before the text is cut at the tab.
        if (const auto tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
          shortcut = text.mid(tab + 1);
          text.truncate(tab);
        }
        text.remove(QLatin1Char('&'));
        const QRectF area = QRectF(item->rect).adjusted(12, 0, -12, 0);
        paintText(*painter, area, text, style,
                  {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
        if (!shortcut.isEmpty()) {
          // Uses the text scale of the menu's own style, so label and shortcut grow together.
          const QuorvelType type(t, false, style.textScale);
          paintText(*painter, area, shortcut, type.mono(10, {.colour = enabled ? t.inkTertiary : t.inkFaint}),
                    {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
        }
        return;
      }
      break;
    case CE_ProgressBarGroove:
      paintBox(*painter, QRectF(option->rect), option->rect.height() / 2.0, c.progress.linearTrack);
      return;
    case CE_ProgressBarContents:
      if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option)) {
        const double span = double(bar->maximum - bar->minimum);
        // An empty range, which a busy progress bar has, would divide by zero and counts as 0. The
        // clamp also catches a value below the minimum, as after a reset. With 0 to 200, a
        // progress of 50 fills a quarter.
        const double fraction = span > 0 ? std::clamp((bar->progress - bar->minimum) / span, 0.0, 1.0) : 0.0;
        QRectF fill(option->rect);
        fill.setWidth(fill.width() * fraction);
        paintBox(*painter, fill, option->rect.height() / 2.0, c.progress.colour);
        return;
      }
      break;
    case CE_ProgressBarLabel:
      // No percentage is drawn on the bar.
      return;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void QuorvelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      const auto& s = componentsFor(widget).scrollBar;
      const QRect slider = subControlRect(control, option, SC_ScrollBarSlider, widget);
      // With nothing to scroll, no thumb is painted and the bar stays empty.
      if (bar->maximum > bar->minimum && slider.isValid()) {
        // Only the painted thumb is inset; the slider's rectangle from subControlRect() still
        // covers the bar's full thickness.
        const QRectF thumb = QRectF(slider).adjusted(s.margin, s.margin, -s.margin, -s.margin);
        paintBox(*painter, thumb, s.radius, s.thumb);
      }
      return;
    }
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect QuorvelStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                   const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // No arrow buttons: the groove is the whole bar.
      const QRect all = bar->rect;
      const bool horizontal = bar->orientation == Qt::Horizontal;
      const int length = horizontal ? all.width() : all.height();
      const int span = bar->maximum - bar->minimum;
      const int minimum = pixelMetric(PM_ScrollBarSliderMin, option, widget);
      // The thumb's share of the bar is the page's share of the whole content. A bar of 200 with a
      // page of 100 and a span of 300 gives 200 * 100 / 400 = 50. Without a span the thumb fills
      // the bar.
      int thumb = span > 0 ? int(double(length) * bar->pageStep / double(span + bar->pageStep)) : length;
      // The lower bound is itself limited to the length, because std::clamp needs its bounds in
      // order and a bar may be shorter than the minimum thumb.
      thumb = std::clamp(thumb, std::min(minimum, length), length);
      // Uses the slider's position, which follows a drag even when the value is not updated until
      // release. In the example above, 150 of 300 lies 75 along the free 150, so the parts run 0
      // to 75, 75 to 125 and 125 to 200.
      const int position = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                   length - thumb, bar->upsideDown);
      switch (sub) {
        case SC_ScrollBarAddLine:
        case SC_ScrollBarSubLine:
          return {};
        case SC_ScrollBarGroove:
          return all;
        case SC_ScrollBarSlider:
          return horizontal ? QRect(all.left() + position, all.top(), thumb, all.height())
                            : QRect(all.left(), all.top() + position, all.width(), thumb);
        case SC_ScrollBarSubPage:
          return horizontal ? QRect(all.left(), all.top(), position, all.height())
                            : QRect(all.left(), all.top(), all.width(), position);
        case SC_ScrollBarAddPage:
          return horizontal ? QRect(all.left() + position + thumb, all.top(), length - position - thumb,
                                    all.height())
                            : QRect(all.left(), all.top() + position + thumb, all.width(),
                                    length - position - thumb);
        default:
          break;
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, sub, widget);
}

void QuorvelStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QMenu*>(widget)) {
    // Lets what lies behind the menu show through outside its rounded corners, instead of a filled
    // square.
    widget->setAttribute(Qt::WA_TranslucentBackground);
  }
  // Matched by class name, because Qt's tip label is a private class that cannot be used in a
  // cast.
  if (widget->inherits("QTipLabel")) {
    // The tip's label keeps one margin on every side (the frame width, which
    // gives the vertical padding, and one pixel); the wider horizontal
    // padding is made up with contents margins.
    const auto& tip = componentsFor(widget).toolTip;
    // With a vertical padding of 6 the metric is 5 and the margin 6; a horizontal padding of 10
    // then needs 4 more on each side. A smaller horizontal padding adds nothing.
    const int margin = 1 + pixelMetric(PM_ToolTipLabelFrameWidth, nullptr, widget);
    const int extra = std::max(0, int(tip.paddingH) - margin);
    widget->setContentsMargins(extra, 0, extra, 0);
  }
}

}  // namespace quorvel

#include "moc_quorvel_style.cpp"
