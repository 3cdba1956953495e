// PdfFile over poppler, and the module's entry point.

#include "data/pdf/poppler_file.h"

#include <QVariant>

#include <poppler-qt6.h>

namespace quorvel {

namespace {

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

int pageOf(Poppler::Document& document, const Poppler::LinkDestination& destination) {
  if (destination.pageNumber() > 0) return destination.pageNumber();
  if (destination.destinationName().isEmpty()) return 0;
  const auto named = document.linkDestination(destination.destinationName());
  return named ? named->pageNumber() : 0;
}

// A file's outline is read as it is nested, and a file may nest it without
// end (or loop back on itself): deeper levels and nodes past the budget are
// left out, so neither the stack nor the time a hostile file takes grows
// with it. Real outlines are a handful of levels deep.
struct OutlineBudget {
  static constexpr int maxDepth = 32;
  int nodesLeft = 20'000;
};

QList<PdfOutlineNode> outlineOf(Poppler::Document& document, const QVector<Poppler::OutlineItem>& items,
                                int pageCount, OutlineBudget& budget, int depth = 1) {
  QList<PdfOutlineNode> nodes;
  for (const Poppler::OutlineItem& item : items) {
    if (budget.nodesLeft <= 0) break;
    --budget.nodesLeft;
    PdfOutlineNode node;
    node.title = item.name();
    if (const auto destination = item.destination()) {
      const int page = pageOf(document, *destination);
      if (page >= 1 && page <= pageCount) node.page = page;
    }
    if (depth < OutlineBudget::maxDepth && item.hasChildren())
      node.children = outlineOf(document, item.children(), pageCount, budget, depth + 1);
    nodes.append(std::move(node));
  }
  return nodes;
}

class PopplerFile final : public PdfFile {
 public:
  explicit PopplerFile(std::unique_ptr<Poppler::Document> document) : _document(std::move(document)) {}

  [[nodiscard]] bool locked() const override { return _document->isLocked(); }
  [[nodiscard]] bool copyAllowed() const override { return _document->okToCopy(); }
  [[nodiscard]] int pageCount() const override { return _document->numPages(); }

  [[nodiscard]] std::optional<PdfPageInfo> pageInfo(int index) const override {
    const std::unique_ptr<Poppler::Page> page = _document->page(index);
    if (!page) return std::nullopt;
    // poppler gives the size as drawn: a quarter turn has already swapped it.
    return PdfPageInfo{page->pageSizeF(), rotationOf(page->orientation())};
  }

  [[nodiscard]] QImage render(int index, double dpi, const PdfCancel& cancel) override {
    const std::unique_ptr<Poppler::Page> page = _document->page(index);
    if (!page) return {};
    return page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr,
                               shouldAbort, closureOf(cancel));
  }

  bool readText(int index, PdfPageText& result) override {
    std::vector<std::unique_ptr<Poppler::TextBox>> words;
    {
      const std::unique_ptr<Poppler::Page> page = _document->page(index);
      if (!page) return false;
      words = page->textList();
    }
    for (const auto& word : words) {
      const QString text = word->text();
      const QRectF bounds = word->boundingBox();
      for (qsizetype i = 0; i < text.size(); ++i) {
        result.text.append(text[i]);
        // poppler gives one box per character it read; a character that came
        // out as two units (a surrogate pair) shares its box.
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
    return true;
  }

  [[nodiscard]] QList<PdfOutlineNode> outline(int pageCount) override {
    OutlineBudget budget;
    return outlineOf(*_document, _document->outline(), pageCount, budget);
  }

 private:
  std::unique_ptr<Poppler::Document> _document;
};

}  // namespace

std::unique_ptr<PdfFile> openPopplerFile(const QByteArray& bytes) {
  std::unique_ptr<Poppler::Document> document = loadDocument(bytes);
  if (!document) return nullptr;
  return std::make_unique<PopplerFile>(std::move(document));
}

}  // namespace quorvel
