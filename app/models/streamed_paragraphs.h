#pragma once

// The paragraphs of a text that grows at its end, as a streamed answer does.

#include <QString>
#include <QStringList>

namespace quorvel {

// Splits the text at blank lines as answerParagraphs does (each paragraph
// trimmed, empty ones dropped), but reads again only what follows the last
// blank line it read before: the finished paragraphs are final, so a stream
// costs what its newest paragraph costs. A text that does not extend the one
// read last (a stream that starts over) is read from its start.
class StreamedParagraphs {
 public:
  const QStringList& read(const QString& text);
  // How many leading paragraphs of the last read are, unchanged, those of the
  // read before it.
  [[nodiscard]] qsizetype kept() const { return _kept; }

 private:
  QString _text;
  QStringList _paragraphs;
  qsizetype _stableEnd = 0;    // the end of the last blank line of `_text`
  qsizetype _stableCount = 0;  // the paragraphs before it
  qsizetype _kept = 0;
};

}  // namespace quorvel
