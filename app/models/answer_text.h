#pragma once

// The two forms an Ask answer leaves the answer view in: plain text with its
// sources for the clipboard, and Markdown whose citation markers name the
// cited papers for a writing. Ask and the writing assistant both insert
// answers, so this is the one place that rewrites the markers.

#include <QList>
#include <QString>
#include <QStringList>

#include "models/ask.h"

namespace quorvel {

// The text unchanged without citations; otherwise the text, a blank line,
// "Sources" and one line per citation in list order:
// [1] Title, Author 2019, p. 4: "quote".
QString answerForClipboard(const QString& text, const QList<AskCitation>& citations);

struct InsertMarkdown {
  // The cited paper ids in the order of first citation, each once.
  QStringList paperIds;
  QString markdown;

  friend bool operator==(const InsertMarkdown&, const InsertMarkdown&) = default;
};

// Each run of markers (with the white space before each) becomes
// " [@paper:12; @paper:15]" for the openable cited papers it names, or
// vanishes when it names none ("[No source]", unknown numbers, removed
// papers, numbers too large to read). The result is trimmed.
InsertMarkdown toInsertMarkdown(const QString& text, const QList<AskCitation>& citations);

}  // namespace quorvel
