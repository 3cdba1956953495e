/*
 * Turns Markdown records into text documents, heights and boxes. An item holds either a finished
 * document or the steps that write one, and replays the steps when the document is first asked
 * for. Exact heights come from laying that document out and are cached for two widths; estimates
 * come from per-block measures that do not depend on the width. layOutMarkdown walks the items in
 * reading order, asks for one kind of height or the other, and stacks the boxes through a stack of
 * open quote columns. The caches are filled from const methods, so even const calls on one item
 * must not run at the same time.
 */
#include "widgets/markdown_blocks.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "widgets/markdown_view.h"

namespace quorvel {

QRectF markdownBulletRect(const QTextBlock& block) {
  if (!block.isValid()) return {};
  // A missing property reads as 0, which is why `none` has to keep that value.
  const auto kind = MarkdownBullet(block.blockFormat().intProperty(kMarkdownBulletProperty));
  if (kind == MarkdownBullet::none) return {};
  const QTextLayout* layout = block.layout();
  // A block that has not been laid out has no lines, and lineAt(0) would have no position to give.
  if (layout == nullptr || layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineAt(0);
  const QFontMetricsF metrics(block.charFormat().font());
  const double xHeight = metrics.xHeight();
  // An x-height of 8 gives round(4.8) = 5 pixels; an x-height of 5 gives 3, which is raised to 4.
  const double diameter = std::max(4.0, std::round(xHeight * 0.6));
  // Line coordinates are relative to the block's layout, so its position is added to reach
  // document coordinates.
  const QPointF origin = layout->position();
  const double textStart = origin.x() + line.naturalTextRect().left();
  const double baseline = origin.y() + line.y() + line.ascent();
  // With the baseline at 20 and an x-height of 8 the centre is at 16, and a dot of 5 starts at
  // 13.5.
  const double centre = baseline - xHeight / 2;
  return {textStart - kMarkdownBulletGap - diameter, centre - diameter / 2, diameter, diameter};
}

// --- MarkdownTextSteps ---------------------------------------------------------------------------

std::unique_ptr<QTextDocument> MarkdownTextSteps::startDocument() const {
  auto document = std::make_unique<QTextDocument>();
  document->setUndoRedoEnabled(false);
  // A QTextDocument has a margin of 4 pixels by default, which would add to the measured heights
  // and push the text away from textOffset().
  document->setDocumentMargin(0);
  document->setDefaultFont(defaultFont);
  if (indentWidth > 0) document->setIndentWidth(indentWidth);
  return document;
}

void MarkdownTextSteps::play(QTextCursor& cursor) const {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Kind::setBlock:
        cursor.setBlockFormat(step.block);
        cursor.setBlockCharFormat(step.chars);
        // Nothing is selected, so this sets the format the cursor carries on with and changes no
        // text already written.
        cursor.setCharFormat(step.chars);
        break;
      case Step::Kind::setItemBlock:
        cursor.setBlockFormat(step.block);
        cursor.setBlockCharFormat(step.chars);
        break;
      case Step::Kind::insertBlock:
        cursor.insertBlock(step.block, step.chars);
        break;
      case Step::Kind::text:
        cursor.insertText(step.text, step.chars);
        break;
    }
  }
}

void MarkdownTextSteps::finish(QTextCursor& cursor) const {
  if (run) finishRun(cursor);
}

// Closes the edit block that the caller opened on this same cursor, so it must be called once for
// one beginEditBlock(). The cursor goes to the end first, which makes the margin change reach the
// last block wherever writing stopped.
void MarkdownTextSteps::finishRun(QTextCursor& cursor) {
  cursor.movePosition(QTextCursor::End);
  // setBlockFormat() replaces the whole format, so the current one is copied and a single margin
  // changed; the indent and line height stay.
  QTextBlockFormat last = cursor.blockFormat();
  last.setBottomMargin(0);
  cursor.setBlockFormat(last);
  cursor.endEditBlock();
}

std::unique_ptr<QTextDocument> MarkdownTextSteps::write() const {
  std::unique_ptr<QTextDocument> document = startDocument();
  QTextCursor cursor(document.get());
  // Outside an edit block every insertion lays its paragraph out again.
  if (run) cursor.beginEditBlock();
  play(cursor);
  finish(cursor);
  return document;
}

