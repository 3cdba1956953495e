/*
 * Gathers all that a mark shows on a page into one rectangle, and works out where to centre the
 * view to reveal it. markBounds answers in frame pixels while revealCentre takes document units,
 * so convert between them where the two differ.
 */
#include "models/pdf/mark_reveal.h"

#include <algorithm>

namespace quorvel {

namespace {

// How far below the view's top the revealed mark's top sits, in logical pixels.
constexpr double revealOffset = 120;

}  // namespace

std::optional<QRectF> markBounds(const AnnotationMark& mark, const PageFrame& frame) {
  std::optional<QRectF> bounds;
  const auto take = [&bounds](const QRectF& rect) { bounds = bounds ? bounds->united(rect) : rect; };
  for (const Box& box : markRects(mark, frame.page())) take(frame.toPixels(box));
  for (const DrawnStroke& stroke : markStrokes(mark, frame)) {
    const double side = std::max(1.0, stroke.width * 1.2 * frame.size().width() / 720);
    for (const QPointF& point : stroke.points)
      take(QRectF(point - QPointF(side / 2, side / 2), QSizeF(side, side)));
  }
  for (const NotePin& pin : notePins({mark}, frame)) take(pin.rect());
  return bounds;
}

QPointF revealCentre(const QRectF& page, const QRectF& bounds, const QRectF& visible, double zoom) {
  const double half = visible.width() / 2;
  // A page narrower than the view is centred; testing this first also keeps std::clamp's lower
  // bound from passing its upper one.
  const double x =
      page.left() + half > page.right() - half
          ? page.center().x()
          : std::clamp(page.left() + bounds.center().x(), page.left() + half, page.right() - half);
  // With page top 1000, mark top 300 and a view 600 high at zoom 1, y is 1000 + 300 + 300 - 120 =
  // 1480. Unlike x, y is not held to the page.
  const double y = page.top() + bounds.top() + visible.height() / 2 - revealOffset / zoom;
  return QPointF(x, y);
}

QRectF visiblePageBounds(const QRectF& pageRect, QSizeF viewSize) {
  const double left = std::max(pageRect.left(), 0.0);
  const double top = std::max(pageRect.top(), 0.0);
  const double right = std::min(pageRect.right(), viewSize.width());
  const double bottom = std::min(pageRect.bottom(), viewSize.height());
  return QRectF(left - pageRect.left(), top - pageRect.top(), right - left, bottom - top);
}

}  // namespace quorvel
