#include "widgets/markdown_blocks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "widgets/markdown_view.h"

namespace quorvel {

QRectF markdownBulletRect(const QTextBlock& block) {
  if (!block.isValid()) return {};
  const auto kind = MarkdownBullet(block.blockFormat().intProperty(kMarkdownBulletProperty));
  if (kind == MarkdownBullet::none) return {};
  const QTextLayout* layout = block.layout();
  if (layout == nullptr || layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineAt(0);
  const QFontMetricsF metrics(block.charFormat().font());
  const double xHeight = metrics.xHeight();
  const double diameter = std::max(4.0, std::round(xHeight * 0.6));
  const QPointF origin = layout->position();
  const double textStart = origin.x() + line.naturalTextRect().left();
  const double baseline = origin.y() + line.y() + line.ascent();
  const double centre = baseline - xHeight / 2;
  return {textStart - kMarkdownBulletGap - diameter, centre - diameter / 2, diameter, diameter};
}

// --- MarkdownItem --------------------------------------------------------------------------------

MarkdownItem::MarkdownItem(Kind kind) : kind(kind) {}
MarkdownItem::MarkdownItem(Kind kind, std::unique_ptr<QTextDocument> document)
    : kind(kind), document(std::move(document)) {}
MarkdownItem::MarkdownItem(MarkdownItem&&) noexcept = default;
MarkdownItem& MarkdownItem::operator=(MarkdownItem&&) noexcept = default;
MarkdownItem::~MarkdownItem() = default;

int MarkdownItem::textWidthFor(int width) const {
  if (kind == Kind::code) width -= kMarkdownCodePadding.left() + kMarkdownCodePadding.right();
  return std::max(1, width);
}

QPoint MarkdownItem::textOffset() const {
  return kind == Kind::code ? QPoint(kMarkdownCodePadding.left(), kMarkdownCodePadding.top()) : QPoint();
}

void MarkdownItem::layOutText(int width) const {
  if (!document) return;
  const int textWidth = textWidthFor(width);
  if (document->textWidth() != textWidth) document->setTextWidth(textWidth);
}

int MarkdownItem::paddingHeight() const {
  return kind == Kind::code ? kMarkdownCodePadding.top() + kMarkdownCodePadding.bottom() : 0;
}

bool MarkdownItem::knowsHeightFor(int width) const {
  if (!document) return true;
  return std::any_of(_heights.begin(), _heights.end(),
                     [width](const auto& known) { return known.first == width; });
}

void MarkdownItem::measure() const {
  _measured = true;
  _measures.clear();
  if (!document) return;
  _measures.reserve(size_t(document->blockCount()));
  const double indentWidth = document->indentWidth();
  // A character's width and a line's height in each font, from a line of
  // ordinary prose (a font's own average width runs wider than text does);
  // measured once for every record, as a note holds thousands.
  thread_local QHash<QString, std::pair<double, double>> fonts;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    const QFont font = block.charFormat().font();
    auto known = fonts.constFind(font.key());
    if (known == fonts.cend()) {
      static const QString prose =
          QStringLiteral("The quick brown fox jumps over the lazy dog, 0123 and more.");
      const QFontMetricsF metrics(font);
      known = fonts.insert(font.key(), {metrics.horizontalAdvance(prose) / prose.size(), metrics.height()});
    }
    const auto [character, height] = *known;
    double line = height;
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight) line *= format.lineHeight() / 100;
    _measures.push_back({float(std::max(0, block.length() - 1) * character), float(line),
                         float(format.topMargin() + format.bottomMargin()),
                         float(format.indent() * indentWidth + format.leftMargin() + format.rightMargin() +
                               format.textIndent())});
  }
}

int MarkdownItem::estimatedHeightFor(int width) const {
  if (!document || knowsHeightFor(width)) return heightFor(width);
  if (!_measured) measure();
  const double textWidth = textWidthFor(width);
  double height = 0;
  for (const BlockMeasure& block : _measures) {
    const double room = std::max(1.0, textWidth - block.indent);
    const double lines = std::max(1.0, std::ceil(block.advance / room));
    height += lines * block.lineHeight + block.extra;
  }
  return int(std::ceil(height)) + paddingHeight();
}

double MarkdownItem::estimatedIdealWidth() const {
  if (!document) return 0;
  if (!_measured) measure();
  double widest = 0;
  for (const BlockMeasure& block : _measures) widest = std::max(widest, double(block.advance + block.indent));
  if (document->textWidth() > 0) widest = std::min(widest, document->textWidth());
  return widest;
}

int MarkdownItem::heightFor(int width) const {
  switch (kind) {
    case Kind::image:
      return image ? std::max(0, image->heightForWidth(width)) : 0;
    case Kind::quoteStart:
    case Kind::quoteEnd:
      return 0;
    case Kind::text:
    case Kind::code:
      break;
  }
  if (!document) return 0;
  for (const auto& [known, height] : _heights)
    if (known == width) return height;
  layOutText(width);
  const int height = int(std::ceil(document->size().height())) + paddingHeight();
  _heights[1] = _heights[0];
  _heights[0] = {width, height};
  return height;
}

// --- Layout --------------------------------------------------------------------------------------

MarkdownLayout layOutMarkdown(const std::vector<MarkdownItem>& items, int width, bool estimate) {
  // One open column: its inner left and right, where its next record goes,
  // whether it holds one yet, and the quote whose box it is.
  struct Column {
    int left;
    int right;
    int y;
    bool used;
    qsizetype quote;
  };
  MarkdownLayout layout;
  layout.width = width;
  layout.boxes.resize(items.size());
  std::vector<Column> columns{{0, std::max(1, width), 0, false, -1}};
  const auto closeQuote = [&] {
    const Column inner = columns.back();
    columns.pop_back();
    QRect& box = layout.boxes[size_t(inner.quote)];
    box.setBottom(inner.y + kMarkdownQuotePadding.bottom() - 1);
    columns.back().y = box.bottom() + 1;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    Column& column = columns.back();
    const MarkdownItem& item = items[i];
    if (item.kind == MarkdownItem::Kind::quoteEnd) {
      if (columns.size() > 1) closeQuote();
      continue;
    }
    const int top = column.y + (column.used ? kMarkdownSpacing : 0);
    column.used = true;
    const int outer = std::max(1, column.right - column.left);
    if (item.kind == MarkdownItem::Kind::quoteStart) {
      layout.boxes[i] = QRect(column.left, top, outer, 0);
      const int left = column.left + kMarkdownQuotePadding.left();
      const int right = std::max(left + 1, column.right - kMarkdownQuotePadding.right());
      columns.push_back({left, right, top + kMarkdownQuotePadding.top(), false, qsizetype(i)});
      continue;
    }
    int height = 0;
    if (estimate && !item.knowsHeightFor(outer)) {
      height = item.estimatedHeightFor(outer);
      ++layout.estimated;
    } else {
      height = item.heightFor(outer);
    }
    layout.boxes[i] = QRect(column.left, top, outer, height);
    column.y = top + height;
  }
  while (columns.size() > 1) closeQuote();
  layout.height = columns.back().y;
  return layout;
}

}  // namespace quorvel