// --- MarkdownItem --------------------------------------------------------------------------------

MarkdownItem::MarkdownItem(Kind kind) : kind(kind) {}
MarkdownItem::MarkdownItem(Kind kind, std::unique_ptr<QTextDocument> document)
    : kind(kind), _document(std::move(document)) {}
MarkdownItem::MarkdownItem(Kind kind, MarkdownTextSteps steps)
    : kind(kind), _steps(std::make_unique<const MarkdownTextSteps>(std::move(steps))) {}
// The special members are defined here because the header only forward-declares QTextDocument, and
// unique_ptr needs the complete type to delete one.
MarkdownItem::MarkdownItem(MarkdownItem&&) noexcept = default;
MarkdownItem& MarkdownItem::operator=(MarkdownItem&&) noexcept = default;
MarkdownItem::~MarkdownItem() = default;

QTextDocument* MarkdownItem::document() const {
  // Writing is put off to this point. Items with neither a document nor steps, such as images and
  // quote marks, return null.
  if (!_document && _steps) _document = _steps->write();
  return _document.get();
}

void MarkdownItem::releaseDocument() const {
  // Without steps the text could not be written again, so such a document stays.
  if (_steps) _document.reset();
}

qsizetype MarkdownItem::textLength() const {
  if (_document) return _document->characterCount();
  // characterCount() includes the final paragraph separator, hence the one added: "abc" counts as
  // 4 either way.
  return _steps ? _steps->length + 1 : 0;
}

int MarkdownItem::textWidthFor(int width) const {
  // A code box of 300 leaves 300 - 12 - 12 = 276 for its text.
  if (kind == Kind::code) width -= kMarkdownCodePadding.left() + kMarkdownCodePadding.right();
  // QTextDocument takes a width of -1 as no limit, so a very narrow box must not let the
  // subtraction go below 1.
  return std::max(1, width);
}

QPoint MarkdownItem::textOffset() const {
  return kind == Kind::code ? QPoint(kMarkdownCodePadding.left(), kMarkdownCodePadding.top()) : QPoint();
}

void MarkdownItem::layOutText(int width) const {
  QTextDocument* text = document();
  if (!text) return;
  const int textWidth = textWidthFor(width);
  if (text->textWidth() != textWidth) text->setTextWidth(textWidth);
}

int MarkdownItem::paddingHeight() const {
  return kind == Kind::code ? kMarkdownCodePadding.top() + kMarkdownCodePadding.bottom() : 0;
}

bool MarkdownItem::knowsHeightFor(int width) const {
  // Records without text have no document to lay out, so they count as known.
  if (!hasText()) return true;
  // Unused slots hold the width -1, so callers must ask with a real width; layOutMarkdown passes
  // at least 1.
  return std::any_of(_heights.begin(), _heights.end(),
                     [width](const auto& known) { return known.first == width; });
}

namespace {

// A character's width and a line's height in a font, from a line of
// ordinary prose (a font's own average width runs wider than text does);
// measured once for every record, as a note holds thousands. Blocks in a row
// mostly share their characters' format, so the last one is kept at hand.
class FontMeasures {
 public:
  // `base`, the document's default font, fills in what the format leaves
  // unset, as a document does with the formats it holds.
  explicit FontMeasures(std::optional<QFont> base = std::nullopt) : _base(std::move(base)) {}

  std::pair<double, double> of(const QTextCharFormat& chars) {
    // Without the flag, a first format equal to a default-constructed one would match `_last` and
    // return a measure that was never taken.
    if (_hasLast && chars == _last) return _lastMeasure;
    const QFont font = _base ? chars.font().resolve(*_base) : chars.font();
    // Keyed by the font and kept for the life of the thread, so separate FontMeasures objects
    // share what was measured.
    thread_local QHash<QString, std::pair<double, double>> fonts;
    auto known = fonts.constFind(font.key());
    if (known == fonts.cend()) {
      static const QString prose =
          QStringLiteral("The quick brown fox jumps over the lazy dog, 0123 and more.");
      const QFontMetricsF metrics(font);
      // The sample has 59 characters: if it is 413 pixels wide, a character counts as 7.
      known = fonts.insert(font.key(), {metrics.horizontalAdvance(prose) / prose.size(), metrics.height()});
    }
    _last = chars;
    _hasLast = true;
    _lastMeasure = *known;
    return _lastMeasure;
  }

