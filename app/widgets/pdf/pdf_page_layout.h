#pragma once

// Where the pages of a document sit in a single column: pure arithmetic in
// document units (PDF points, scaled by the zoom), kept apart from the widget
// so it is tested without one.

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace quorvel {

class PdfPageLayout {
 public:
  PdfPageLayout() = default;
  // `margin` surrounds the column and separates its pages.
  PdfPageLayout(const QList<QSizeF>& pageSizes, double margin);
  // Rectangles placed by the caller, in page order, within `size`.
  PdfPageLayout(QList<QRectF> rects, QSizeF size) : _rects(std::move(rects)), _size(size) {}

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

// The touch readers' column: the widest page with the insets fills the view's
// width at scale s, and the gaps (41 between pages, 23 after the last) and
// the insets are divided by s, so at that zoom they measure logical pixels.
struct ReaderPdfLayout {
  double scale = 1;
  PdfPageLayout layout;
};
ReaderPdfLayout readerPdfLayout(const QList<QSizeF>& pages, const QMarginsF& insets, double viewWidth);
// "PAGE 3 OF 12"; "PAGE 3" while the count is not known.
QString pageLabel(int page, int count);

// The zoom steps the toolbar and keys move between.
const QList<double>& pdfZoomSteps();
double nextZoomStep(double zoom, bool up);

}  // namespace quorvel
