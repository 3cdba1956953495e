#pragma once

// Splits an answer's Markdown text into the paragraphs and segments that the
// answer view draws: plain text, numbered citation markers ("[3]") and the
// "[No source]" marker of a claim that no passage supports.

#include <QList>
#include <QString>

namespace quorvel {

struct AnswerSegment {
  enum class Kind { text, noSource, citation };

  Kind kind = Kind::text;
  QString text;       // the text of a text segment, unchanged; empty otherwise
  qint64 number = 0;  // the number of a citation segment; 0 otherwise

  friend bool operator==(const AnswerSegment&, const AnswerSegment&) = default;
};

using AnswerParagraph = QList<AnswerSegment>;

// Paragraphs are separated by a line break, optional white space and another
// line break; each is trimmed and empty ones are dropped. Within a paragraph the
// markers are cut out from left to right; the text between them stays as it is.
// A numbered marker too large for a 64-bit number stays text. Never fails.
QList<AnswerParagraph> answerParagraphs(const QString& text);

}  // namespace quorvel
