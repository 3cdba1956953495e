#pragma once

// The paper selected in a library's list and its summary: the service's
// summary when it answers (kept on this computer), else the kept copy.
// A summary that lands after another paper was selected is dropped.

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/api/library_results.h"
#include "models/change_notifier.h"
#include "models/paper.h"

namespace quorvel {

class AppController;
class QuorvelApi;

class LibrarySummary : public ChangeNotifier {
  Q_OBJECT

 public:
  // The services outlive the summary.
  LibrarySummary(QuorvelApi& api, AppController& app, QString projectId, QObject* parent = nullptr);

  QCoro::Task<> selectPaper(std::optional<qint64> id);
  // The summary of the selected paper, again.
  QCoro::Task<> loadSummary();
  // After the list loaded: the selection stays while the list holds it,
  // else the first listed paper is selected and its summary loads.
  void keepOrSelectFirst(const QList<Paper>& papers);

  [[nodiscard]] std::optional<qint64> selectedPaperId() const { return _selectedPaperId; }
  [[nodiscard]] const std::optional<SummaryData>& summary() const { return _summary; }
  [[nodiscard]] bool summaryLoading() const { return _summaryLoading; }
  [[nodiscard]] bool summaryFromCache() const { return _summaryFromCache; }
  // When the summary shown last came from the service (this computer's time).
  [[nodiscard]] const std::optional<QDateTime>& summaryFetchedAt() const { return _summaryFetchedAt; }

 private:
  QuorvelApi& _api;
  AppController& _app;
  const QString _projectId;

  std::optional<qint64> _selectedPaperId;
  std::optional<SummaryData> _summary;
  bool _summaryLoading = false;
  bool _summaryFromCache = false;
  std::optional<QDateTime> _summaryFetchedAt;
};

}  // namespace quorvel
