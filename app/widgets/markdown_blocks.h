#pragma once

// The records the Markdown view is laid out and painted from: runs of text
// blocks (which draw their own list bullets), code blocks and note images, in
// reading order with the block quotes that open and close around them. The
// view is one widget over these records, whatever the note's length; only
// note images, which load and retry on their own, are widgets. Internal to
// the view.

#include <QFont>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTextFormat>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QTextBlock;
class QTextCursor;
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

// The text of a record as the steps that write its document. A document
// costs some kilobytes and a good part of a build, and a long note holds
// thousands of records: each keeps only its steps until it is first laid
// out, read or drawn, and one laid out away from the screen can give its
// document back.
struct MarkdownTextSteps {
  struct Step {
    enum class Kind : quint8 {
      // The current block takes the formats, and the cursor the characters'.
      setBlock,
      // The current block takes the formats (the cursor keeps its own).
      setItemBlock,
      insertBlock,
      text,
    };
    Kind kind;
    QTextBlockFormat block;
    QTextCharFormat chars;
    QString text;
  };

  // A fresh document with the run's settings, and a cursor at its start
  // inside an edit block when `run`.
  [[nodiscard]] std::unique_ptr<QTextDocument> startDocument() const;
  // Plays the steps at the cursor.
  void play(QTextCursor& cursor) const;
  // Ends a document the steps wrote: a run's last block keeps no space under
  // it, and the edit block closes.
  void finish(QTextCursor& cursor) const;
  static void finishRun(QTextCursor& cursor);
  // The document the steps write.
  [[nodiscard]] std::unique_ptr<QTextDocument> write() const;

  QFont defaultFont;
  double indentWidth = 0;  // none: the document's own
  // A run of text blocks is written inside one edit block and ends with no
  // space under its last block; a code block is one insertion.
  bool run = true;
  std::vector<Step> steps;
  qsizetype length = 0;  // the characters the text steps insert
};

// One record of the view.
struct MarkdownItem {
  enum class Kind { text, code, image, quoteStart, quoteEnd };

  explicit MarkdownItem(Kind kind);
  // A record whose document is written already (runs with tables or math).
  MarkdownItem(Kind kind, std::unique_ptr<QTextDocument> document);
  // A record whose document is written when it is first needed.
  MarkdownItem(Kind kind, MarkdownTextSteps steps);
  MarkdownItem(MarkdownItem&&) noexcept;
  MarkdownItem& operator=(MarkdownItem&&) noexcept;
  ~MarkdownItem();

  [[nodiscard]] bool hasText() const { return _document != nullptr || _steps != nullptr; }
  // The record's document (text and code, else null), written now if it is
  // not yet.
  [[nodiscard]] QTextDocument* document() const;
  // Whether the document is written.
  [[nodiscard]] bool isWritten() const { return _document != nullptr; }
  // Gives a document back that its steps can write again (the heights known
  // stay known); a record without steps keeps its own.
  void releaseDocument() const;
  // About the characters of the text, without writing the document.
  [[nodiscard]] qsizetype textLength() const;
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
  QPointer<NoteAssetImage> image;  // image: a child widget of the view

 private:
  // What the estimate needs of one text block, measured once.
  struct BlockMeasure {
    float advance;     // the block's text on one line
    float lineHeight;  // one line
    float extra;       // the margins above and below
    float indent;      // taken from the width
  };
  void measure() const;
  void measureSteps() const;
  [[nodiscard]] int textWidthFor(int width) const;
  [[nodiscard]] int paddingHeight() const;
  mutable std::array<std::pair<int, int>, 2> _heights{{{-1, 0}, {-1, 0}}};
  mutable std::vector<BlockMeasure> _measures;
  mutable bool _measured = false;
  mutable std::unique_ptr<QTextDocument> _document;
  std::unique_ptr<const MarkdownTextSteps> _steps;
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
