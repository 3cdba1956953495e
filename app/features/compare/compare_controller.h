#pragma once

// The comparisons of one open project: the rail list of a view, the open
// comparison with its analyses, prices and runs, the live watch of a running
// analysis, evidence-table cell corrections and table exports. The project
// session makes one on first use and disposes it with the session; the Ask
// page, the comparison views, the draft and the dialogs share it.
//
// Operations that the host starts on behalf of the user (remove, create,
// quote, start, updateCell, the exports, ...) pass the service's failure on
// to their caller, who shows it; list loads, opening and the watch record
// their failures and keep what they had. Late answers are dropped: only the
// newest list load applies, and a watch tick replaces the open comparison
// only while it is still the open one.
//
// Cell corrections carry no version, so the writes of one analysis go out one
// after another, and a comparison fetched while a correction was on its way
// keeps the corrected analysis rather than putting the older one back.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "data/api/library_results.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/comparison.h"
#include "models/credit_catalogue.h"
#include "models/json.h"

namespace quorvel {

class ProjectSession;
class QuorvelApi;
class SseStream;
struct SseEvent;

// One analysis kind as every comparison screen names and prices it.
struct KindInfo {
  QString id;
  QString label;
  QString copy;
  // The key of the kind's price in the credit catalogue.
  QString actionKey;
};

// The four kinds in display order, which is also the tie-break of defaultKind.
const QList<KindInfo>& analysisKinds();
// The kind's record; the methodology record for an unknown id.
const KindInfo& kindInfo(const QString& id);
// The first kind, in display order, that the comparison has a run of;
// "methodology" when it has none.
QString defaultKind(const ComparisonWorkspace& comparison);
// The latest table run is complete (outdated included) and has a result.
bool hasExportableTable(const std::optional<ComparisonWorkspace>& comparison);

struct AnalysisRunRequest {
  QString comparisonId;
  QString kind;
  Json parameters = Json::object();
  AnalysisQuote quote;
  // The run to run again; none for a first run.
  std::optional<QString> rerunId;
};

struct KindQuote {
  QString kind;
  AnalysisQuote quote;
};

struct SavedDraft {
  ComparisonWorkspace comparison;
  QList<KindQuote> quotes;
};

struct KindFailure {
  std::exception_ptr error;
  QString kind;
};

struct ExportedTable {
  QByteArray bytes;
  QString title;
};

class CompareController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration watchInterval = std::chrono::seconds(4);
  // The papers the change-papers dialog offers in one answer.
  static constexpr qint64 libraryPageSize = 200;

  CompareController(QuorvelApi& api, ProjectSession& session, QObject* parent = nullptr);
  ~CompareController() override;

