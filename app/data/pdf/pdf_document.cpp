#include "data/pdf/pdf_document.h"

#include <QHash>

#include "data/store/background_task.h"
#include "models/pdf/passage_locator.h"

#include <mutex>

namespace quorvel {

namespace {

struct FileLane {
  std::unique_ptr<PdfFile> file;
  std::mutex lock;
};

bool cancelled(const PdfCancel& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool looksLikePdf(const QByteArray& bytes) {
  // Readers accept the header anywhere in the first kilobyte (some files carry
  // a few bytes of junk before it); without it the file is something else, and
  // saying so helps more than calling it damaged.
  return bytes.left(1024).contains("%PDF-");
}

}  // namespace

PdfOpenError::PdfOpenError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

struct PdfDocument::Lanes {
  FileLane main;
  // Made on the first thumbnail, from the same bytes.
  std::once_flag thumbnailOnce;
  FileLane thumbnail;
};

PdfDocument::PdfDocument(QByteArray bytes, std::unique_ptr<Lanes> lanes, QList<PdfPageInfo> pages)
    : _bytes(std::move(bytes)), _lanes(std::move(lanes)), _pages(std::move(pages)) {}

PdfDocument::~PdfDocument() = default;

std::shared_ptr<PdfDocument> PdfDocument::open(QByteArray bytes) {
  if (!looksLikePdf(bytes)) {
    throw PdfOpenError(PdfOpenError::Kind::NotPdf,
                       QStringLiteral("This file is not a PDF and cannot be opened."));
  }
  auto lanes = std::make_unique<Lanes>();
  lanes->main.file = openPdfFile(bytes);
  PdfFile* document = lanes->main.file.get();
  if (document == nullptr) {
    throw PdfOpenError(PdfOpenError::Kind::Damaged,
                       QStringLiteral("This PDF is damaged and cannot be opened."));
  }
  if (document->locked()) {
    throw PdfOpenError(PdfOpenError::Kind::Encrypted,
                       QStringLiteral("This PDF is protected by a password and cannot be opened."));
  }
  const int count = document->pageCount();
  if (count <= 0) {
    throw PdfOpenError(PdfOpenError::Kind::Empty, QStringLiteral("This PDF has no pages that can be shown."));
  }
  QList<PdfPageInfo> pages;
  pages.reserve(count);
  for (int i = 0; i < count; ++i) {
    const std::optional<PdfPageInfo> page = document->pageInfo(i);
    if (!page) {
      throw PdfOpenError(
          PdfOpenError::Kind::Damaged,
          QStringLiteral("Page %1 of this PDF is damaged; the file cannot be shown.").arg(i + 1));
    }
    pages.append(*page);
  }
  return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(bytes), std::move(lanes), std::move(pages)));
}

QCoro::Task<std::shared_ptr<const PdfDocument>> openPdfDocument(QByteArray bytes) {
  auto work = [bytes]() -> std::shared_ptr<const PdfDocument> { return PdfDocument::open(bytes); };
  std::shared_ptr<const PdfDocument> document = co_await runInBackground(std::move(work));
  co_return document;
}

QImage PdfDocument::render(int page, double scale, const PdfCancel& cancel, Lane lane) const {
  if (page < 1 || page > pageCount() || !(scale > 0) || cancelled(cancel)) return {};
  FileLane* chosen = &_lanes->main;
  if (lane == Lane::Thumbnail) {
    std::call_once(_lanes->thumbnailOnce, [this] { _lanes->thumbnail.file = openPdfFile(_bytes); });
    if (_lanes->thumbnail.file) chosen = &_lanes->thumbnail;
  }
  const std::lock_guard hold(chosen->lock);
  if (cancelled(cancel)) return {};
  QImage image = chosen->file->render(page - 1, 72.0 * scale, cancel);
  if (cancelled(cancel)) return {};
  return image;
}

PdfPageText PdfDocument::pageText(int page) const {
  PdfPageText result;
  result.page = page;
  if (page < 1 || page > pageCount()) return result;
  result.pageSize = _pages[page - 1].size;
  result.rotation = _pages[page - 1].rotation;
  const std::lock_guard hold(_lanes->main.lock);
  (void)_lanes->main.file->readText(page - 1, result);
  return result;
}

QList<PdfOutlineNode> PdfDocument::outline() const {
  const std::lock_guard hold(_lanes->main.lock);
  return _lanes->main.file->outline(pageCount());
}

namespace {

constexpr int deepestOutline = 3;

void flattenInto(const QList<PdfOutlineNode>& nodes, int depth, QList<OutlineEntry>& entries) {
  for (const PdfOutlineNode& node : nodes) {
    if (node.page && *node.page > 0) entries.append(OutlineEntry{node.title.trimmed(), *node.page, depth});
    if (!node.children.isEmpty() && depth < deepestOutline) flattenInto(node.children, depth + 1, entries);
  }
}

}  // namespace

QList<OutlineEntry> flattenOutline(const QList<PdfOutlineNode>& nodes) {
  QList<OutlineEntry> entries;
  flattenInto(nodes, 0, entries);
  return entries;
}

QList<double> pageAspects(const QList<PdfPageInfo>& pages) {
  QList<double> aspects;
  for (const PdfPageInfo& page : pages) {
    aspects.append(page.size.height() > 0 ? page.size.width() / page.size.height() : 17.0 / 22.0);
  }
  return aspects;
}

PageGlyphs pageGlyphs(const PdfPageText& text, std::optional<QSizeF> size) {
  const QSizeF drawn = size.value_or(text.pageSize);
  PageGlyphs glyphs{text.page, text.text, text.boxes, text.pageSize, text.rotation};
  return glyphs.scaledTo(drawn);
}

QList<PageRect> locatePassageRects(const PdfPageText& text, const QString& passage) {
  QList<PageRect> rects;
  const PageGlyphs glyphs = pageGlyphs(text);
  for (const TextRange& range : locatePassageRanges(text.text, passage)) {
    rects.append(markForRange(glyphs, range.start, range.end).rects);
  }
  return rects;
}

std::optional<TextMark> selectionTextMark(const QList<PdfTextRange>& ranges, const PdfDocument& document) {
  QHash<qint64, PageGlyphs> glyphsByPage;
  QList<TextMark> marks;
  for (const PdfTextRange& range : ranges) {
    auto found = glyphsByPage.find(range.page);
    if (found == glyphsByPage.end())
      found = glyphsByPage.insert(range.page, pageGlyphs(document.pageText(int(range.page))));
    marks.append(markForRange(*found, range.start, range.end));
  }
  auto combined = combineTextMarks(marks);
  if (!combined || combined->text.trimmed().isEmpty()) return std::nullopt;
  return combined;
}

}  // namespace quorvel
