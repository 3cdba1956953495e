/*
 * Finds headings, citations, comments and words in LaTeX and Typst source with one shared set of
 * patterns. Most functions work line by line and first settle where the comment starts, so that
 * commented-out text is neither highlighted as a citation nor counted. The word count is built on
 * the tokens of each line: it cuts out citations and comments, keeps heading titles, then removes
 * markup before counting. Candidate keys are ranked separately, by edit distance.
 */
#include "features/writing/source_syntax.h"

#include <QHashFunctions>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// The patterns are written as the ECMAScript-style expressions they were
// designed as; PCRE without Unicode properties keeps \w, \d and \s ASCII, as
// there. Only the word pattern needs the Unicode letter and number classes.
QRegularExpression compiled(const char16_t* pattern, bool unicode = false) {
  QRegularExpression expression(
      QString::fromUtf16(pattern),
      unicode ? QRegularExpression::UseUnicodePropertiesOption : QRegularExpression::NoPatternOption);
  // Compiles the pattern now, so the cost falls on the first use of the set and not on the first
  // line matched.
  expression.optimize();
  return expression;
}

// The patterns ending in Cite match whole citations for highlighting, while those ending in Keys
// capture the keys inside. In `typstKeys` a key lands in group 1 for "@key" and in group 2 for
// "#cite(<key>)", so a reader must check which one is set.
struct SyntaxPatterns {
  QRegularExpression latexHeading =
      compiled(uR"(^\s*\\(?:part|chapter|section|subsection|subsubsection|paragraph)\*?(?:\[[^\]\n]*\])?\{)");
  QRegularExpression typstHeading = compiled(uR"(^\s*=+ )");
  QRegularExpression latexCite = compiled(uR"(\\[A-Za-z]*cite[A-Za-z]*\*?(?:\[[^\]\n]*\]){0,2}\{[^}\n]*\})");
  // The lookbehind keeps the "@" of a mail address from starting a citation, and the last
  // character must be a word character, so "@smith2020." ends before the full stop.
  QRegularExpression typstCite =
      compiled(uR"((?<![\w@.])@[A-Za-z0-9_](?:[\w:\-.]*\w)?|#cite\(<[^>\n]+>[^)\n]*\))");
  // One pair of parentheses may hold several works: "(Smith et al., 2020; Jones, 2019)" is a
  // single match.
  QRegularExpression authorYear = compiled(
      uR"(\((?:[A-Z][\w'’\-]+(?: et al\.)?(?:,? (?:and|&) [A-Z][\w'’\-]+)?,? \d{4}[a-z]?(?:; ?)?)+\))");
  QRegularExpression latexKeys = compiled(uR"(\\[A-Za-z]*cite[A-Za-z]*\*?(?:\[[^\]]*\]){0,2}\{([^}]*)\})");
  QRegularExpression typstKeys = compiled(uR"((?<![\w@.])@([A-Za-z0-9_](?:[\w:\-.]*\w)?)|#cite\(<([^>]+)>)");
  QRegularExpression latexCiteAt = compiled(
      uR"(\\(?:cite[a-zA-Z]*|parencite|textcite|autocite|footcite)\*?(?:\[[^\]\n]*\]){0,2}\{([^{}\n]*)\})");
  QRegularExpression typstKeyAt = compiled(uR"(@([A-Za-z0-9_][A-Za-z0-9_\-.:]*))");
  QRegularExpression latexStructure = compiled(
      uR"(\\(?:begin|end|label|ref|eqref|cref|autoref|input|include|usepackage|documentclass|bibliography|bibliographystyle)\*?(?:\[[^\]\n]*\])?\{[^}\n]*\})");
  QRegularExpression latexCommand = compiled(uR"(\\[A-Za-z@]+\*?)");
  QRegularExpression typstCall = compiled(uR"(#[A-Za-z][\w\-.]*)");
  // An apostrophe or hyphen between letters or digits joins them, so "don't" and "well-known" are
  // one word each.
  QRegularExpression word = compiled(uR"([\p{L}\p{N}]+(?:['’\-][\p{L}\p{N}]+)*)", true);
};

