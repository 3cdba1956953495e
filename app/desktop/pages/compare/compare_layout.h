#pragma once

// The measures and short texts of the comparison views, as plain functions:
// how many tiles and result columns fit a width, how wide an evidence column
// is, and the lines a comparison, a paper, a run or an outside check shows.

#include <QString>

#include <optional>

#include "models/comparison.h"

namespace quorvel {

namespace compare_layout {
inline constexpr double paperColumn = 220;
inline constexpr double minColumn = 210;
inline constexpr double maxColumn = 420;
inline constexpr double tileGap = 11;
inline constexpr double bodyMaxWidth = 1078;
// The width from which the kind tiles sit four a row, else two.
inline constexpr double wideTilesFrom = 560;
inline constexpr int wideTilesPerRow = 4;
inline constexpr int narrowTilesPerRow = 2;
// The fewest papers a comparison reads.
inline constexpr qsizetype minPapers = 2;
}  // namespace compare_layout

// Four kind tiles a row from 560 px, else two.

int tilesPerRow(double width);
double tileWidth(double width);
// One evidence column of `columns` for the table's available width.
double evidenceColumnWidth(double available, int columns);
// The result grids: two columns from `breakpoint` (600 for methodology
// dimensions, 640 for claims), else one.
int resultColumns(double width, double breakpoint);

// "3 PAPERS · 1 RESULT · SAVED TODAY".
QString comparisonHeadMeta(const ComparisonWorkspace& workspace,
                           const QDateTime& now = QDateTime::currentDateTime());
// "SOURCE UNAVAILABLE", "SUMMARY READY", "WILL SUMMARIZE" or "TEXT NEEDED".
QString readinessLabel(const ComparisonPaper& paper);
// "Completed today · 9 credits · grounded in the selected papers"; none
// without a completion time.
std::optional<QString> completionLine(const ComparativeAnalysis& analysis,
                                      const QDateTime& now = QDateTime::currentDateTime());
// "01", "02", … "10".
QString gapNumber(int index);
// "Outside-library check · 1 newer Semantic Scholar candidate to review · not a novelty verdict".
QString outsideCheckStatus(const ExternalCheck& check);
// The note under the status line.
QString outsideCheckNote(const ExternalCheck& check);
// The first two authors, the year and the venue, joined by " · ".
QString candidateMeta(const ExternalCandidate& candidate);

// What the run button sends for the latest run of a kind (none: a first run)
// with the outside-check toggle of research gaps.
struct RunChoice {
  Json parameters = Json::object();
  std::optional<QString> rerunId;
};
// The toggle starts from the last run's "check_external".
bool previousExternalCheck(const std::optional<ComparativeAnalysis>& latest);
RunChoice runChoice(const QString& kind, const std::optional<ComparativeAnalysis>& latest,
                    bool checkExternal);

}  // namespace quorvel
