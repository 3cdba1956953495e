#include "widgets/markdown_text.h"

#include <QHash>
#include <QRegularExpression>

#include "models/project_note.h"

namespace quorvel {

namespace {

// Text inside a Markdown link's brackets stays literal.
QString escapeLinkText(QString text) {
  // Backslashes go first, because the next two replacements add their own: done last, "a]" would
  // end as "a\\\\]", an escaped backslash followed by a live bracket.
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('['), QStringLiteral("\\["));
  text.replace(QLatin1Char(']'), QStringLiteral("\\]"));
  return text;
}

}  // namespace

QString renderWikiLinks(const QString& markdown, const QHash<QString, QString>& titles) {
  static const QRegularExpression pattern(QStringLiteral(R"(\[\[(paper|note):([^|\]]+)(?:\|([^\]]+))?\]\])"));
  QString out;
  qsizetype last = 0;
  auto it = pattern.globalMatch(markdown);
  while (it.hasNext()) {
    const auto match = it.next();
    out += QStringView(markdown).mid(last, match.capturedStart() - last);
    const QString kind = match.captured(1);
    const QString id = match.captured(2);
    const QString key = kind + QLatin1Char(':') + id;
    QString text;
    if (titles.contains(key))
      text = titles.value(key);
    else if (match.capturedLength(3) > 0)
      text = match.captured(3);
    else
      text = QStringLiteral("Unavailable link");
    out += QLatin1Char('[') + escapeLinkText(text) + QStringLiteral("](quorvel://") + kind +
           QLatin1Char('/') + id + QLatin1Char(')');
    last = match.capturedEnd();
  }
  // Copies what follows the last match; with no match `last` is still 0, so the input comes back
  // unchanged.
  out += QStringView(markdown).mid(last);
  return out;
}

// The keys must have the same "kind:id" form the other overload looks up. Where two links share a
// key, the later title replaces the earlier.
QString renderWikiLinks(const QString& markdown, const QList<NoteLink>& links) {
  QHash<QString, QString> titles;
  for (const NoteLink& link : links) titles.insert(link.kind() + QLatin1Char(':') + link.id(), link.title());
  return renderWikiLinks(markdown, titles);
}

QString escapeStrayDollars(const QString& markdown) {
  // Math is "$$…$$" (no dollar inside) or "$…$" (no dollar or line break
  // inside), not empty once trimmed, taken leftmost first; the parser moves on
  // by one character where neither applies. Every other dollar is escaped so
  // the Markdown parser keeps it as text. Code is left alone.
  QString out;
  out.reserve(markdown.size() + 16);
  const qsizetype n = markdown.size();
  bool fenced = false;
  QString fence;
  qsizetype i = 0;
  while (i < n) {
    // Read from the preceding character rather than tracked, since the branches below can jump
    // past a line break.
    const bool lineStart = i == 0 || markdown.at(i - 1) == QLatin1Char('\n');
    if (lineStart) {
      qsizetype j = i;
      while (j < n && j - i < 4 && markdown.at(j) == QLatin1Char(' ')) ++j;
      const QStringView rest = QStringView(markdown).mid(j);
      if (rest.startsWith(QLatin1String("```")) || rest.startsWith(QLatin1String("~~~"))) {
        const QString marker = rest.left(3).toString();
        // Only the marker that opened a fence closes it, so a ~~~ line within a ``` block stays
        // code. A fence left open runs to the end of the text.
        if (!fenced) {
          fenced = true;
          fence = marker;
        } else if (marker == fence) {
          fenced = false;
        }
      }
    }
    const QChar c = markdown.at(i);
    if (fenced) {
      out += c;
      ++i;
      continue;
    }
    // The pair is copied whole, so an escaped dollar neither opens math nor gains a second
    // backslash, which would turn "\$" into an escaped backslash and a bare dollar.
    if (c == QLatin1Char('\\') && i + 1 < n) {
      out += c;
      out += markdown.at(i + 1);
      i += 2;
      continue;
    }
    if (c == QLatin1Char('`')) {
      // A code span: the run of backticks up to the same run again.
      qsizetype run = i;
      while (run < n && markdown.at(run) == QLatin1Char('`')) ++run;
      const QString ticks = markdown.mid(i, run - i);
      const qsizetype close = markdown.indexOf(ticks, run);
      // With no closing run only the backticks are copied, and the scan resumes right after them,
      // so dollars there are still checked.
      const qsizetype end = close < 0 ? run : close + ticks.size();
      out += QStringView(markdown).mid(i, end - i);
      i = end;
      continue;
    }
    if (c != QLatin1Char('$')) {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && markdown.at(i + 1) == QLatin1Char('$')) {
      const qsizetype close = markdown.indexOf(QLatin1String("$$"), i + 2);
      // Rules out both a missing close (-1) and an empty "$$$$".
      if (close > i + 2) {
        const QStringView inner = QStringView(markdown).mid(i + 2, close - i - 2);
        if (!inner.contains(QLatin1Char('$')) && !inner.trimmed().isEmpty()) {
          out += QStringView(markdown).mid(i, close + 2 - i);
          i = close + 2;
          continue;
        }
      }
    } else {
      qsizetype j = i + 1;
      while (j < n && markdown.at(j) != QLatin1Char('$') && markdown.at(j) != QLatin1Char('\n')) ++j;
      if (j < n && markdown.at(j) == QLatin1Char('$') && j > i + 1 &&
          !QStringView(markdown).mid(i + 1, j - i - 1).trimmed().isEmpty()) {
        out += QStringView(markdown).mid(i, j + 1 - i);
        i = j + 1;
        continue;
      }
    }
    // Only this one dollar is passed, so the next may still open math: "$$x$" becomes "\$$x$".
    out += QStringLiteral("\\$");
    ++i;
  }
  return out;
}