// Built on first use, shared for the life of the process (the editor asks for
// every line it lays out, so nothing may be compiled per call).
const SyntaxPatterns& patterns() {
  // A function-local static is initialised once, even if several threads arrive here first.
  static const SyntaxPatterns shared;
  return shared;
}

// Appends to what `into` already holds, so results of several patterns can be gathered; they are
// ordered within one pattern but not across patterns.
void collectMatches(const QRegularExpression& expression, QStringView text, std::vector<SourceToken>& into) {
  auto it = expression.globalMatch(text);
  while (it.hasNext()) {
    const auto match = it.next();
    into.push_back({match.capturedStart(), match.capturedEnd(), SourceTokenKind::citation});
  }
}

qsizetype countMatches(const QRegularExpression& expression, QStringView text) {
  qsizetype count = 0;
  auto it = expression.globalMatch(text);
  while (it.hasNext()) {
    it.next();
    ++count;
  }
  return count;
}

// The code part of a line: before its comment, or all of it.
QStringView codePart(WritingFormat format, QStringView line) {
  const qsizetype comment = commentStart(format, line);
  return comment < 0 ? line : line.left(comment);
}

}  // namespace

// Hashes the same three fields that equality compares, so equal tokens hash alike.
size_t qHash(const SourceToken& token, size_t seed) {
  return qHashMulti(seed, token.start, token.end, static_cast<int>(token.kind));
}

qsizetype commentStart(WritingFormat format, QStringView line) {
  switch (format.value()) {
    case WritingFormat::latex: {
      // An odd run of backslashes escapes the "%"; an even one is made of
      // line breaks ("\\") and leaves it a comment.
      qsizetype backslashes = 0;
      for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // In "50\% of" one backslash precedes the sign and the scan goes on; after two the count
        // is even and the comment starts there.
        if (c == u'%' && backslashes % 2 == 0) return i;
        backslashes = c == u'\\' ? backslashes + 1 : 0;
      }
      return -1;
    }
    case WritingFormat::typst: {
      qsizetype at = line.indexOf(u"//");
      while (at > 0 && line[at - 1] == u':') at = line.indexOf(u"//", at + 2);
      return at;
    }
    case WritingFormat::plain:
      return -1;
  }
  return -1;
}

QList<SourceToken> tokenizeLine(WritingFormat format, QStringView line) {
  const SyntaxPatterns& p = patterns();
  const qsizetype comment = commentStart(format, line);
  const QStringView code = comment < 0 ? line : line.left(comment);
  QList<SourceToken> tokens;

  // Plain text has no heading pattern, so the pointer is null and has to be tested before use.
  const QRegularExpression* heading = format == WritingFormat::latex   ? &p.latexHeading
                                      : format == WritingFormat::typst ? &p.typstHeading
                                                                       : nullptr;
  // Each pattern needs a character of its own; a line without it is not
  // searched (most prose lines hold none of them).
  const bool backslash = code.contains(u'\\');
  const bool headingMark = format == WritingFormat::latex ? backslash : code.contains(u'=');
  // A heading takes the whole code part as one token; citations inside it get none of their own.
  if (heading && headingMark && heading->match(code).hasMatch()) {
    tokens.append({0, code.size(), SourceTokenKind::heading});
  } else {
    std::vector<SourceToken> found;
    if (format == WritingFormat::latex && backslash) collectMatches(p.latexCite, code, found);
    if (format == WritingFormat::typst && (code.contains(u'@') || code.contains(u'#')))
      collectMatches(p.typstCite, code, found);
    if (code.contains(u'(')) collectMatches(p.authorYear, code, found);
    // Matches were gathered pattern by pattern, and the overlap check below needs them by start.
    // The sort is stable, so equal starts keep the order in which the patterns ran.
    std::stable_sort(found.begin(), found.end(),
                     [](const SourceToken& a, const SourceToken& b) { return a.start < b.start; });
    // Of overlapping matches the one starting first wins, so a citation
    // inside another never becomes a token of its own.
    qsizetype keptEnd = 0;
    for (const SourceToken& match : found) {
      // In "\citep[(Smith, 2020)]{smith}" the command matches from 0 to the end, so the
      // author-year match starting at 7 is dropped.
      if (match.start < keptEnd || match.end == match.start) continue;
      tokens.append(match);
      keptEnd = match.end;
    }
  }
  // Added last to keep the tokens ascending, since everything before it lies in the code part.
  if (comment >= 0) tokens.append({comment, line.size(), SourceTokenKind::comment});
  return tokens;
}