 private:
  std::optional<QFont> _base;
  QTextCharFormat _last;
  bool _hasLast = false;
  std::pair<double, double> _lastMeasure;
};

}  // namespace

// Fills one measure per text block, from the document if it is written and otherwise from the
// steps. The measures hold no width, so they serve every later estimate and stay valid after
// releaseDocument().
void MarkdownItem::measure() const {
  _measured = true;
  _measures.clear();
  if (!_document) {
    measureSteps();
    return;
  }
  _measures.reserve(size_t(_document->blockCount()));
  const double indentWidth = _document->indentWidth();
  FontMeasures fonts;
  for (QTextBlock block = _document->begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    const auto [character, height] = fonts.of(block.charFormat());
    double line = height;
    // A proportional line height is a percentage: 150 turns a 20 pixel line into 30.
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight) line *= format.lineHeight() / 100;
    // QTextBlock::length() counts the block's separator, which takes no width, so one is
    // subtracted.
    _measures.push_back({float(std::max(0, block.length() - 1) * character), float(line),
                         float(format.topMargin() + format.bottomMargin()),
                         float(format.indent() * indentWidth + format.leftMargin() + format.rightMargin() +
                               format.textIndent())});
  }
}

// The same measures read from the steps, block by block as the document
// would hold them, without writing it.
void MarkdownItem::measureSteps() const {
  if (!_steps) return;
  struct Block {
    QTextBlockFormat format;
    QTextCharFormat chars;
    qsizetype length = 0;
  };
  // A new document already holds one empty block, and the first setBlock step formats that one.
  std::vector<Block> blocks(1);
  for (const MarkdownTextSteps::Step& step : _steps->steps) {
    switch (step.kind) {
      case MarkdownTextSteps::Step::Kind::setBlock:
      case MarkdownTextSteps::Step::Kind::setItemBlock:
        blocks.back().format = step.block;
        blocks.back().chars = step.chars;
        break;
      case MarkdownTextSteps::Step::Kind::insertBlock:
        blocks.push_back({step.block, step.chars, 0});
        break;
      case MarkdownTextSteps::Step::Kind::text: {
        // Line and paragraph breaks in inserted text start blocks (a
        // carriage return and line feed together start one). Each kind of
        // break is looked for with the string's own search, not character
        // by character: most runs hold none, and a long note's text is
        // read here whole.
        const QStringView text(step.text);
        static constexpr std::array<char16_t, 3> kBreaks{u'\n', u'\r', QChar::ParagraphSeparator};
        // For each kind of break, its next position at or after `from`, or -1. In "a\r\nbc" the
        // first break is at 1; the block gets 1 character, the line feed at 2 is skipped, its
        // stale position is searched again from 3, and the 2 characters left go to the new block.
        std::array<qsizetype, 3> next{};
        for (size_t k = 0; k < kBreaks.size(); ++k) next[k] = text.indexOf(QChar(kBreaks[k]));
        qsizetype from = 0;
        for (;;) {
          qsizetype at = -1;
          for (const qsizetype found : next)
            if (found >= 0 && (at < 0 || found < at)) at = found;
          if (at < 0) break;
          blocks.back().length += at - from;
          from = at + 1;
          if (text[at] == u'\r' && from < text.size() && text[from] == u'\n') ++from;
          for (size_t k = 0; k < kBreaks.size(); ++k)
            if (next[k] >= 0 && next[k] < from) next[k] = text.indexOf(QChar(kBreaks[k]), from);
          // A block started by a break inside the text takes over the block format of the one
          // before it.
          const QTextBlockFormat format = blocks.back().format;
          blocks.push_back({format, step.chars, 0});
        }
        blocks.back().length += text.size() - from;
        break;
      }
    }
  }
  // Mirrors finishRun(), so that the estimate drops the same margin as the written document.
  if (_steps->run) blocks.back().format.setBottomMargin(0);
  // A document's own indent width is 40 pixels.
  const double indentWidth = _steps->indentWidth > 0 ? _steps->indentWidth : 40;
  _measures.reserve(blocks.size());
  // These formats have not been through a document, so the default font has to be supplied for
  // what they leave unset.
  FontMeasures fonts(_steps->defaultFont);
  for (const Block& block : blocks) {
    const QTextBlockFormat& format = block.format;
    const auto [character, height] = fonts.of(block.chars);
    double line = height;
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight) line *= format.lineHeight() / 100;
    _measures.push_back({float(double(block.length) * character), float(line),
                         float(format.topMargin() + format.bottomMargin()),
                         float(format.indent() * indentWidth + format.leftMargin() + format.rightMargin() +
                               format.textIndent())});
  }
}

