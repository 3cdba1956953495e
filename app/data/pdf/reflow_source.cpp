/*
 * Serves an open PDF page by page for reflowed reading, with pages counted from 1 while the
 * document's page list counts from 0. Opening awaits the document and wraps it; text and images
 * are then made in the background, while count, size and turn are answered directly. All of them
 * start from one shared pointer, and closing empties it, after which each gives its empty value.
 */
#include "data/pdf/reflow_source.h"

#include <algorithm>

#include "data/pdf/pdf_document.h"
#include "data/store/background_task.h"

namespace quorvel {

namespace {

class PdfReflowDocument final : public ReflowDocument {
 public:
  explicit PdfReflowDocument(std::shared_ptr<const PdfDocument> document) : _document(std::move(document)) {}

  int pageCount() const override { return _document ? _document->pageCount() : 0; }

  QCoro::Task<std::optional<PageGlyphs>> glyphs(int page) const override {
    // The work holds this copy, not the member, so a close() during the wait leaves the running
    // read its document.
    std::shared_ptr<const PdfDocument> document = _document;
    if (!document || page < 1 || page > document->pageCount()) co_return std::nullopt;
    auto work = [document, page]() -> std::optional<PageGlyphs> {
      try {
        PageGlyphs glyphs = pageGlyphs(document->pageText(page));
        if (glyphs.text.trimmed().isEmpty()) return std::nullopt;
        return glyphs;
      } catch (...) {
        // A page whose text cannot be read is shown as its image.
        return std::nullopt;
      }
    };
    co_return co_await runInBackground(std::move(work));
  }

  QSizeF pageSize(int page) const override {
    return _document ? _document->pages().value(page - 1).size : QSizeF();
  }

  int pageRotation(int page) const override {
    return _document ? _document->pages().value(page - 1).rotation : 0;
  }

  QCoro::Task<QImage> pageImage(int page, int width) const override {
    std::shared_ptr<const PdfDocument> document = _document;
    if (!document || page < 1 || page > document->pageCount()) co_return QImage();
    const double scale = reflowImageScale(document->pages().value(page - 1).size.width(), width);
    auto work = [document, page, scale] { return document->render(page, scale); };
    co_return co_await runInBackground(std::move(work));
  }

  void close() override { _document.reset(); }
  bool closed() const override { return _document == nullptr; }

 private:
  std::shared_ptr<const PdfDocument> _document;
};

}  // namespace

double reflowImageScale(double pageWidthPoints, int width) {
  // Written as a negation so that a NaN page width falls back to 1 too, along with zero and
  // negative ones.
  if (!(pageWidthPoints > 0) || width <= 0) return 1.0;
  // A page 612 points wide gets 0.5 for 306 pixels; for 5000 it would need 8.17 and is held to 300
  // / 72, about 4.17.
  return std::min(double(width) / pageWidthPoints, ReflowSource::maxDpi / 72.0);
}

QCoro::Task<std::shared_ptr<ReflowDocument>> ReflowSource::open(QByteArray bytes) {
  std::shared_ptr<const PdfDocument> document = co_await openPdfDocument(std::move(bytes));
  co_return over(std::move(document));
}

std::shared_ptr<ReflowDocument> ReflowSource::over(std::shared_ptr<const PdfDocument> document) {
  return std::make_shared<PdfReflowDocument>(std::move(document));
}

}  // namespace quorvel