QStringList citedKeys(WritingFormat format, QStringView source) {
  if (format == WritingFormat::plain) return {};
  const SyntaxPatterns& p = patterns();
  QStringList keys;
  // The set answers whether a key was seen; the list keeps the order of first use, which a set
  // would lose.
  QSet<QString> seen;
  const auto add = [&](QStringView key) {
    const QStringView trimmed = key.trimmed();
    if (trimmed.isEmpty()) return;
    QString text = trimmed.toString();
    if (seen.contains(text)) return;
    seen.insert(text);
    keys.append(std::move(text));
  };
  // Comments end with their line, so the source must be split before comments are cut off.
  for (const QStringView line : source.tokenize(u'\n')) {
    const QStringView code = codePart(format, line);
    if (format == WritingFormat::latex) {
      auto it = p.latexKeys.globalMatch(code);
      while (it.hasNext()) {
        const auto match = it.next();
        // "\citep{a, b,a}" yields "a" and "b": pieces are trimmed and the repeat is skipped by
        // `add`.
        for (const QStringView piece : match.capturedView(1).tokenize(u',')) add(piece);
      }
    } else {
      auto it = p.typstKeys.globalMatch(code);
      while (it.hasNext()) {
        const auto match = it.next();
        add(match.hasCaptured(1) ? match.capturedView(1) : match.capturedView(2));
      }
    }
  }
  return keys;
}

// Reads the line as it stands, comments included, so a key in commented-out text is found here
// although `citedKeys` leaves it out.
std::optional<CitationPosition> citationAt(WritingFormat format, QStringView line, qsizetype offset) {
  const SyntaxPatterns& p = patterns();
  if (format == WritingFormat::typst) {
    auto it = p.typstKeyAt.globalMatch(line);
    while (it.hasNext()) {
      const auto match = it.next();
      // The bounds are those of the whole match, so a position before the "@" also counts, while
      // the returned range starts after it.
      if (offset < match.capturedStart() || offset > match.capturedEnd()) continue;
      const QStringView key = match.capturedView(1);
      // "@fig:setup" points at a label, not at a paper.
      if (key.contains(u':')) continue;
      return CitationPosition{key.toString(), match.capturedStart(1), match.capturedEnd()};
    }
    return std::nullopt;
  }
  if (format == WritingFormat::latex) {
    auto it = p.latexCiteAt.globalMatch(line);
    while (it.hasNext()) {
      const auto match = it.next();
      const QStringView list = match.capturedView(1);
      const qsizetype listStart = match.capturedStart(1);
      qsizetype pieceStart = 0;
      for (const QStringView piece : list.split(u',')) {
        const QStringView key = piece.trimmed();
        if (!key.isEmpty()) {
          // For "\cite{ab, cd}" the list starts at 6 and the piece " cd" at 3 within it, with one
          // blank before the key: 6 + 3 + 1 = 10, the position of "c". What precedes the key's
          // first character is trimmed blank space, so the first occurrence is the right one.
          const qsizetype begin = listStart + pieceStart + piece.indexOf(key.front());
          const qsizetype end = begin + key.size();
          if (offset >= begin && offset <= end) return CitationPosition{key.toString(), begin, end};
        }
        // The extra 1 is the comma. Empty pieces must be counted too, or the later keys would
        // shift.
        pieceStart += piece.size() + 1;
      }
    }
  }
  return std::nullopt;
}

std::optional<QString> citationFor(WritingFormat format, const QString& key) {
  switch (format.value()) {
    case WritingFormat::latex:
      return QStringLiteral("\\citep{") + key + u'}';
    case WritingFormat::typst:
      return u'@' + key;
    case WritingFormat::plain:
      return std::nullopt;
  }
  return std::nullopt;
}

