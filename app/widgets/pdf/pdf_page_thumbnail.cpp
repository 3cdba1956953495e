/*
 * Renders one PDF page in the background on each resize and paints the latest picture, stretched
 * to fit until a new one arrives. draw() cancels the render before it through _cancel and counts
 * up _generation, so a late result is dropped.
 */
#include "widgets/pdf/pdf_page_thumbnail.h"

#include <QPainter>

#include <algorithm>

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/background_task.h"

namespace quorvel {

PdfPageThumbnail::PdfPageThumbnail(std::shared_ptr<const PdfDocument> document, int page, QWidget* parent)
    : QWidget(parent), _document(std::move(document)), _page(page) {}

PdfPageThumbnail::~PdfPageThumbnail() {
  // The job holds its own references, so it can outlive the widget; the flag asks it to stop.
  if (_cancel) _cancel->store(true);
}

double PdfPageThumbnail::scaleFor(QSizeF box) const {
  const QSizeF page = _document ? _document->pages().value(_page - 1).size : QSizeF();
  if (page.isEmpty() || box.isEmpty()) return 0;
  // The fit is in device pixels: a 600 by 800 page in a 300 by 400 box at ratio 2 gives 1.0, cut
  // to 48 / 72 = 0.67.
  const double fit = std::min(box.width() / page.width(), box.height() / page.height()) * devicePixelRatioF();
  return std::min(fit, maximumDpi / 72.0);
}

void PdfPageThumbnail::resizeEvent(QResizeEvent*) { startDetached(draw()); }

QCoro::Task<> PdfPageThumbnail::draw() {
  ++_generation;
  const OwnerGuard guard(this, _generation);
  if (_cancel) _cancel->store(true);
  const double scale = scaleFor(size());
  if (!(scale > 0)) co_return;
  // A new flag for each render: setting the old one back to false would revive the cancelled job.
  _cancel = std::make_shared<std::atomic_bool>(false);
  std::shared_ptr<const PdfDocument> document = _document;
  const int page = _page;
  const PdfCancel cancel = _cancel;
  auto work = [document, page, scale, cancel] {
    return document->render(page, scale, cancel, PdfDocument::Lane::Thumbnail);
  };
  QImage image = co_await runInBackground(std::move(work));
  // The widget may be gone after the wait, so the guard is tested before any member is touched.
  if (!guard || image.isNull()) co_return;
  _image = std::move(image);
  update();
  emit drawn();
}

void PdfPageThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QSizeF page = _document ? _document->pages().value(_page - 1).size : QSizeF();
  if (page.isEmpty()) return;
  QSizeF shown = page.scaled(size(), Qt::KeepAspectRatio);
  const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
  if (_image.isNull()) {
    painter.fillRect(target, Qt::white);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, _image);
}

}  // namespace quorvel

#include "moc_pdf_page_thumbnail.cpp"
