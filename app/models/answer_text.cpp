/*
 * Rewrites an answer for use elsewhere, either with a list of sources added or with its markers
 * turned into paper references. The Markdown form works in two passes: one pattern finds a whole
 * run of markers and a second picks out the numbers inside it. Each number is looked up by marker,
 * turned into a paper id if the citation allows it, and collected without repeats.
 */
#include "models/answer_text.h"

#include <QHash>
#include <QRegularExpression>

#include "models/value_reading.h"
#include "models/wire/ask_wire.h"

namespace quorvel {

namespace {

// The white space before each marker belongs to the run, so a run that vanishes leaves no gap:
// "Claim [No source]." becomes "Claim."
const QRegularExpression& markerRun() {
  static const QRegularExpression pattern(QStringLiteral(R"((?:\s*(?:\[\d+\]|\[No source\]))+)"));
  return pattern;
}

const QRegularExpression& markerInRun() {
  static const QRegularExpression pattern(QStringLiteral(R"(\[(\d+)\])"));
  return pattern;
}

QString locusText(const AskCitation& citation) {
  // The abstract is tested first, so a page given along with it is not shown.
  if (citation.isAbstract()) return QStringLiteral("abstract");
  if (const auto page = citation.page()) return QStringLiteral("p. ") + QString::number(*page);
  return QStringLiteral("page unknown");
}

QString authorPart(const AskCitation& citation) {
  QStringList parts;
  if (const auto author = nonEmptyText(citation.firstAuthor())) parts << *author;
  if (const auto year = citation.year()) parts << QString::number(*year);
  if (parts.isEmpty()) return {};
  // The leading comma is added only when there is an author or a year, so a source with neither
  // gets no stray separator.
  return QStringLiteral(", ") + parts.join(QLatin1Char(' '));
}

// The paper a citation may be written as, or none when it was removed or
// names no paper.
std::optional<QString> insertablePaper(const AskCitation& citation) {
  const CitationWire wire(citation.raw());
  // Only an explicit false rules the paper out; a citation that does not say whether it is
  // openable may still be inserted.
  if (wire.openable() == std::optional<bool>(false)) return std::nullopt;
  const auto paperId = wire.paperId();
  if (!paperId) return std::nullopt;
  return QString::number(*paperId);
}

}  // namespace

QString answerForClipboard(const QString& text, const QList<AskCitation>& citations) {
  if (citations.isEmpty()) return text;
  QStringList lines;
  for (const AskCitation& citation : citations) {
    lines << QStringLiteral("[") + QString::number(citation.marker()) + QStringLiteral("] ") +
                 citation.paperTitle() + authorPart(citation) + QStringLiteral(", ") + locusText(citation) +
                 QStringLiteral(": \"") + citation.quote() + QStringLiteral("\"");
  }
  return text + QStringLiteral("\n\nSources\n") + lines.join(QLatin1Char('\n'));
}

InsertMarkdown toInsertMarkdown(const QString& text, const QList<AskCitation>& citations) {
  QHash<qint64, AskCitation> byMarker;
  // Inserting an existing key replaces its value, so the last citation with a given marker wins.
  for (const AskCitation& citation : citations) byMarker.insert(citation.marker(), citation);

  InsertMarkdown out;
  QString result;
  qsizetype from = 0;
  auto runs = markerRun().globalMatch(text);
  while (runs.hasNext()) {
    const QRegularExpressionMatch run = runs.next();
    result += QStringView(text).mid(from, run.capturedStart() - from);
    // This moves past the run before its papers are known, so skipping a run with no ids also
    // removes it from the result.
    from = run.capturedEnd();

    QStringList runIds;
    auto markers = markerInRun().globalMatch(run.captured());
    while (markers.hasNext()) {
      bool ok = false;
      const qint64 number = markers.next().captured(1).toLongLong(&ok);
      if (!ok) continue;  // more digits than a number holds: no citation has it
      const auto found = byMarker.constFind(number);
      if (found == byMarker.constEnd()) continue;
      const auto paper = insertablePaper(*found);
      if (paper && !runIds.contains(*paper)) runIds << *paper;
    }
    for (const QString& id : runIds) {
      if (!out.paperIds.contains(id)) out.paperIds << id;
    }
    if (runIds.isEmpty()) continue;
    QStringList keys;
    for (const QString& id : runIds) keys << QStringLiteral("@paper:") + id;
    // The single space stands in for the white space the run took with it. At the very start of
    // the text it is surplus, and the final trim removes it.
    result += QStringLiteral(" [") + keys.join(QStringLiteral("; ")) + QStringLiteral("]");
  }
  result += QStringView(text).mid(from);
  out.markdown = result.trimmed();
  return out;
}

}  // namespace quorvel
