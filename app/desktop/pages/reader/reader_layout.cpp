/*
 * Turns plain values such as widths, page numbers, marks and drag points into the reader's
 * decisions, keeping no state between calls. Small rules choose texts, pages and column widths;
 * larger ones share out the title row, place the popover and scroll the thumbnail rail. For drags,
 * points in page pixels are mapped to the unrotated page by common helpers, which both the running
 * draft and the final write use, so the two agree on shape. Input that yields no answer comes back
 * as an empty optional, an empty list or an empty variant.
 */
#include "desktop/pages/reader/reader_layout.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "desktop/navigation/desktop_route.h"
#include "models/pdf/mark_shapes.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

namespace {

const QString kPdfNotLoaded =
    QStringLiteral("The PDF could not be loaded. Try again, or open the paper from the library.");

}  // namespace

ReaderFailure readerFailure(const std::optional<Paper>& paper, bool online, bool noPdf,
                            const std::optional<QString>& error) {
  if (!paper) {
    if (online)
      return {QStringLiteral("This paper could not be loaded. Return to the library and try again."), true};
    return {error.value_or(QStringLiteral("This paper is not available offline.")), false};
  }
  // Tested before the connection, because a paper without a file gains nothing from a retry even
  // when online.
  if (!paper->hasFile())
    return {QStringLiteral("This paper has no PDF to read. Its details are in the library."), false};
  if (online) return {kPdfNotLoaded, true};
  if (noPdf) {
    return {QStringLiteral(
                "This PDF isn\u2019t kept on this computer. Connect to open it, or keep it offline from "
                "the library."),
            false};
  }
  // Same text as the online case, but without a retry, since there is no connection to retry over.
  return {kPdfNotLoaded, false};
}

std::optional<AnnotationMark> linkedMark(const QList<AnnotationMark>& marks, const QString& id) {
  for (const AnnotationMark& mark : marks) {
    if (mark.id() == id || mark.clientId() == id) return mark;
  }
  return std::nullopt;
}

std::optional<qint64> readerOpeningPage(const ReaderRoute& route, const QList<AnnotationMark>& marks,
                                        const std::optional<ReaderPassage>& passage,
                                        std::optional<qint64> resumePage) {
  if (route.page) return *route.page;
  // A linked mark that is not in the list falls through to the passage instead of ending the
  // search.
  if (route.annotationId) {
    if (const auto mark = linkedMark(marks, *route.annotationId)) return mark->page();
  }
  if (route.passageId) return passage ? std::optional<qint64>(passage->page()) : std::nullopt;
  // The resume page counts only when neither a mark nor a passage was asked for. A link to a mark
  // that is not found gives none, even with a resume page of 12.
  if (!route.annotationId) return resumePage;
  return std::nullopt;
}

double readerRailWidth(double pageWidth) { return pageWidth >= 1280 ? 176 : 180; }

// Below 1280 the panel takes 30% of the page: 300 at 1000, and 180 from 600 down. At 1279 the
// share is already capped at 376, so the width does not jump at the breakpoint.
double readerPanelWidth(double pageWidth) {
  if (pageWidth >= 1280) return 376;
  return std::clamp(pageWidth * 0.3, 180.0, 376.0);
}

QString offlineBannerText(qsizetype queued) {
  return QStringLiteral(
             "Offline \u2014 %1 %2 queued on this computer. Everything you mark is saved locally and "
             "will sync.")
      .arg(queued)
      .arg(queued == 1 ? QStringLiteral("change is") : QStringLiteral("changes are"));
}

QList<FolderNode> folderChain(const QList<FolderNode>& tree, qint64 id) {
  for (const FolderNode& node : tree) {
    if (node.id() == id) return {node};
    // An empty result means the id is not under this node. Otherwise each level puts itself in
    // front as the recursion unwinds, which gives the order from the top level down.
    QList<FolderNode> below = folderChain(node.children(), id);
    if (!below.isEmpty()) {
      below.prepend(node);
      return below;
    }
  }
  return {};
}

std::optional<QString> folderPathText(const QStringList& chain) {
  if (chain.isEmpty()) return std::nullopt;
  return chain.mid(0, 6).join(QStringLiteral(" \u2044 "));
}

qint64 pageFieldTarget(const QString& text, qint64 current, qint64 count) {
  bool ok = false;
  const qint64 typed = text.trimmed().toLongLong(&ok);
  if (!ok) return current;
  // The upper bound is kept at 1 or more because std::clamp needs ordered bounds. With 12 pages
  // "0" goes to 1 and "99" to 12; text that is no number, or too large for 64 bits, has already
  // returned the current page.
  return std::clamp<qint64>(typed, 1, std::max<qint64>(count, 1));
}

QString zoomLabel(double zoom) {
  // Rounding comes before the cast, which would otherwise truncate: 1.15 * 100 is just under 115
  // in floating point and would read "114%".
  return QString::number(qint64(std::round(zoom * 100))) + QStringLiteral("%");
}

