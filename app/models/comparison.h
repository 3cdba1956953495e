#pragma once

// Comparisons of chosen papers and their analysis runs: a comparison as listed
// and as opened, its papers, one analysis run with its typed result, the price
// of a run, and the evidence table with its columns, rows and cells.
//
// Every value keeps its service object as `raw` and reads each property on
// access; reading never fails. Changes are made by building a new value over an
// edited copy of raw.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/analysis_results.h"
#include "models/json.h"
#include "models/wire/wire_view.h"

namespace quorvel {

// One column of an evidence table.
class ComparisonColumn {
 public:
  static ComparisonColumn fromJson(JsonPtr json);
  static ComparisonColumn fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString key() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString description() const;
  // {"key", "label", "description"} with the defaults applied, as columns are sent.
  [[nodiscard]] Json toJson() const;

 private:
  explicit ComparisonColumn(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The value of one column for one paper; addressed by the analysis id, the
// row's paper id and the column key.
class ComparisonCell {
 public:
  static ComparisonCell fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString value() const;
  [[nodiscard]] bool reported() const;
  [[nodiscard]] bool edited() const;
  [[nodiscard]] QString quote() const;
  [[nodiscard]] std::optional<qint64> page() const;

 private:
  explicit ComparisonCell(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class TableResultRow {
 public:
  static TableResultRow fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 paperId() const;
  // The cells by column key, in the order sent; non-object members are left out.
  [[nodiscard]] WireMap<ComparisonCell> cells() const;

 private:
  explicit TableResultRow(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class TableResult {
 public:
  static TableResult fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<ComparisonColumn> columns() const;
  [[nodiscard]] QList<TableResultRow> rows() const;

 private:
  explicit TableResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class ComparisonPaper {
 public:
  static ComparisonPaper fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // Below 1: no library paper.
  [[nodiscard]] qint64 id() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] bool parsedReady() const;
  [[nodiscard]] bool summaryReady() const;
  [[nodiscard]] bool unavailable() const;

 private:
  explicit ComparisonPaper(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class ComparativeAnalysis {
 public:
  static ComparativeAnalysis fromJson(JsonPtr json);
  static ComparativeAnalysis fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  // "table" (also when absent), "methodology", "gaps" or "agreements".
  [[nodiscard]] QString kind() const;
  [[nodiscard]] QString status() const;
  [[nodiscard]] std::optional<QString> error() const;
  [[nodiscard]] qint64 creditsCharged() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;
  [[nodiscard]] std::optional<QDateTime> completedAt() const;
  [[nodiscard]] QList<qint64> paperIds() const;
  // The parameters the run was started with; an empty object when absent.
  [[nodiscard]] JsonPtr parameters() const;

  // Queued or running.
  [[nodiscard]] bool isRunning() const;
  // Complete or outdated.
  [[nodiscard]] bool isComplete() const;
  [[nodiscard]] bool isOutdated() const;
  [[nodiscard]] bool isFailed() const;

  // The typed result, only for a run of the matching kind with an object result.
  [[nodiscard]] std::optional<TableResult> result() const;
  [[nodiscard]] std::optional<MethodologyResult> methodology() const;
  [[nodiscard]] std::optional<GapResult> gapResult() const;
  [[nodiscard]] std::optional<AgreementResult> agreements() const;

 private:
  explicit ComparativeAnalysis(JsonPtr raw) : _raw(std::move(raw)) {}
  [[nodiscard]] JsonPtr resultOf(const char* kind) const;
  JsonPtr _raw;
};

class ComparisonWorkspace {
 public:
  static ComparisonWorkspace fromJson(JsonPtr json);
  static ComparisonWorkspace fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] QList<ComparisonPaper> papers() const;
  // Every run, possibly several of one kind, in the service's order.
  [[nodiscard]] QList<ComparativeAnalysis> analyses() const;
  [[nodiscard]] QList<ComparisonColumn> suggestedColumns() const;
  [[nodiscard]] bool pinned() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;

  // The newest run of each kind by creation time (a run without a readable time
  // counts as oldest; ties keep the service's order), newest kind first.
  [[nodiscard]] WireMap<ComparativeAnalysis> latestByKind() const;
  [[nodiscard]] std::optional<ComparativeAnalysis> latestOf(const QString& kind) const;
  [[nodiscard]] std::optional<ComparativeAnalysis> latestTable() const;
  // The kinds whose latest run is complete (outdated included).
  [[nodiscard]] qint64 resultCount() const;

 private:
  explicit ComparisonWorkspace(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class ComparisonSummary {
 public:
  static ComparisonSummary fromJson(JsonPtr json);
  static ComparisonSummary fromJson(Json json) { return fromJson(shareJson(std::move(json))); }
  // The summary of an opened comparison, reading back like one the service sent.
  static ComparisonSummary ofWorkspace(const ComparisonWorkspace& workspace);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] qint64 paperCount() const;
  [[nodiscard]] qint64 analysisCount() const;
  // "result_count", else analysisCount.
  [[nodiscard]] qint64 resultCount() const;
  [[nodiscard]] bool hasOutdated() const;
  [[nodiscard]] bool pinned() const;
  [[nodiscard]] std::optional<QDateTime> archivedAt() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;

 private:
  explicit ComparisonSummary(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The service's price for running one analysis kind.
class AnalysisQuote {
 public:
  static AnalysisQuote fromJson(JsonPtr json);
  static AnalysisQuote fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The total price, sent back as the quoted price when the run starts.
  [[nodiscard]] qint64 credits() const;
  [[nodiscard]] qint64 analysisCredits() const;
  [[nodiscard]] qint64 summaryCredits() const;
  [[nodiscard]] QList<qint64> missingSummaryPaperIds() const;
  [[nodiscard]] qint64 balance() const;
  [[nodiscard]] QString payerName() const;
  [[nodiscard]] bool canRun() const;
  [[nodiscard]] std::optional<QString> reason() const;

 private:
  explicit AnalysisQuote(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