  [[nodiscard]] const QList<ComparisonSummary>& comparisons() const { return _comparisons; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const QString& view() const { return _view; }
  [[nodiscard]] const std::optional<ComparisonWorkspace>& current() const { return _current; }
  [[nodiscard]] bool opening() const { return _opening; }
  [[nodiscard]] const std::optional<QString>& openError() const { return _openError; }
  [[nodiscard]] bool quoting() const { return _quoting; }
  [[nodiscard]] bool exporting() const { return _exporting; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  // The analysis the watch follows, when one is followed.
  [[nodiscard]] const std::optional<QString>& watchedAnalysisId() const { return _watchedId; }
  [[nodiscard]] const QString& projectId() const;

  // A given view replaces the current one ("active", "archived" or "deleted").
  QCoro::Task<> loadList(std::optional<QString> view = std::nullopt);
  QCoro::Task<> select(QString id);
  [[nodiscard]] std::optional<ComparisonWorkspace> detailOf(const QString& id) const;
  // detailOf, else fetched and kept; none when the fetch failed.
  QCoro::Task<std::optional<ComparisonWorkspace>> loadDetail(QString id);

  QCoro::Task<> remove(QString id);
  // Pin, archive or restore, rename: shown at once, put back when refused.
  QCoro::Task<> change(QString id, std::optional<bool> archived = std::nullopt,
                       std::optional<bool> pinned = std::nullopt,
                       std::optional<QString> title = std::nullopt);
  QCoro::Task<ComparisonWorkspace> create(QList<qint64> paperIds, std::optional<QString> title);
  // Creates the comparison, then quotes each kind for it, one after another.
  // When a quote failed, the comparison made stays and the same draft saved
  // again (the same papers and title) quotes that one instead of making a
  // second.
  QCoro::Task<SavedDraft> saveDraft(QStringList kinds, QList<qint64> paperIds, std::optional<QString> title);
  // Replaces the papers and the name of the open comparison.
  QCoro::Task<> manage(QList<qint64> paperIds, QString title);
  QCoro::Task<AnalysisQuote> quote(QString comparisonId, QString kind, bool force, Json parameters);
  QCoro::Task<> start(AnalysisRunRequest request);
  // Runs each quoted kind; a failure is kept and the next kind still runs.
  QCoro::Task<QList<KindFailure>> runQuoted(QString comparisonId, QList<KindQuote> quotes);
  // Corrects one cell; `row` is the paper id of the table row.
  QCoro::Task<> updateCell(QString analysisId, qint64 row, QString columnKey, QString value);
  // The latest evidence table of the open comparison ("csv" or "markdown");
  // empty without one.
  QCoro::Task<QByteArray> exportBytes(QString format);
  // The CSV of a comparison's latest evidence table with its title; none
  // when it has no table result.
  QCoro::Task<std::optional<ExportedTable>> exportTableOf(QString id);

  [[nodiscard]] QString kindOf(const ComparisonWorkspace& comparison) const;
  void selectKind(const QString& comparisonId, const QString& kind);

  // The price catalogue of the signed-in account (asked once, shared).
  QCoro::Task<CreditCatalogue> catalogue();
  // Library papers to choose from, in the service's relevance order; with a
  // query, the ones the library's own search finds.
  QCoro::Task<PaperPage> libraryPapers(std::optional<QString> query = std::nullopt);

  // Ends the watch and every notification; requests still in flight finish
  // without notifying or arming anything.
  void dispose();

 private:
  friend struct CompareControllerProbe;

  void notify();
  QCoro::Task<> reload(QString id);
  void watchRunning();
  void stopWatch();
  void armTimer();
  QCoro::Task<> refresh();
  QCoro::Task<QByteArray> exportOf(QString analysisId, QString format);
  void reloadList();
  void onAnalysisEvent(const SseEvent& event);
  // Puts a fetched comparison in place: kept in details, and the corrected
  // analyses that the fetch may predate laid over it.
  ComparisonWorkspace settle(ComparisonWorkspace fetched, qint64 writesBefore);

  QuorvelApi& _api;
  ProjectSession& _session;
  Clock& _clock;

  QList<ComparisonSummary> _comparisons;
  bool _loading = false;
  QString _view = QStringLiteral("active");
  std::optional<ComparisonWorkspace> _current;
  bool _opening = false;
  std::optional<QString> _openError;
  bool _quoting = false;
  bool _exporting = false;
  QHash<QString, QString> _kindByComparison;
  QHash<QString, ComparisonWorkspace> _details;
  std::unique_ptr<TimerHandle> _pollTimer;
  std::unique_ptr<SseStream> _analysisEvents;
  std::optional<QString> _watchedId;
  qint64 _listGeneration = 0;
  // Counts select(): only the comparison chosen last becomes the open one.
  qint64 _selectGeneration = 0;
  bool _disposed = false;
  // The comparison a saveDraft made before one of its quotes failed, with
  // the papers and title it was made for.
  struct UnquotedDraft {
    QList<qint64> paperIds;
    std::optional<QString> title;
    ComparisonWorkspace comparison;
  };
  std::optional<UnquotedDraft> _unquotedDraft;

  // ---- cell corrections
  // The last write of each analysis: the next one waits for it.
  QHash<QString, SharedRun<>> _cellTail;
  // Writes sent and not yet answered, by analysis.
  QHash<QString, int> _cellPending;
  // The analysis each correction answered, with the count of answered
  // corrections at that moment.
  struct Corrected {
    ComparativeAnalysis analysis;
    qint64 answeredAt = 0;
  };
  QHash<QString, Corrected> _corrected;
  qint64 _cellAnswers = 0;
};

}  // namespace quorvel