QString noteExcerpt(const QString& markdown) {
  using Re = QRegularExpression;
  const auto multi = Re::MultilineOption;
  const auto unicode = Re::UseUnicodePropertiesOption;
  struct Rule {
    Re pattern;
    QString replacement;
  };
  // Order matters, as each rule sees the previous one's result. Line rules need the line breaks
  // that the last rule folds into spaces; images precede links, or "![a](b)" would leave "!a"; and
  // backslashes are removed after emphasis marks, so "\*a\*" ends as "*a*" with its stars kept.
  static const Rule rules[] = {
      {Re(QStringLiteral(R"(^[ \t]*(?:```|~~~).*$)"), multi), QString()},
      {Re(QStringLiteral(R"(^[ \t]{0,3}\[[^\]\n]+\]:[ \t]*\S.*$)"), multi), QString()},
      {Re(QStringLiteral(R"(^[ \t]*(?:[-*_][ \t]*){3,}$)"), multi), QString()},
      {Re(QStringLiteral(R"(^[ \t]*\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)+\|?[ \t]*$)"), multi),
       QString()},
      {Re(QStringLiteral(R"(^[ \t]*(?:>[ \t]?)+)"), multi), QString()},
      {Re(QStringLiteral(R"(^[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+(?:\[[ xX]\][ \t]+)?)"), multi), QString()},
      {Re(QStringLiteral(R"(^[ \t]{0,3}#{1,6}(?:[ \t]+|$))"), multi), QString()},
      {Re(QStringLiteral(R"(\[\[(?:paper|note):[^|\]]+(?:\|([^\]]+))?\]\])")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(!\[([^\]]*)\]\([^)]*\))")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(!\[([^\]]*)\]\[[^\]]*\])")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(\[([^\]]+)\]\[[^\]]*\])")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(<((?:https?|mailto|quorvel):[^<>\s]*)>)")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(</?[A-Za-z][A-Za-z0-9-]*(?:\s[^<>]*)?/?>)")), QStringLiteral(" ")},
      {Re(QStringLiteral(R"(quorvel://[^\s<>()\[\]]*[^\s<>()\[\].,;:!?'"])")), QString()},
      {Re(QStringLiteral(R"((^|[^\\])[*~`]+)")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"((^|[^\p{L}\p{N}\\])_+)"), unicode), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"((^|[^\\])_+([^\p{L}\p{N}]|$))"), unicode), QStringLiteral("\\1\\2")},
      {Re(QStringLiteral(R"((^|[^\\])\|)")), QStringLiteral("\\1 ")},
      {Re(QStringLiteral(R"(\\([!-/:-@\[-`{-~]))")), QStringLiteral("\\1")},
      {Re(QStringLiteral(R"(\s+)")), QStringLiteral(" ")},
  };
  QString text = markdown;
  for (const Rule& rule : rules) text.replace(rule.pattern, rule.replacement);
  text = text.trimmed();
  // Length is counted in code points, so the cut cannot split a surrogate pair. Exactly 150 pass
  // whole; 151 are cut to 150, lose trailing spaces and gain the ellipsis.
  const QList<uint> points = text.toUcs4();
  if (points.size() <= 150) return text;
  QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 150);
  while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
  return cut + QStringLiteral("…");
}

QString noteExcerptBelowTitle(const QString& markdown, const QString& title) {
  const QString shownTitle = noteExcerpt(title);
  if (shownTitle.isEmpty()) return noteExcerpt(markdown);
  qsizetype start = 0;
  while (start < markdown.size()) {
    qsizetype end = markdown.indexOf(u'\n', start);
    if (end < 0) end = markdown.size();
    const QString line = markdown.mid(start, end - start);
    if (!line.trimmed().isEmpty()) {
      // Both sides are stripped, and cut if long, before comparing: for the title "Plan", "# plan"
      // followed by "Text" gives "Text". A note holding only its title gives an empty excerpt.
      if (noteExcerpt(line).compare(shownTitle, Qt::CaseInsensitive) == 0)
        return noteExcerpt(markdown.mid(end));
      // Only the first line that isn't blank can be the title; a repeat further down stays in the
      // excerpt.
      break;
    }
    start = end + 1;
  }
  return noteExcerpt(markdown);
}

}  // namespace quorvel