std::optional<qint64> steppedPage(qint64 page, qint64 count, int delta) {
  if (count <= 0) return std::nullopt;
  // Stepping past either end stays on that end: page 1 with a delta of -1 gives 1.
  return std::clamp<qint64>(page + delta, 1, count);
}

// Space is given up in steps, each taking only what still overflows. For 424 available, a title of
// 400, a byline of 100 and a folder of 120, the icon leaves 400 and the title is capped at 340.
// The row then needs 596, so the folder shrinks to 60 and the title to 204, which fits exactly.
// The order of the steps is the order of priority.
TitleBlockFit fitTitleBlock(double available, double titleWidth, std::optional<double> bylineWidth,
                            std::optional<double> folderWidth) {
  TitleBlockFit fit;
  const TitleBlockStyle& style = kTitleBlockStyle;
  available -= style.iconRoom;
  if (available <= 0) {
    fit.empty = true;
    return fit;
  }
  fit.title = std::min(titleWidth, 340.0);
  fit.byline = bylineWidth.has_value();
  fit.bylineWidth = bylineWidth.value_or(0);
  fit.folder = folderWidth.has_value();
  fit.folderWidth = folderWidth.value_or(0);
  // Reads the fit by reference, so every later step sees what the earlier ones already gave up.
  const auto used = [&] {
    double total = fit.title;
    if (fit.byline) total += fit.bylineWidth + style.bylineGap;
    if (fit.folder) total += fit.folderWidth + style.folderGap();
    return total;
  };
  const auto overflow = [&] { return used() - available; };
  // A folder of 60 or less is left alone, as the lower limit would otherwise widen it.
  if (fit.folder && overflow() > 0 && fit.folderWidth > 60)
    fit.folderWidth = std::max(fit.folderWidth - overflow(), 60.0);
  if (overflow() > 0 && fit.title > 160) fit.title = std::max(fit.title - overflow(), 160.0);
  // Room freed by dropping a part is not handed back. With 200 left after the icon in the example
  // above, the folder goes, the title shrinks to 120, the byline goes too, and the title stays at
  // 120.
  if (fit.folder && overflow() > 0) fit.folder = false;
  if (overflow() > 0 && fit.title > 120) fit.title = std::max(fit.title - overflow(), 120.0);
  if (fit.byline && overflow() > 0) fit.byline = false;
  if (overflow() > 0 && fit.title > 0) fit.title = std::max(fit.title - overflow(), 0.0);
  return fit;
}

// placePopover keeps 12 px free on every side, so passing this test leaves at least 288 by 104 for
// the popover.
bool popoverCanFit(const QRectF& visible) { return visible.height() >= 128 && visible.width() >= 312; }

PopoverPlacement placePopover(double anchorTop, const QRectF& visible, QSizeF popoverSize) {
  const QSizeF maxSize(std::max(0.0, visible.width() - 24), std::max(0.0, visible.height() - 24));
  const QSizeF size(std::min(popoverSize.width(), maxSize.width()),
                    std::min(popoverSize.height(), maxSize.height()));
  const double x = std::max(visible.left() + 12, visible.right() - size.width() - 12);
  const double low = visible.top() + 12;
  // Never below the top margin, so the clamp has ordered bounds even in a very short area. In an
  // area from 0 to 800, a popover 200 high anchored at 700 moves up to 588.
  const double high = std::max(low, visible.bottom() - size.height() - 12);
  return {QPointF(x, std::clamp(anchorTop, low, high)), maxSize};
}

// Takes the lowest of the mark's rectangles, its pin and its stroke points. The result stays 0
// when none of them lies on this page.
double markBottomOn(const AnnotationMark& mark, const PageFrame& frame) {
  double bottom = 0;
  for (const Box& box : markRects(mark, frame.page()))
    bottom = std::max(bottom, frame.toPixels(box).bottom());
  if (const auto point = markPinPoint(mark, frame.page()))
    bottom = std::max(bottom, frame.pointToPixels(point->x(), point->y()).y());
  for (const DrawnStroke& stroke : markStrokes(mark, frame)) {
    for (const QPointF& p : stroke.points) bottom = std::max(bottom, p.y());
  }
  return bottom;
}

double dragShare(QPointF a, QPointF b, QSizeF pageSize) {
  // A page without size counts as no movement, which dragWrite then rejects as too short for a
  // line, arrow or ellipse.
  if (pageSize.width() <= 0 || pageSize.height() <= 0) return 0;
  const double dx = (b.x() - a.x()) / pageSize.width();
  const double dy = (b.y() - a.y()) / pageSize.height();
  return std::sqrt(dx * dx + dy * dy);
}

