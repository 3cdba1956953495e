#include "features/notes/note_words.h"

#include <optional>

namespace quorvel {

namespace {

// A wiki link starting at `at`: "[[", "paper:" or "note:", an id of anything
// but "|" and "]", optionally "|" and a label of anything but "]", then
// "]]". Where it ends and where its label lies (empty for none).
struct WikiSpan {
  qsizetype end = 0;
  qsizetype labelFrom = 0;
  qsizetype labelTo = 0;
};

std::optional<WikiSpan> wikiSpanAt(QStringView text, qsizetype at) {
  const qsizetype n = text.size();
  if (!text.mid(at).startsWith(u"[[")) return std::nullopt;
  qsizetype i = at + 2;
  const QStringView rest = text.mid(i);
  if (rest.startsWith(u"paper:"))
    i += 6;
  else if (rest.startsWith(u"note:"))
    i += 5;
  else
    return std::nullopt;
  const qsizetype id = i;
  while (i < n && text[i] != u'|' && text[i] != u']') ++i;
  if (i == id || i >= n) return std::nullopt;
  WikiSpan span{0, i, i};
  if (text[i] == u'|') {
    span.labelFrom = ++i;
    while (i < n && text[i] != u']') ++i;
    if (i == span.labelFrom) return std::nullopt;
    span.labelTo = i;
  }
  if (i + 1 >= n || text[i] != u']' || text[i + 1] != u']') return std::nullopt;
  span.end = i + 2;
  return span;
}

}  // namespace

int noteWordCount(QStringView markdown) {
  // One pass: a link's label is read in its place, so a word that touches a
  // link runs on into its label.
  int words = 0;
  bool inWord = false;
  const auto read = [&](QStringView part) {
    for (const QChar c : part) {
      if (c.isSpace()) {
        inWord = false;
      } else if (!inWord) {
        inWord = true;
        ++words;
      }
    }
  };
  const qsizetype n = markdown.size();
  qsizetype from = 0;
  for (qsizetype at = markdown.indexOf(u"[["); at >= 0 && at < n;) {
    const std::optional<WikiSpan> span = wikiSpanAt(markdown, at);
    if (!span) {
      at = markdown.indexOf(u"[[", at + 1);
      continue;
    }
    read(markdown.mid(from, at - from));
    read(markdown.mid(span->labelFrom, span->labelTo - span->labelFrom));
    from = span->end;
    at = markdown.indexOf(u"[[", from);
  }
  read(markdown.mid(from));
  return words;
}

}  // namespace quorvel
