#pragma once

// The records the Markdown view is laid out and painted from: runs of text
// blocks (which draw their own list bullets), code blocks and note images, in
// reading order with the block quotes that open and close around them. The
// view is one widget over these records, whatever the note's length; only
// note images, which load and retry on their own, are widgets. Internal to
// the view.

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QTextFormat>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace quorvel {

class NoteAssetImage;

// The block property that asks for a bullet before the block's first line:
// 1 for a filled disc, 2 for a ring. Blocks without it draw none (numbered
// items and task items write their own markers as text).
inline constexpr int kMarkdownBulletProperty = QTextFormat::UserProperty + 1;
enum class MarkdownBullet { none = 0, disc = 1, ring = 2 };

// The space between a bullet and the text it marks, in pixels.
inline constexpr double kMarkdownBulletGap = 8;
// How far each level of a list is indented, in pixels.
inline constexpr double kMarkdownListIndent = 24;

// The space between the records of one column, in pixels.
inline constexpr int kMarkdownSpacing = 8;
// A code block's text stands this far inside its rounded box.
inline constexpr QMargins kMarkdownCodePadding{12, 10, 12, 10};
inline constexpr double kMarkdownCodeRadius = 8;
// A quote's content stands this far inside its box; the bar on the left is
// part of the left margin.
inline constexpr QMargins kMarkdownQuotePadding{3 + 12, 8, 12, 8};
inline constexpr int kMarkdownQuoteBar = 3;

// Where the bullet of a block is drawn, in document coordinates: a dot whose
// right edge stands kMarkdownBulletGap before the first line's text, centred
// on the middle of that line's x-height above its baseline. Empty for a block
// that asks for no bullet or has not been laid out.
QRectF markdownBulletRect(const QTextBlock& block);

// One record of the view.
struct MarkdownItem {
  enum class Kind { text, code, image, quoteStart, quoteEnd };

  explicit MarkdownItem(Kind kind);
  MarkdownItem(Kind kind, std::unique_ptr<QTextDocument> document);
  MarkdownItem(MarkdownItem&&) noexcept;
  MarkdownItem& operator=(MarkdownItem&&) noexcept;
  ~MarkdownItem();

  [[nodiscard]] bool hasText() const { return document != nullptr; }
  // The height the record takes at a width (its box's outer width). A text
  // record lays its document out at that width; the last two widths asked
  // about are remembered, so a layout that asks again costs nothing.
  [[nodiscard]] int heightFor(int width) const;
  // Whether the height at a width is known without laying the text out.
  [[nodiscard]] bool knowsHeightFor(int width) const;
  // A height at a width from the text's length and line heights alone,
  // nothing laid out: what a long note's records far from the screen take
  // until they lay out. Close for paragraphs and code, rough for tables.
  [[nodiscard]] int estimatedHeightFor(int width) const;
  // The width of the widest line, estimated likewise (as wide as the text's
  // width at most once one is set).
  [[nodiscard]] double estimatedIdealWidth() const;
  // Lays the document out at the width its text has inside a box of `width`,
  // when it is not laid out so already.
  void layOutText(int width) const;
  // Where the text starts inside the record's box.
  [[nodiscard]] QPoint textOffset() const;

  Kind kind;
  std::unique_ptr<QTextDocument> document;  // text and code
  QPointer<NoteAssetImage> image;           // image: a child widget of the view

 private:
  // What the estimate needs of one text block, measured once.
  struct BlockMeasure {
    float advance;     // the block's text on one line
    float lineHeight;  // one line
    float extra;       // the margins above and below
    float indent;      // taken from the width
  };
  void measure() const;
  [[nodiscard]] int textWidthFor(int width) const;
  [[nodiscard]] int paddingHeight() const;
  mutable std::array<std::pair<int, int>, 2> _heights{{{-1, 0}, {-1, 0}}};
  mutable std::vector<BlockMeasure> _measures;
  mutable bool _measured = false;
};

// The records placed at one width: the box of every record in the view's
// coordinates (a quote's box is held by its start; its end holds none).
struct MarkdownLayout {
  int width = -1;
  int height = 0;
  std::vector<QRect> boxes;
  int estimated = 0;  // the records whose height is an estimate
};

// Stacks the records in one column with kMarkdownSpacing between siblings;
// a quote's records stack inside its padding. Only the text records lay out;
// with `estimate`, none does: a record not laid out at its width takes its
// estimated height.
MarkdownLayout layOutMarkdown(const std::vector<MarkdownItem>& items, int width, bool estimate = false);

}  // namespace quorvel
