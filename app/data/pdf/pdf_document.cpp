#include "data/pdf/pdf_document.h"

#include <QHash>
#include <QVariant>

#include <poppler-qt6.h>

#include "data/store/background_task.h"
#include "models/pdf/passage_locator.h"

#include <mutex>

namespace quorvel {

namespace {

struct PopplerLane {
  std::unique_ptr<Poppler::Document> document;
  std::mutex lock;
};

std::unique_ptr<Poppler::Document> loadDocument(const QByteArray& bytes) {
  std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
  if (!document) return nullptr;
  document->setRenderHint(Poppler::Document::Antialiasing);
  document->setRenderHint(Poppler::Document::TextAntialiasing);
  document->setPaperColor(Qt::white);
  return document;
}

int rotationOf(Poppler::Page::Orientation orientation) {
  switch (orientation) {
    case Poppler::Page::Landscape:
      return 90;
    case Poppler::Page::UpsideDown:
      return 180;
    case Poppler::Page::Seascape:
      return 270;
    case Poppler::Page::Portrait:
      break;
  }
  return 0;
}

bool shouldAbort(const QVariant& closure) {
  const auto* flag = reinterpret_cast<const std::atomic_bool*>(closure.value<quintptr>());
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

QVariant closureOf(const PdfCancel& cancel) { return QVariant::fromValue(quintptr(cancel.get())); }

bool cancelled(const PdfCancel& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

int pageOf(Poppler::Document& document, const Poppler::LinkDestination& destination) {
  if (destination.pageNumber() > 0) return destination.pageNumber();
  if (destination.destinationName().isEmpty()) return 0;
  const auto named = document.linkDestination(destination.destinationName());
  return named ? named->pageNumber() : 0;
}

QList<PdfOutlineNode> outlineOf(Poppler::Document& document, const QVector<Poppler::OutlineItem>& items,
                                int pageCount) {
  QList<PdfOutlineNode> nodes;
  for (const Poppler::OutlineItem& item : items) {
    PdfOutlineNode node;
    node.title = item.name();
    if (const auto destination = item.destination()) {
      const int page = pageOf(document, *destination);
      if (page >= 1 && page <= pageCount) node.page = page;
    }
    if (item.hasChildren()) node.children = outlineOf(document, item.children(), pageCount);
    nodes.append(std::move(node));
  }
  return nodes;
}

}  // namespace

PdfOpenError::PdfOpenError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

struct PdfDocument::Lanes {
  PopplerLane main;
  // Made on the first thumbnail, from the same bytes.
  std::once_flag thumbnailOnce;
  PopplerLane thumbnail;
};

PdfDocument::PdfDocument(QByteArray bytes, std::unique_ptr<Lanes> lanes, QList<PdfPageInfo> pages)
    : _bytes(std::move(bytes)), _lanes(std::move(lanes)), _pages(std::move(pages)) {}

PdfDocument::~PdfDocument() = default;

namespace {

bool looksLikePdf(const QByteArray& bytes) {
  // Readers accept the header anywhere in the first kilobyte (some files carry
  // a few bytes of junk before it); without it the file is something else, and
  // saying so helps more than calling it damaged.
  return bytes.left(1024).contains("%PDF-");
}

}  // namespace

std::shared_ptr<PdfDocument> PdfDocument::open(QByteArray bytes) {
  if (!looksLikePdf(bytes)) {
    throw PdfOpenError(PdfOpenError::Kind::NotPdf,
                       QStringLiteral("This file is not a PDF and cannot be opened."));
  }
  auto lanes = std::make_unique<Lanes>();
  lanes->main.document = loadDocument(bytes);
  Poppler::Document* document = lanes->main.document.get();
  if (document == nullptr) {
    throw PdfOpenError(PdfOpenError::Kind::Damaged,
                       QStringLiteral("This PDF is damaged and cannot be opened."));
  }
  if (document->isLocked()) {
    throw PdfOpenError(PdfOpenError::Kind::Encrypted,
                       QStringLiteral("This PDF is protected by a password and cannot be opened."));
  }
  const int count = document->numPages();
  if (count <= 0) {
    throw PdfOpenError(PdfOpenError::Kind::Empty, QStringLiteral("This PDF has no pages that can be shown."));
  }
  QList<PdfPageInfo> pages;
  pages.reserve(count);
  for (int i = 0; i < count; ++i) {
    const std::unique_ptr<Poppler::Page> page = document->page(i);
    if (!page) {
      throw PdfOpenError(
          PdfOpenError::Kind::Damaged,
          QStringLiteral("Page %1 of this PDF is damaged; the file cannot be shown.").arg(i + 1));
    }
    // poppler gives the size as drawn: a quarter turn has already swapped it.
    pages.append(PdfPageInfo{page->pageSizeF(), rotationOf(page->orientation())});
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
  PopplerLane* chosen = &_lanes->main;
  if (lane == Lane::Thumbnail) {
    std::call_once(_lanes->thumbnailOnce, [this] { _lanes->thumbnail.document = loadDocument(_bytes); });
    if (_lanes->thumbnail.document) chosen = &_lanes->thumbnail;
  }
  const std::lock_guard hold(chosen->lock);
  if (cancelled(cancel)) return {};
  const std::unique_ptr<Poppler::Page> pdfPage = chosen->document->page(page - 1);
  if (!pdfPage) return {};
  const double dpi = 72.0 * scale;
  QImage image = pdfPage->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                                        shouldAbort, closureOf(cancel));
  if (cancelled(cancel)) return {};
  return image;
}

PdfPageText PdfDocument::pageText(int page) const {
  PdfPageText result;
  result.page = page;
  if (page < 1 || page > pageCount()) return result;
  result.pageSize = _pages[page - 1].size;
  result.rotation = _pages[page - 1].rotation;
  std::vector<std::unique_ptr<Poppler::TextBox>> words;
  {
    const std::lock_guard hold(_lanes->main.lock);
    const std::unique_ptr<Poppler::Page> pdfPage = _lanes->main.document->page(page - 1);
    if (!pdfPage) return result;
    words = pdfPage->textList();
  }
  for (const auto& word : words) {
    const QString text = word->text();
    const QRectF bounds = word->boundingBox();
    for (qsizetype i = 0; i < text.size(); ++i) {
      result.text.append(text[i]);
      // poppler gives one box per character it read; a character that came out
      // as two units (a surrogate pair) shares its box.
      QRectF box = word->charBoundingBox(int(i));
      if (box.isNull() && i > 0) box = result.boxes.last();
      result.boxes.append(box.isNull() ? bounds : box);
    }
    // The separator after a word is a box of no size at the word's end, so a
    // selection across it adds no area but keeps the text whole.
    const QRectF end(bounds.right(), bounds.top(), 0, 0);
    if (word->nextWord() == nullptr) {
      result.text.append(u'\n');
      result.boxes.append(end);
    } else if (word->hasSpaceAfter()) {
      result.text.append(u' ');
      result.boxes.append(end);
    }
  }
  return result;
}

QList<PdfOutlineNode> PdfDocument::outline() const {
  const std::lock_guard hold(_lanes->main.lock);
  return outlineOf(*_lanes->main.document, _lanes->main.document->outline(), pageCount());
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
