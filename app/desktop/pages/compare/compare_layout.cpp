/*
 * Holds the size arithmetic, wording and run decision of the Compare page as plain functions. They
 * work from their arguments alone, with the current time passed in, and touch no widgets. The
 * result views take their column count, gap numbers and outside-check texts from here.
 */
#include "desktop/pages/compare/compare_layout.h"

#include <algorithm>

#include "features/ask/ask_labels.h"

namespace quorvel {

int tilesPerRow(double width) {
  return width >= compare_layout::wideTilesFrom ? compare_layout::wideTilesPerRow
                                                : compare_layout::narrowTilesPerRow;
}

double tileWidth(double width) {
  const int perRow = tilesPerRow(width);
  // Only the gaps between tiles are taken off, one fewer than the tiles: three tiles in a row
  // share the width less two gaps.
  return (width - (perRow - 1) * compare_layout::tileGap) / perRow;
}

double evidenceColumnWidth(double available, int columns) {
  // Guards the division below when there are no evidence columns.
  if (columns <= 0) return 0;
  // The columns share what is left beside the paper column. Because of the clamp their sum may be
  // wider than the room with many columns, or leave space over with few.
  return std::clamp((available - 2 - compare_layout::paperColumn) / columns, compare_layout::minColumn,
                    compare_layout::maxColumn);
}

// The breakpoint itself counts as wide: at 600, a width of 600 gives two columns and 599 gives
// one.
int resultColumns(double width, double breakpoint) { return width >= breakpoint ? 2 : 1; }

QString comparisonHeadMeta(const ComparisonWorkspace& workspace, const QDateTime& now) {
  const QString day = dayWord(workspace.updatedAt(), now);
  // An empty day word leaves plain "saved", without a trailing space.
  const QString saved = day.isEmpty() ? QStringLiteral("saved") : QStringLiteral("saved ") + day;
  return (plural(workspace.papers().size(), QStringLiteral("paper")) + QStringLiteral(" · ") +
          plural(workspace.resultCount(), QStringLiteral("result")) + QStringLiteral(" · ") + saved)
      .toUpper();
}

QString readinessLabel(const ComparisonPaper& paper) {
  // The order matters: an unavailable source is reported first, even if a summary exists, and a
  // ready summary hides the state of the parsed text.
  if (paper.unavailable()) return QStringLiteral("SOURCE UNAVAILABLE");
  if (paper.summaryReady()) return QStringLiteral("SUMMARY READY");
  if (paper.parsedReady()) return QStringLiteral("WILL SUMMARIZE");
  return QStringLiteral("TEXT NEEDED");
}

std::optional<QString> completionLine(const ComparativeAnalysis& analysis, const QDateTime& now) {
  const auto completed = analysis.completedAt();
  if (!completed) return std::nullopt;
  QString tail;
  // Tested before the kind, so an outdated methodology result is called historical rather than
  // described by its basis.
  if (analysis.status() == u"outdated") {
    tail = QStringLiteral("historical result · out of date");
  } else if (analysis.kind() == u"methodology") {
    tail = QStringLiteral("Based on stored summaries · verify against source papers");
  } else {
    tail = QStringLiteral("grounded in the selected papers");
  }
  return QStringLiteral("Completed ") + dayWord(completed, now) + QStringLiteral(" · ") +
         QString::number(analysis.creditsCharged()) + QStringLiteral(" credits · ") + tail;
}

// Pads to two digits without cutting longer numbers: 7 gives "07", 12 gives "12" and 100 gives
// "100".
QString gapNumber(int index) { return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0')); }

QString outsideCheckStatus(const ExternalCheck& check) {
  QString line = QStringLiteral("Outside-library check");
  // Stops before the count, since "0 newer candidates" would read as a search that found nothing.
  if (check.status() == u"unavailable") return line;
  const qsizetype count = check.results().size();
  return line + QStringLiteral(" · ") + QString::number(count) + QStringLiteral(" newer Semantic Scholar ") +
         (count == 1 ? QStringLiteral("candidate") : QStringLiteral("candidates")) +
         QStringLiteral(" to review · not a novelty verdict");
}

QString outsideCheckNote(const ExternalCheck& check) {
  if (check.status() == u"unavailable")
    return QStringLiteral("The outside source was unavailable. This gap remains a lead to verify.");
  if (!check.results().isEmpty())
    return QStringLiteral(
        "Potentially related newer work to review before treating this as a field-wide gap:");
  return QStringLiteral("No newer, outside-library candidates were found for “") + check.query() +
         QStringLiteral("”. This is not proof that the gap is novel.");
}

QString candidateMeta(const ExternalCandidate& candidate) {
  QStringList parts;
  const QList<QString> authors = candidate.authors();
  // At most two authors are named, and empty parts are skipped along with their separators:
  // authors A, B and C, year 2024 and no venue give "A, B · 2024".
  const QString names = QStringList(authors.mid(0, 2)).join(QStringLiteral(", "));
  if (!names.isEmpty()) parts << names;
  if (const auto year = candidate.year()) parts << QString::number(*year);
  if (const auto venue = candidate.venue(); venue && !venue->isEmpty()) parts << *venue;
  return parts.join(QStringLiteral(" · "));
}

bool previousExternalCheck(const std::optional<ComparativeAnalysis>& latest) {
  if (!latest) return false;
  const JsonPtr parameters = latest->parameters();
  if (!parameters || !parameters->is_object()) return false;
  // A missing or non-boolean value counts as no check; the type is tested before the value is
  // read.
  const auto found = parameters->find("check_external");
  return found != parameters->end() && found->is_boolean() && found->get<bool>();
}

// Starts from the latest run's parameters so its other settings carry over, then sets the outside
// check for gaps alone. If the last gaps run had the check off and it is now on, rerunId stays
// empty; with the same setting, or for any other kind, it names the latest run.
RunChoice runChoice(const QString& kind, const std::optional<ComparativeAnalysis>& latest,
                    bool checkExternal) {
  RunChoice choice;
  if (latest && latest->parameters() && latest->parameters()->is_object())
    choice.parameters = *latest->parameters();
  const bool gaps = kind == u"gaps";
  if (gaps) choice.parameters["check_external"] = checkExternal;
  // A changed outside check is another analysis, not the same one again.
  if (latest && !(gaps && checkExternal != previousExternalCheck(latest))) choice.rerunId = latest->id();
  return choice;
}

}  // namespace quorvel
