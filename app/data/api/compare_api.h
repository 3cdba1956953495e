#pragma once

// The endpoint group of comparisons of chosen papers and their analyses. The
// event stream of a running analysis is opened by its caller with the
// event-stream client. Holds only the shared client; calls may overlap freely
// and none is retried.

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/comparison.h"
#include "models/json.h"

namespace quorvel {

class ApiClient;

class CompareApi {
 public:
  explicit CompareApi(ApiClient& client) : _client(client) {}

  // The event stream of one analysis while it runs.
  static QString analysisEventsPath(const QString& analysisId);

  QCoro::Task<QList<ComparisonSummary>> list(QString projectId, std::optional<QString> view = std::nullopt);
  QCoro::Task<ComparisonWorkspace> get(QString comparisonId);
  QCoro::Task<ComparisonWorkspace> create(QString projectId, QList<qint64> paperIds,
                                          std::optional<QString> title = std::nullopt);
  QCoro::Task<ComparisonWorkspace> update(QString comparisonId, std::optional<QString> title = std::nullopt,
                                          std::optional<QList<qint64>> paperIds = std::nullopt,
                                          std::optional<bool> pinned = std::nullopt,
                                          std::optional<bool> archived = std::nullopt);
  // DELETE of the comparison ("delete" is a C++ keyword).
  QCoro::Task<> deleteComparison(QString comparisonId);
  QCoro::Task<AnalysisQuote> quote(QString comparisonId, QString kind, Json parameters = Json::object(),
                                   bool force = false);
  QCoro::Task<ComparativeAnalysis> run(QString comparisonId, QString kind, qint64 quotedCredits,
                                       Json parameters = Json::object());
  QCoro::Task<ComparativeAnalysis> rerun(QString analysisId, qint64 quotedCredits);
  // One evidence-table cell; answers the whole analysis after the edit.
  QCoro::Task<ComparativeAnalysis> updateCell(QString analysisId, qint64 paperId, QString columnKey,
                                              QString value);
  QCoro::Task<QByteArray> exportBytes(QString analysisId, QString format);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
