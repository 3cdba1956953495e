/*
 * Paints one link of a candidate as a single pressable row and runs the given callback when it is
 * pressed. The row has no child widgets: icon, title, verb and arrow are drawn at fixed positions
 * from the shared style, and just the text width and the arrow follow the row's width. Mouse,
 * keyboard and accessibility presses all end in runAction with the same callback, so they cannot
 * drift apart.
 */
#include "desktop/pages/discover/discover_library_link_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "design/icons.h"
#include "design/paint.h"
#include "desktop/pages/discover/discover_chips.h"
#include "desktop/pages/discover/discover_detail_style.h"

namespace quorvel {

DiscoverLibraryLinkRow::DiscoverLibraryLinkRow(const DiscoverLinkRow& link, std::function<void()> onTap,
                                               QWidget* parent)
    : KitWidget(parent), _link(link), _onTap(std::move(onTap)) {
  setFixedHeight(kDiscoverDetailParts.linkHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The painted text is invisible to a screen reader, so the name repeats both parts, the verb
  // first and then the title.
  setAccessibleName(discoverLinkVerb(link) + QStringLiteral(": ") + link.title());
}

void DiscoverLibraryLinkRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  // Keyboard focus lights the row as hovering does; in the border below, the focus ring wins when
  // both apply.
  const bool hot = isHovered() || focusShown();
  const DiscoverDetailPartsStyle& s = kDiscoverDetailParts;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, hot ? t.surface : t.canvas,
           focusShown() ? t.focusRing
           : hot        ? t.inkFaint
                        : t.fillStrong);
  const Icon icon = _link.kind() == u"co_cited" ? icons::gitCompare : icons::link;
  paintIcon(painter, QRectF(s.linkIconLeft, s.linkIconTop, s.linkIcon, s.linkIcon), icon, s.linkIcon,
            t.inkTertiary);
  // What remains between the left icon and the right arrow. Neither line wraps, as the row's
  // height is fixed.
  const double textWidth = width() - (s.linkTextLeft + s.linkTextRight);
  paintText(painter, QRectF(s.linkTextLeft, s.linkTitleTop, textWidth, s.linkTitleHeight), _link.title(),
            ty.sans(s.textSize, {.weight = s.mediumWeight}), {.wrap = false});
  paintText(painter, QRectF(s.linkTextLeft, s.linkVerbTop, textWidth, s.linkVerbHeight),
            discoverLinkVerb(_link).toUpper(), ty.mono(s.microSize), {.wrap = false});
  paintIcon(painter, QRectF(width() - s.linkArrowRight, s.linkIconTop, s.linkIcon, s.linkIcon),
            icons::arrowRight, s.linkIcon, t.inkTertiary);
}

void DiscoverLibraryLinkRow::mouseReleaseEvent(QMouseEvent* event) {
  // The row acts on release and just inside its bounds, so a press can be called off by dragging
  // away before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) runAction(_onTap);
}

void DiscoverLibraryLinkRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    runAction(_onTap);
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_discover_library_link_row.cpp"