qsizetype countWords(WritingFormat format, QStringView source) {
  const SyntaxPatterns& p = patterns();
  qsizetype total = 0;
  QString prose;
  for (const QStringView line : source.tokenize(u'\n')) {
    prose.clear();
    qsizetype from = 0;
    for (const SourceToken& token : tokenizeLine(format, line)) {
      // `from` stays where it is, so the heading's text is still copied with the next stretch and
      // its title words count.
      if (token.kind == SourceTokenKind::heading) continue;
      prose += line.mid(from, token.start - from);
      from = token.end;
    }
    // Adds what follows the last token; after a comment `from` is at the line's end and nothing is
    // added.
    prose += line.mid(from);
    if (format == WritingFormat::latex && prose.contains(u'\\')) {
      // Structure commands go first, with their arguments. If the general pattern ran before,
      // "\label{fig:one}" would lose just its name and leave "fig" and "one" as words. The space
      // put in keeps neighbouring words apart.
      prose.replace(p.latexStructure, QStringLiteral(" "));
      prose.replace(p.latexCommand, QStringLiteral(" "));
    } else if (format == WritingFormat::typst && prose.contains(u'#')) {
      // Just the call's name is removed, so text in its arguments still counts.
      prose.replace(p.typstCall, QStringLiteral(" "));
    }
    total += countMatches(p.word, prose);
  }
  return total;
}

qsizetype plainWords(QStringView text) { return countMatches(patterns().word, text); }

std::optional<QString> commentPrefix(WritingFormat format, const QString& name, const QDateTime& time) {
  // The locale is fixed because the prefix is written into the source, where it should not vary
  // with who inserts it.
  const QString date =
      QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("d MMM"));
  const QString trimmed = name.trimmed();
  const QString author = trimmed.isEmpty() ? QStringLiteral("Member") : trimmed;
  switch (format.value()) {
    case WritingFormat::latex:
      return QStringLiteral("% ") + author + QStringLiteral(", ") + date + QStringLiteral(": ");
    case WritingFormat::typst:
      return QStringLiteral("// ") + author + QStringLiteral(", ") + date + QStringLiteral(": ");
    case WritingFormat::plain:
      return std::nullopt;
  }
  return std::nullopt;
}

qsizetype editDistance(QStringView a, QStringView b) {
  const QString left = a.toString().toLower();
  const QString right = b.toString().toLower();
  // A single row replaces the full table: after round `i`, `row[j]` is the distance between the
  // first `i` characters of `left` and the first `j` of `right`. The extra entry stands for the
  // empty prefix, so two empty texts give 0.
  std::vector<qsizetype> row(static_cast<size_t>(right.size()) + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<qsizetype>(j);
  for (qsizetype i = 1; i <= left.size(); ++i) {
    // Holds the previous round's value at `j - 1`, which the row itself has already overwritten
    // when it is needed.
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= right.size(); ++j) {
      const qsizetype above = row[static_cast<size_t>(j)];
      const qsizetype cost = left[i - 1] == right[j - 1] ? 0 : 1;
      // The three choices are dropping a character of `left`, inserting one of `right`, and
      // replacing or keeping one; "smith" to "smyth" costs one replacement.
      row[static_cast<size_t>(j)] =
          std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row.back();
}

QList<CiteCandidate> closestCandidates(const QString& query, const QList<CiteCandidate>& candidates) {
  // Points into the caller's list to avoid copying each candidate for the sort; the list outlives
  // the ranking.
  struct Ranked {
    qsizetype distance;
    const CiteCandidate* candidate;
  };
  std::vector<Ranked> ranked;
  for (const CiteCandidate& candidate : candidates) {
    const auto key = candidate.key();
    if (!key || key->isEmpty()) continue;
    ranked.push_back({editDistance(query, *key), &candidate});
  }
  // Stability is what keeps candidates at equal distance in their given order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
  QList<CiteCandidate> nearest;
  for (size_t i = 0; i < ranked.size() && i < 3; ++i) nearest.append(*ranked[i].candidate);
  return nearest;
}

}  // namespace quorvel
