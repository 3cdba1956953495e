#pragma once

// A PDF page's characters turned into readable text: paragraphs and headings
// in reading order, each cut into sentences, every character traced back to
// the page character it came from. Pure: the phone reader shows these blocks
// as text cards and marks sentences through the sources.

#include <QList>
#include <QString>

#include "models/pdf/text_anchor.h"

namespace quorvel {

enum class ReflowAlign { left, centre };

struct ReflowSentence {
  qint64 page = 1;
  // Running number over the whole page, in reading order.
  qsizetype index = 0;
  // Page-character range, half open.
  qsizetype start = 0;
  qsizetype end = 0;
  // Range in the block's text, half open.
  qsizetype textStart = 0;
  qsizetype textEnd = 0;
  QString text;

  friend bool operator==(const ReflowSentence&, const ReflowSentence&) = default;
  [[nodiscard]] QString toString() const;
};

struct ReflowBlock {
  QString text;
  // One entry per character of `text`: its page character, or -1 for a space
  // put in between two lines.
  QList<qsizetype> sources;
  QList<ReflowSentence> sentences;
  bool heading = false;
  ReflowAlign align = ReflowAlign::left;

  friend bool operator==(const ReflowBlock&, const ReflowBlock&) = default;
  [[nodiscard]] QString toString() const;
};

class ReflowPage {
 public:
  ReflowPage(QList<ReflowBlock> blocks, PageGlyphs glyphs);

  [[nodiscard]] const PageGlyphs& glyphs() const { return _glyphs; }
  [[nodiscard]] const QList<ReflowBlock>& blocks() const { return _blocks; }
  // The sentences of all blocks, one after another.
  [[nodiscard]] const QList<ReflowSentence>& sentences() const { return _sentences; }

  // The page without the leading headings that repeat the paper's title. The
  // sentences keep their running numbers. `removed` (optional) tells whether
  // anything went.
  [[nodiscard]] ReflowPage withoutTitle(const QString& title, bool* removed = nullptr) const;
  // The text mark a new mark of the sentence is made from.
  [[nodiscard]] TextMark markFor(const ReflowSentence& sentence) const;

 private:
  PageGlyphs _glyphs;
  QList<ReflowBlock> _blocks;
  QList<ReflowSentence> _sentences;
};

// Never fails: a page with no usable text gives no blocks.
ReflowPage reflowPage(const PageGlyphs& glyphs);

// The characters reflow counts as spaces (and nothing else).
bool isReflowSpace(char16_t c);

}  // namespace quorvel
