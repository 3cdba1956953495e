#pragma once

// Where the pages of a document sit in a single column: pure arithmetic in
// document units (PDF points, scaled by the zoom), kept apart from the widget
// so it is tested without one.

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace quorvel {

class PdfPageLayout {
 public:
  PdfPageLayout() = default;
  // `margin` surrounds the column and separates its pages.
  PdfPageLayout(const QList<QSizeF>& pageSizes, double margin);

  [[nodiscard]] qsizetype pageCount() const { return _rects.size(); }
  // Page from 1; in document units, pages centred in the column.
  [[nodiscard]] QRectF pageRect(int page) const { return _rects.value(page - 1); }
  [[nodiscard]] const QList<QRectF>& pageRects() const { return _rects; }
  [[nodiscard]] QSizeF size() const { return _size; }
  // Pages meeting a rectangle in document units, in page order.
  [[nodiscard]] QList<int> pagesIn(const QRectF& area) const;
  // The page whose rectangle holds the most of the area; 0 without pages.
  [[nodiscard]] int mostVisiblePage(const QRectF& area) const;

 private:
  QList<QRectF> _rects;
  QSizeF _size{0, 0};
};

// The zoom steps the toolbar and keys move between.
const QList<double>& pdfZoomSteps();
double nextZoomStep(double zoom, bool up);

}  // namespace quorvel
