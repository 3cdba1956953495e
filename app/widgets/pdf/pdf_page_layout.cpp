/*
 * Places PDF pages in one centred column, answers which pages an area shows and steps through the
 * zoom levels. Both layout builders put the rectangles in top-to-bottom order, which the binary
 * search in pagesIn() needs, and mostVisiblePage() builds on that search. Page numbers count from
 * 1 while the rectangle list counts from 0.
 */
#include "widgets/pdf/pdf_page_layout.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

PdfPageLayout::PdfPageLayout(const QList<QSizeF>& pageSizes, double margin) {
  double widest = 0;
  for (const QSizeF& size : pageSizes) widest = std::max(widest, size.width());
  double y = margin;
  for (const QSizeF& size : pageSizes) {
    _rects.append(QRectF(margin + (widest - size.width()) / 2, y, size.width(), size.height()));
    y += size.height() + margin;
  }
  // y already holds the margin after the last page. Without pages the size stays 0 by 0 rather
  // than two bare margins.
  if (!pageSizes.isEmpty()) _size = QSizeF(widest + 2 * margin, y);
}

ReaderPdfLayout readerPdfLayout(const QList<QSizeF>& pages, const QMarginsF& insets, double viewWidth) {
  constexpr double gap = 41;
  // What follows the last page is the gap less this, before the bottom inset.
  constexpr double tail = 18;
  double widest = 1.0;
  for (const QSizeF& page : pages) widest = std::max(widest, page.width());
  const double available = std::max(1.0, viewWidth - (insets.left() + insets.right()));
  const double s = available / widest;
  QList<QRectF> rects;
  rects.reserve(pages.size());
  // Pixel lengths are divided by s because drawing at that zoom multiplies them again: at s = 2
  // the gap of 41 is 20.5 units here.
  double y = insets.top() / s;
  for (const QSizeF& page : pages) {
    rects.append(QRectF((widest - page.width()) / 2 + insets.left() / s, y, page.width(), page.height()));
    y += page.height() + gap / s;
  }
  const QSizeF size(insets.left() / s + widest + insets.right() / s, y - tail / s + insets.bottom() / s);
  return {s, PdfPageLayout(std::move(rects), size)};
}

QString pageLabel(int page, int count) {
  if (count < 1) return QStringLiteral("PAGE ") + QString::number(page);
  return QStringLiteral("PAGE %1 OF %2").arg(page).arg(count);
}

QList<int> PdfPageLayout::pagesIn(const QRectF& area) const {
  QList<int> pages;
  // The rectangles are in order down the column: find the first that reaches
  // the area, then walk while they start above its bottom.
  const auto first = std::lower_bound(_rects.begin(), _rects.end(), area.top(),
                                      [](const QRectF& rect, double top) { return rect.bottom() < top; });
  for (auto it = first; it != _rects.end() && it->top() <= area.bottom(); ++it) {
    // A page that only touches the area's edge, or lies beside it, passes the vertical tests;
    // intersects() wants real overlap.
    if (it->intersects(area)) pages.append(int(it - _rects.begin()) + 1);
  }
  return pages;
}

int PdfPageLayout::mostVisiblePage(const QRectF& area) const {
  int best = 0;
  double bestArea = -1;
  for (const int page : pagesIn(area)) {
    const QRectF shown = pageRect(page).intersected(area);
    const double size = shown.width() * shown.height();
    // Strictly greater, so a tie goes to the earlier page.
    if (size > bestArea) {
      bestArea = size;
      best = page;
    }
  }
  if (best == 0 && !_rects.isEmpty()) {
    best = area.top() >= _rects.last().bottom() ? int(_rects.size()) : 1;
  }
  return best;
}

const QList<double>& pdfZoomSteps() {
  static const QList<double> steps{0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25,
                                   1.5,  1.75, 2.0, 2.5,  3.0,  4.0, 5.0, 6.0, 8.0};
  return steps;
}

double nextZoomStep(double zoom, bool up) {
  // Relies on the steps rising. At 1.0004 going down the limit is 0.9994, so 1.0 is passed over
  // and 0.9 returned; beyond either end the end step comes back.
  const QList<double>& steps = pdfZoomSteps();
  // A zoom a hair off a step (from a fit or a pinch) still moves a whole step.
  constexpr double near = 1e-3;
  if (up) {
    for (const double step : steps) {
      if (step > zoom + near) return step;
    }
    return steps.last();
  }
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (*it < zoom - near) return *it;
  }
  return steps.first();
}

}  // namespace quorvel