// A known height is returned exactly; otherwise the lines are counted from the measures. A block
// 1000 wide with indent 24 in a text width of 300 has room for 276, so it takes 4 lines; at 20
// each plus margins of 8 that makes 88. An empty block still counts as one line.
int MarkdownItem::estimatedHeightFor(int width) const {
  if (!hasText() || knowsHeightFor(width)) return heightFor(width);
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
  if (!hasText()) return 0;
  if (!_measured) measure();
  double widest = 0;
  for (const BlockMeasure& block : _measures) widest = std::max(widest, double(block.advance + block.indent));
  // The text width is -1 until one is set, and then puts no cap on the result.
  if (_document && _document->textWidth() > 0) widest = std::min(widest, _document->textWidth());
  return widest;
}

int MarkdownItem::heightFor(int width) const {
  switch (kind) {
    case Kind::image:
      // The pointer turns null when the image widget is destroyed, and heightForWidth() can be -1;
      // both count as no height.
      return image ? std::max(0, image->heightForWidth(width)) : 0;
    case Kind::quoteStart:
    case Kind::quoteEnd:
      return 0;
    case Kind::text:
    case Kind::code:
      break;
  }
  if (!hasText()) return 0;
  for (const auto& [known, height] : _heights)
    if (known == width) return height;
  layOutText(width);
  // layOutText() has written the document by now, so the member can be read directly.
  const int height = int(std::ceil(_document->size().height())) + paddingHeight();
  // The older height is moved before the new one is stored. After 300, 320 and 340 the slots hold
  // 340 and 320.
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
  // The outermost column belongs to no quote and must stay on the stack: closeQuote() uses the
  // column's quote as an index, so it runs only with more than one column open.
  std::vector<Column> columns{{0, std::max(1, width), 0, false, -1}};
  const auto closeQuote = [&] {
    const Column inner = columns.back();
    columns.pop_back();
    QRect& box = layout.boxes[size_t(inner.quote)];
    // QRect's bottom is inclusive. Content ending at 100 with padding 8 gives a bottom of 107, and
    // the outer column goes on at 108.
    box.setBottom(inner.y + kMarkdownQuotePadding.bottom() - 1);
    columns.back().y = box.bottom() + 1;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    // This reference dies when a column is pushed or popped, so both branches that do so continue
    // without using it again.
    Column& column = columns.back();
    const MarkdownItem& item = items[i];
    if (item.kind == MarkdownItem::Kind::quoteEnd) {
      // An end without an open quote is ignored, and an end's own box stays empty.
      if (columns.size() > 1) closeQuote();
      continue;
    }
    // The first record of a column gets no spacing, and none is left under the last.
    const int top = column.y + (column.used ? kMarkdownSpacing : 0);
    column.used = true;
    const int outer = std::max(1, column.right - column.left);
    if (item.kind == MarkdownItem::Kind::quoteStart) {
      // The height is not known until the quote's content is stacked; closeQuote() fills it in.
      layout.boxes[i] = QRect(column.left, top, outer, 0);
      const int left = column.left + kMarkdownQuotePadding.left();
      // In a column from 0 to 400 the content runs from 15 to 388. In a very narrow one the right
      // edge is kept a pixel past the left.
      const int right = std::max(left + 1, column.right - kMarkdownQuotePadding.right());
      columns.push_back({left, right, top + kMarkdownQuotePadding.top(), false, qsizetype(i)});
      continue;
    }
    int height = 0;
    if (estimate && !item.knowsHeightFor(outer)) {
      height = item.estimatedHeightFor(outer);
      // Heights already known are used even when estimating, so this counts only the guesses.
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