namespace {

std::optional<QPointF> norm(QPointF p, const PageFrame& frame) {
  // The height goes before the width in this call, and in displayRectsToNorm below; both are plain
  // numbers, so a swap would go unnoticed.
  const auto point = displayPointToNorm(frame.page(), frame.rotation(), p.x(), p.y(), frame.size().height(),
                                        frame.size().width());
  if (!point) return std::nullopt;
  return QPointF(point->x, point->y);
}

// All or nothing: one point that cannot be mapped discards the whole list, so a stroke is not
// written with gaps.
std::optional<QList<QPointF>> normAll(const QList<QPointF>& points, const PageFrame& frame) {
  QList<QPointF> out;
  for (const QPointF& p : points) {
    const auto n = norm(p, frame);
    if (!n) return std::nullopt;
    out << *n;
  }
  return out;
}

// A freehand pen gives none here, and the callers handle it separately as "path".
std::optional<QString> shapeOf(ReaderTool tool, bool straight) {
  if (tool == ReaderTool::pen && straight) return QStringLiteral("line");
  if (tool == ReaderTool::arrow) return QStringLiteral("arrow");
  if (tool == ReaderTool::ellipse) return QStringLiteral("ellipse");
  return std::nullopt;
}

}  // namespace

// An empty variant means that nothing is to be written. Lines, arrows and ellipses use only the
// first and last point, while a freehand stroke keeps them all and needs at least two, whatever
// its length.
DragWrite dragWrite(ReaderTool tool, bool straight, const QList<QPointF>& points, const PageFrame& frame) {
  if (points.isEmpty()) return {};
  const QPointF start = points.first();
  const QPointF end = points.last();
  const double share = dragShare(start, end, frame.size());
  if (tool == ReaderTool::pen && !straight) {
    if (points.size() < 2) return {};
    if (auto all = normAll(points, frame)) return InkWrite{*all, QStringLiteral("path")};
    return {};
  }
  if (const auto shape = shapeOf(tool, straight)) {
    // On a page 1000 px wide, a level straight pen line needs about 3 px and an arrow or ellipse
    // about 10 px, so a mere click leaves no shape.
    const double least = tool == ReaderTool::pen ? 0.003 : 0.01;
    if (share < least) return {};
    if (auto both = normAll({start, end}, frame)) return InkWrite{*both, *shape};
    return {};
  }
  if (tool == ReaderTool::area) {
    // Normalised so that dragging up or to the left gives the same rectangle as dragging down and
    // right.
    const QRectF spanned = QRectF(start, end).normalized();
    if (frame.size().width() <= 0 || frame.size().height() <= 0) return {};
    // Both sides must exceed their limit: on a page of 1000 by 1400 px, more than 10 px wide and
    // more than 7 px high.
    if (spanned.width() / frame.size().width() <= 0.01 || spanned.height() / frame.size().height() <= 0.005)
      return {};
    const QList<PageRect> rects = displayRectsToNorm({spanned}, frame.page(), frame.rotation(),
                                                     frame.size().height(), frame.size().width());
    if (rects.isEmpty()) return {};
    return AreaWrite{rects.first().toJson()};
  }
  return {};
}

// Applies no minimum length, so a short line or arrow can show during the drag and still write
// nothing at its end. The area tool gives none.
std::optional<InkWrite> dragDraft(ReaderTool tool, bool straight, const QList<QPointF>& points,
                                  const PageFrame& frame) {
  if (points.isEmpty()) return std::nullopt;
  if (const auto shape = shapeOf(tool, straight)) {
    if (auto both = normAll({points.first(), points.last()}, frame)) return InkWrite{*both, *shape};
    return std::nullopt;
  }
  if (tool == ReaderTool::pen && points.size() >= 2) {
    if (auto all = normAll(points, frame)) return InkWrite{*all, QStringLiteral("path")};
  }
  return std::nullopt;
}

// Pages count from 1 and the list from 0. A page outside the list, or an entry that is not
// positive, gets the fallback ratio.
double railThumbAspect(const QList<double>& aspects, qint64 page) {
  if (page >= 1 && page <= aspects.size() && aspects[page - 1] > 0) return aspects[page - 1];
  return 17.0 / 22.0;
}

// Adds up the heights before the page, then scrolls just far enough to show it with an 11 px
// margin. For three items of 100 in a view of 200 at offset 0, page 3 spans 211 to 302, so the
// target is 113.
std::optional<double> railFollowTarget(const QList<double>& itemHeights, qint64 page, double offset,
                                       double view, double maximum) {
  if (page < 1 || page > itemHeights.size()) return std::nullopt;
  double top = 11;
  for (qint64 p = 1; p < page; ++p) top += itemHeights[p - 1];
  const double bottom = top + itemHeights[page - 1] - 9;
  double target = 0;
  if (top < offset) {
    target = top - 11;
  } else if (bottom > offset + view) {
    target = bottom - view + 11;
  } else {
    return std::nullopt;
  }
  // A negative maximum is treated as 0, which keeps the clamp's bounds in order.
  return std::clamp(target, 0.0, std::max(0.0, maximum));
}

}  // namespace quorvel
