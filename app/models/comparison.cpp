/*
 * Reads comparison data out of shared JSON objects: a getter wraps _raw in a wire view, takes one
 * property and puts a default in place of a missing value. Nothing is cached, so repeated calls
 * read the JSON again and list getters build new lists. Workspace questions about the current
 * state of a kind go through latestByKind, which the lookups, the result count and the summary
 * built from an opened workspace all use. Typed results go through resultOf, which checks the kind
 * of the run first.
 */
#include "models/comparison.h"

#include <algorithm>

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/comparisons_wire.h"

namespace quorvel {

namespace {

// Used by both kind() and resultOf, so a run with an empty or absent kind is grouped as a table
// and also gives its result as a table. Changing the default in one place keeps the two in step.
QString kindOf(const ComparativeAnalysisWire& analysis) {
  return nonEmptyTextOr(analysis.kind(), QStringLiteral("table"));
}

}  // namespace

// --- evidence table -----------------------------------------------------------------

ComparisonColumn ComparisonColumn::fromJson(JsonPtr json) {
  return ComparisonColumn(objectOrEmpty(std::move(json)));
}
QString ComparisonColumn::key() const { return nonEmptyTextOr(ComparisonTableColumnWire(_raw).key()); }
QString ComparisonColumn::label() const { return nonEmptyTextOr(ComparisonTableColumnWire(_raw).label()); }
QString ComparisonColumn::description() const {
  return nonEmptyTextOr(ComparisonTableColumnWire(_raw).description());
}
// Writes through the getters instead of copying raw, so an absent description is sent as "" and
// any further members of raw are left out.
Json ComparisonColumn::toJson() const {
  Json out = Json::object();
  out["key"] = key().toStdString();
  out["label"] = label().toStdString();
  out["description"] = description().toStdString();
  return out;
}

ComparisonCell ComparisonCell::fromJson(JsonPtr json) {
  return ComparisonCell(objectOrEmpty(std::move(json)));
}
QString ComparisonCell::value() const { return nonEmptyTextOr(ComparisonTableCellWire(_raw).value()); }
// The flag has to be the JSON boolean true; a text such as "yes" reads as false.
bool ComparisonCell::reported() const { return onlyTrue(ComparisonTableCellWire(_raw).reported()); }
bool ComparisonCell::edited() const { return onlyTrue(ComparisonTableCellWire(_raw).edited()); }
QString ComparisonCell::quote() const { return nonEmptyTextOr(ComparisonTableCellWire(_raw).quote()); }
std::optional<qint64> ComparisonCell::page() const { return ComparisonTableCellWire(_raw).page(); }

TableResultRow TableResultRow::fromJson(JsonPtr json) {
  return TableResultRow(objectOrEmpty(std::move(json)));
}
// A row without a paper id reads as 0, so 0 must not be used to look up a paper.
qint64 TableResultRow::paperId() const { return ComparisonTableRowWire(_raw).paperId().value_or(0); }
WireMap<ComparisonCell> TableResultRow::cells() const {
  WireMap<ComparisonCell> out;
  // Absent cells, or cells sent as an array instead of an object, end here with an empty map.
  const auto cells = ComparisonTableRowWire(_raw).cells();
  if (!cells) return out;
  for (const auto& [key, cell] : *cells) out.insert(key, ComparisonCell::fromJson(cell.shared()));
  return out;
}

TableResult TableResult::fromJson(JsonPtr json) { return TableResult(objectOrEmpty(std::move(json))); }
QList<ComparisonColumn> TableResult::columns() const {
  return valuesFrom<ComparisonColumn>(ComparisonTableResultWire(_raw).columns());
}
QList<TableResultRow> TableResult::rows() const {
  return valuesFrom<TableResultRow>(ComparisonTableResultWire(_raw).rows());
}

// --- papers and analyses ------------------------------------------------------------

ComparisonPaper ComparisonPaper::fromJson(JsonPtr json) {
  return ComparisonPaper(objectOrEmpty(std::move(json)));
}
// The default 0 falls in the range below 1 that stands for no library paper.
qint64 ComparisonPaper::id() const { return ComparisonPaperWire(_raw).id().value_or(0); }
QString ComparisonPaper::title() const {
  return nonEmptyTextOr(ComparisonPaperWire(_raw).title(), QStringLiteral("Untitled"));
}
std::optional<qint64> ComparisonPaper::year() const { return ComparisonPaperWire(_raw).year(); }
bool ComparisonPaper::parsedReady() const { return ComparisonPaperWire(_raw).parsedReady().value_or(false); }
bool ComparisonPaper::summaryReady() const {
  return ComparisonPaperWire(_raw).summaryReady().value_or(false);
}
bool ComparisonPaper::unavailable() const { return onlyTrue(ComparisonPaperWire(_raw).unavailable()); }

ComparativeAnalysis ComparativeAnalysis::fromJson(JsonPtr json) {
  return ComparativeAnalysis(objectOrEmpty(std::move(json)));
}
QString ComparativeAnalysis::id() const { return nonEmptyTextOr(ComparativeAnalysisWire(_raw).id()); }
QString ComparativeAnalysis::kind() const { return kindOf(ComparativeAnalysisWire(_raw)); }
// A run without a status counts as queued, and therefore as running, until the service reports
// something else.
QString ComparativeAnalysis::status() const {
  return nonEmptyTextOr(ComparativeAnalysisWire(_raw).status(), QStringLiteral("queued"));
}
// No default text is supplied, so callers can tell a run without an error from one that has a
// message.
std::optional<QString> ComparativeAnalysis::error() const {
  return nonEmptyText(ComparativeAnalysisWire(_raw).error());
}
qint64 ComparativeAnalysis::creditsCharged() const {
  return ComparativeAnalysisWire(_raw).creditsCharged().value_or(0);
}
std::optional<QDateTime> ComparativeAnalysis::createdAt() const {
  return timeOf(ComparativeAnalysisWire(_raw).createdAt());
}
std::optional<QDateTime> ComparativeAnalysis::completedAt() const {
  return timeOf(ComparativeAnalysisWire(_raw).completedAt());
}
QList<qint64> ComparativeAnalysis::paperIds() const {
  return listOr(ComparativeAnalysisWire(_raw).paperIds());
}
// An absent value becomes an empty object, so the returned pointer can be dereferenced without a
// null check.
JsonPtr ComparativeAnalysis::parameters() const {
  return objectOrEmpty(ComparativeAnalysisWire(_raw).parameters().value_or(nullptr));
}

// Status texts outside the known set, such as "paused", make all four state tests false; callers
// must not take "not running" to mean complete or failed.
bool ComparativeAnalysis::isRunning() const {
  const QString state = status();
  return state == QLatin1String("queued") || state == QLatin1String("running");
}
// An outdated run still counts as complete, so isOutdated implies isComplete. Test isOutdated
// first where the two need different handling.
bool ComparativeAnalysis::isComplete() const {
  const QString state = status();
  return state == QLatin1String("complete") || state == QLatin1String("outdated");
}
bool ComparativeAnalysis::isOutdated() const { return status() == QLatin1String("outdated"); }
bool ComparativeAnalysis::isFailed() const { return status() == QLatin1String("failed"); }

// Gives null both for a run of another kind and for a run without a result object, and the four
// typed getters turn either into nullopt. The kind is compared first so that, say, a methodology
// object is never read as a table.
JsonPtr ComparativeAnalysis::resultOf(const char* kind) const {
  const ComparativeAnalysisWire analysis(_raw);
  if (kindOf(analysis) != QLatin1String(kind)) return nullptr;
  return analysis.result().value_or(nullptr);
}

std::optional<TableResult> ComparativeAnalysis::result() const {
  if (auto object = resultOf("table")) return TableResult::fromJson(std::move(object));
  return std::nullopt;
}
std::optional<MethodologyResult> ComparativeAnalysis::methodology() const {
  if (auto object = resultOf("methodology")) return MethodologyResult::fromJson(object);
  return std::nullopt;
}
std::optional<GapResult> ComparativeAnalysis::gapResult() const {
  if (auto object = resultOf("gaps")) return GapResult::fromJson(object);
  return std::nullopt;
}
std::optional<AgreementResult> ComparativeAnalysis::agreements() const {
  if (auto object = resultOf("agreements")) return AgreementResult::fromJson(object);
  return std::nullopt;
}

// --- workspace ----------------------------------------------------------------------

ComparisonWorkspace ComparisonWorkspace::fromJson(JsonPtr json) {
  return ComparisonWorkspace(objectOrEmpty(std::move(json)));
}
QString ComparisonWorkspace::id() const { return nonEmptyTextOr(ComparisonWorkspaceWire(_raw).id()); }
QString ComparisonWorkspace::title() const {
  return nonEmptyTextOr(ComparisonWorkspaceWire(_raw).title(), QStringLiteral("Comparison"));
}
QList<ComparisonPaper> ComparisonWorkspace::papers() const {
  // Elements that are not objects are dropped, so a position here can differ from the position in
  // raw: of [paper, 3, paper] the second paper has index 1, not 2.
  return valuesFrom<ComparisonPaper>(ComparisonWorkspaceWire(_raw).papers());
}
QList<ComparativeAnalysis> ComparisonWorkspace::analyses() const {
  return valuesFrom<ComparativeAnalysis>(ComparisonWorkspaceWire(_raw).analyses());
}
QList<ComparisonColumn> ComparisonWorkspace::suggestedColumns() const {
  return valuesFrom<ComparisonColumn>(ComparisonWorkspaceWire(_raw).suggestedColumns());
}
bool ComparisonWorkspace::pinned() const { return onlyTrue(ComparisonWorkspaceWire(_raw).pinned()); }
std::optional<QDateTime> ComparisonWorkspace::updatedAt() const {
  return timeOf(ComparisonWorkspaceWire(_raw).updatedAt());
}

// Sorts all runs by creation time and then keeps the first one met of each kind. The result holds
// copies of the runs, and its order is that of the sorted list.
WireMap<ComparativeAnalysis> ComparisonWorkspace::latestByKind() const {
  struct Entry {
    // An empty optional compares less than any value, so under the descending comparison undated
    // runs go last, even behind a run from 1990. Replacing it with 0 would put undated runs ahead
    // of times before 1970.
    std::optional<qint64> created;
    ComparativeAnalysis analysis;
  };
  // The time is read once per run here, so the comparisons in the sort do not parse it again. The
  // sort has to be stable because equal or missing times must keep the order in which the service
  // sent the runs.
  QList<Entry> entries;
  for (const auto& analysis : analyses()) {
    const auto created = analysis.createdAt();
    entries.append({created ? std::optional<qint64>(created->toMSecsSinceEpoch()) : std::nullopt, analysis});
  }
  // Newest first; a run without a readable time is older than any with one.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.created > b.created; });
  // Since the list is newest first, a kind already present belongs to a newer run and the older
  // one is skipped. Table runs of 1 and 3 April with a gaps run of 2 April give table (3 April),
  // then gaps.
  WireMap<ComparativeAnalysis> out;
  for (const auto& entry : entries) {
    const QString kind = entry.analysis.kind();
    if (!out.contains(kind)) out.insert(kind, entry.analysis);
  }
  return out;
}

// The map is a local, so the run is returned as a copy and not as a pointer into it. Keys come
// from kind(), which is never empty, so asking for an empty kind finds nothing; ask for "table"
// instead.
std::optional<ComparativeAnalysis> ComparisonWorkspace::latestOf(const QString& kind) const {
  const auto latest = latestByKind();
  if (const auto* analysis = latest.find(kind)) return *analysis;
  return std::nullopt;
}

std::optional<ComparativeAnalysis> ComparisonWorkspace::latestTable() const {
  return latestOf(QStringLiteral("table"));
}

// Counts kinds, not runs. A kind whose newest run is still running adds nothing, even if an older
// run of that kind is complete.
qint64 ComparisonWorkspace::resultCount() const {
  qint64 count = 0;
  for (const auto& [kind, analysis] : latestByKind()) {
    if (analysis.isComplete()) ++count;
  }
  return count;
}

// --- summary ------------------------------------------------------------------------

ComparisonSummary ComparisonSummary::fromJson(JsonPtr json) {
  return ComparisonSummary(objectOrEmpty(std::move(json)));
}

// Builds an object with the property names that the summary getters read, then wraps it like one
// that was sent. A property added to the summary has to be written here too, or summaries made
// from a workspace will show its default.
ComparisonSummary ComparisonSummary::ofWorkspace(const ComparisonWorkspace& workspace) {
  const ComparisonWorkspaceWire wire(workspace.raw());
  const auto latest = workspace.latestByKind();
  // Looks at the newest run of each kind, so an outdated run that has been followed by a newer one
  // of its kind does not set the flag.
  const bool outdated =
      std::any_of(latest.begin(), latest.end(), [](const auto& entry) { return entry.second.isOutdated(); });
  // Follows the same rule as ComparisonWorkspace::resultCount but reuses the map above, which
  // avoids a second sort. The two must change together.
  qint64 results = 0;
  for (const auto& [kind, analysis] : latest) {
    if (analysis.isComplete()) ++results;
  }
  // Times are passed on as the text received, without parsing and formatting them again; an absent
  // one is written as JSON null.
  const auto textOrNull = [](const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json();
  };

  Json out = Json::object();
  out["id"] = workspace.id().toStdString();
  out["title"] = workspace.title().toStdString();
  out["paper_count"] = listOr(wire.papers()).size();
  // Counts all runs, including older ones of the same kind, so it can exceed result_count: five
  // runs may give three results.
  out["analysis_count"] = listOr(wire.analyses()).size();
  out["result_count"] = results;
  out["has_outdated"] = outdated;
  out["pinned"] = workspace.pinned();
  out["archived_at"] = textOrNull(wire.archivedAt());
  out["created_at"] = textOrNull(wire.createdAt());
  out["updated_at"] = textOrNull(wire.updatedAt());
  return ComparisonSummary(shareJson(std::move(out)));
}

QString ComparisonSummary::id() const { return nonEmptyTextOr(ComparisonSummaryWire(_raw).id()); }
QString ComparisonSummary::title() const {
  return nonEmptyTextOr(ComparisonSummaryWire(_raw).title(), QStringLiteral("Comparison"));
}
qint64 ComparisonSummary::paperCount() const { return ComparisonSummaryWire(_raw).paperCount().value_or(0); }
qint64 ComparisonSummary::analysisCount() const {
  return ComparisonSummaryWire(_raw).analysisCount().value_or(0);
}
// Falls back from result_count to analysis_count and then to 0. The fallback depends on presence,
// not on size, so a result_count of 0 is kept.
qint64 ComparisonSummary::resultCount() const {
  const ComparisonSummaryWire wire(_raw);
  return wire.resultCount().value_or(wire.analysisCount().value_or(0));
}
bool ComparisonSummary::hasOutdated() const {
  return ComparisonSummaryWire(_raw).hasOutdated().value_or(false);
}
bool ComparisonSummary::pinned() const { return onlyTrue(ComparisonSummaryWire(_raw).pinned()); }
std::optional<QDateTime> ComparisonSummary::archivedAt() const {
  return timeOf(ComparisonSummaryWire(_raw).archivedAt());
}
std::optional<QDateTime> ComparisonSummary::createdAt() const {
  return timeOf(ComparisonSummaryWire(_raw).createdAt());
}
std::optional<QDateTime> ComparisonSummary::updatedAt() const {
  return timeOf(ComparisonSummaryWire(_raw).updatedAt());
}

// --- quote --------------------------------------------------------------------------

AnalysisQuote AnalysisQuote::fromJson(JsonPtr json) { return AnalysisQuote(objectOrEmpty(std::move(json))); }
// The total is read from its own property and not added up from the two parts, so it reads 0 when
// absent even if the parts are there.
qint64 AnalysisQuote::credits() const { return AnalysisQuoteWire(_raw).credits().value_or(0); }
qint64 AnalysisQuote::analysisCredits() const {
  return AnalysisQuoteWire(_raw).analysisCredits().value_or(0);
}
qint64 AnalysisQuote::summaryCredits() const { return AnalysisQuoteWire(_raw).summaryCredits().value_or(0); }
QList<qint64> AnalysisQuote::missingSummaryPaperIds() const {
  return listOr(AnalysisQuoteWire(_raw).missingSummaryPaperIds());
}
qint64 AnalysisQuote::balance() const { return AnalysisQuoteWire(_raw).balance().value_or(0); }
QString AnalysisQuote::payerName() const { return nonEmptyTextOr(AnalysisQuoteWire(_raw).payerName()); }
// Without an explicit permission from the service the run is refused.
bool AnalysisQuote::canRun() const { return AnalysisQuoteWire(_raw).canRun().value_or(false); }
std::optional<QString> AnalysisQuote::reason() const {
  return nonEmptyText(AnalysisQuoteWire(_raw).reason());
}

}  // namespace quorvel
