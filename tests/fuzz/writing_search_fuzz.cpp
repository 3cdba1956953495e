// Find and replace of the writing page over any query, replacement and text:
// the query is the user's (a pattern when asked), the text every
// collaborator's. The input is one byte of options (match case, pattern,
// whole words), the query, a NUL, the replacement, a NUL and the text.
// Matches must lie in the text in order and say what they matched; the
// replace-all plan must be its edits applied; the matches carried through an
// edit must be those found again.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

#include "features/writing/writing_search.h"
#include "fuzz_target.h"

namespace quorvel {
namespace {

void checkMatches(const WritingSearch& search, const QString& text, const QList<WritingMatch>& matches) {
  qint64 end = 0;
  for (const WritingMatch& match : matches) {
    // An empty match may sit where the one before it ended.
    require(match.start >= end && match.start <= match.end && match.end <= text.size());
    end = match.end;
    require(match.groups.size() == search.groupCount() + 1);
    require(match.groups.front() == text.mid(match.start, match.length()));
    if (search.options().byWord) require(wholeWordAt(text, match.start, match.end));
  }
}

void run(const WritingSearchOptions& options, const QString& query, const QString& replacement,
         const QString& text) {
  const WritingSearch search(query, options);
  require(search.hasPattern() != (query.isEmpty() || search.error().has_value()));
  bool complete = false;
  const QList<WritingMatch> matches = search.matches(text, {}, &complete);
  require(complete && (search.hasPattern() || matches.isEmpty()));
  checkMatches(search, text, matches);

  QStringList replacements;
  for (const WritingMatch& match : matches) replacements << search.replacement(match, replacement);
  const qint64 base = text.size() / 2;
  const ReplaceAllPlan plan = planReplaceAll(text, matches, replacements, base, text.size());
  QString applied = text;
  for (const TextEdit& edit : plan.edits) applied.replace(edit.index, edit.deleteLength, edit.insert);
  require(applied == plan.text);
  require(0 <= plan.base && plan.base <= plan.extent && plan.extent <= plan.text.size());

  const int first = firstMatchFrom(matches, base);
  require(matches.isEmpty() ? first == -1 : first >= 0 && first < matches.size());

  // One edit in the middle of the text: the replacement typed over a few
  // characters. An editor's edit never splits a surrogate pair, so neither
  // does this one.
  if (!search.matchesWithinLines()) return;
  qint64 start = text.size() / 3;
  if (start > 0 && start < text.size() && text.at(start).isLowSurrogate()) --start;
  qint64 end = std::min<qint64>(start + 3, text.size());
  if (end < text.size() && text.at(end).isLowSurrogate()) ++end;
  const TextSplice edit{start, end - start, replacement};
  const QString edited = QString(text).replace(edit.start, edit.deleteCount, edit.text);
  require(search.matchesAfterEdit(matches, edited, edit) == search.matches(edited));
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A pattern's cost can grow with the text as a power: the text of a short
  // input shows what a long one would.
  if (size < 1 || size > 8 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  const qsizetype queryEnd = bytes.indexOf('\0');
  const qsizetype replacementEnd = queryEnd < 0 ? -1 : bytes.indexOf('\0', queryEnd + 1);
  const QString query = QString::fromUtf8(bytes.left(queryEnd < 0 ? bytes.size() : queryEnd));
  const QString replacement =
      queryEnd < 0 ? QString()
                   : QString::fromUtf8(
                         bytes.mid(queryEnd + 1, replacementEnd < 0 ? -1 : replacementEnd - queryEnd - 1));
  const QString text = replacementEnd < 0 ? QString() : QString::fromUtf8(bytes.mid(replacementEnd + 1));
  const std::uint8_t flags = data[0];
  quorvel::WritingSearchOptions options;
  options.matchCase = flags & 1;
  options.regexp = flags & 2;
  options.byWord = flags & 4;
  quorvel::run(options, query, replacement, text);
  // The query also as the text searched, so a pattern meets the text it names.
  quorvel::run(options, query, replacement, query + QLatin1Char('\n') + text);
  return 0;
}
