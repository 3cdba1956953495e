#pragma once

// The Discover state of one open project: the current seed and the service's
// view of it (the last scan, ranked candidates, seed options, sources, digest),
// the tabs, search and filters over the candidates, the selection, the sources
// chosen for a scan, and the life of a scan the service runs. A running scan
// is followed by a one-shot 4 s poll that each successful load re-arms and by
// the project's "discover" events, which patch progress without a request.
//
// Seeds compare by identity: every setSeed (and the replacement of a seed that
// lacked its identifier) starts a new seed generation, and any answer that
// arrives for an older generation is dropped. Per-seed memories (the source
// choice, the snapshot taken when a scan starts, the auto-scan attempts) are
// tied to the view's seed key, never to the seed value.
//
// Triage and adding change nothing before the service answers; then only the
// candidate named is patched. Nothing is kept offline and nothing is queued.
//
// Owned by the project session (one per project) and shared by the desktop
// page and the phone screens.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <map>
#include <memory>
#include <optional>

#include "data/api/discover_api.h"
#include "data/clock.h"
#include "features/discover/discover_filters.h"
#include "models/change_notifier.h"
#include "models/discover.h"

namespace quorvel {

class ProjectSession;
class QuorvelApi;
struct SseEvent;

struct DiscoverScanResult {
  // Candidates of the finished scan that were not listed when it started,
  // leaving out those held in the library or dismissed.
  qint64 found = 0;
  // When the seed's scan before this one finished.
  std::optional<QDateTime> previous;
  bool failed = false;
};

class DiscoverController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(4);
  static inline const QString kKeepOneSource = QStringLiteral("Keep at least one source for the digest");

  struct Options {
    bool autoScan = false;
    std::optional<DiscoverSeed> initialSeed;
  };

  // Listens to the session's "discover" events and starts the first load.
  DiscoverController(QuorvelApi& api, ProjectSession& session, Options options);
  DiscoverController(QuorvelApi& api, ProjectSession& session)
      : DiscoverController(api, session, Options{}) {}
  ~DiscoverController() override;
  // The session's one controller, made on first use.
  static DiscoverController& of(ProjectSession& session, QuorvelApi& api);

  static DiscoverSeed brief() { return DiscoverSeed{QStringLiteral("brief"), {}, {}, {}, {}}; }

  // ---- The seed and its view

  // Never fails: a failure becomes the error text and the view stays.
  QCoro::Task<> load();
  QCoro::Task<> setSeed(DiscoverSeed seed);
  void setTab(DiscoverTab tab);
  void setSearch(const QString& text);
  void setFilters(const DiscoverFilters& filters);
  void select(const QString& workId);
  void clearSelection();
  void setAutoScan(bool on) { _autoScan = on; }
  void maybeAutoScan();

  // ---- Scans and sources

  // An empty list does nothing. Fails with the request's error.
  QCoro::Task<> startScan(QStringList sources);
  // Fails with kKeepOneSource (a std::logic_error) when the digest would be
  // left without sources, or with the request's error (the choice springs back).
  QCoro::Task<> toggleSource(QString sourceId);

  // ---- Triage and adding

  QCoro::Task<> toggleShortlist(Candidate candidate);
  QCoro::Task<> toggleDismiss(Candidate candidate);
  QCoro::Task<> restoreTriage(QString workId, QString state);
  QCoro::Task<> putBack(Candidate candidate);
  [[nodiscard]] std::optional<qint64> folderFor(const Candidate& candidate) const;
  // "the library" without a folder or when the folder is no longer listed.
  [[nodiscard]] QString folderNameFor(const Candidate& candidate) const;
  void pickFolder(const Candidate& candidate, qint64 folderId);
  QCoro::Task<DiscoverAddResult> addOne(Candidate candidate, bool referenceOnly);
  // Also for adds made elsewhere (the overview's suggestions).
  void recordAdded(const QString& workId, const DiscoverAddResult& result);
  // Deletes the paper, then resets the triage; stops at the first failure.
  QCoro::Task<> undoReferenceOnly(QString workId, qint64 paperId);
  QCoro::Task<DiscoverAddAllResult> addAll(QList<Candidate> candidates);
  QCoro::Task<> toggleDigest(QStringList sources);

  void dispose();

  // ---- State

  [[nodiscard]] const std::optional<DiscoverView>& view() const { return _view; }
  [[nodiscard]] const DiscoverSeed& seed() const { return _seed; }
  // Grows with every new seed; answers for an older one are dropped.
  [[nodiscard]] qint64 seedGeneration() const { return _seedGeneration; }
  // A full load of the current seed is in flight.
  [[nodiscard]] bool loading() const;
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] DiscoverTab tab() const { return _tab; }
  [[nodiscard]] const std::optional<QString>& selectedId() const { return _selectedId; }
  [[nodiscard]] bool selectionCleared() const { return _selectionCleared; }
  [[nodiscard]] const DiscoverFilters& filters() const { return _filters; }
  [[nodiscard]] const QString& search() const { return _search; }
  [[nodiscard]] bool autoScan() const { return _autoScan; }
  [[nodiscard]] bool starting() const { return _starting; }
  [[nodiscard]] bool savingDigest() const { return _savingDigest; }
  [[nodiscard]] bool savingSources() const { return _savingSources; }
  [[nodiscard]] bool adding() const { return _adding; }
  [[nodiscard]] qint64 addedCount() const { return _addedCount; }
  [[nodiscard]] bool disposed() const { return _disposed; }
  [[nodiscard]] bool polling() const { return _pollTimer != nullptr && _pollTimer->isActive(); }
  [[nodiscard]] const QString& projectId() const { return _projectId; }

  [[nodiscard]] bool scanning() const;
  [[nodiscard]] const DiscoverBuckets& buckets() const;
  [[nodiscard]] QList<Candidate> currentList() const;
  [[nodiscard]] std::optional<Candidate> selected() const;
  [[nodiscard]] QSet<QString> chosenSources() const;
  [[nodiscard]] QStringList chosenSourceIds() const;
  [[nodiscard]] QStringList scanSources() const;

 signals:
  // One per scan that ended while it was watched; only listeners present
  // then hear it.
  void scanFinished(const quorvel::DiscoverScanResult& result);
  // The failure text of an automatic scan that could not start.
  void autoScanFailed(const QString& message);

 private:
  struct SourceChoice {
    QSet<QString> ids;
    QString seedKey;
  };
  struct ScanSnapshot {
    QSet<QString> workIds;
    QString seedKey;
    std::optional<QDateTime> previous;
  };
  struct BucketCache {
    JsonPtr view;
    DiscoverFilters filters;
    QString search;
    DiscoverBuckets buckets;
  };

  void notify();
  void onEvent(const SseEvent& event);
  QCoro::Task<> refresh();
  void syncSeedDefaults();
  void watchScan();
  void schedulePoll();
  void runAutoScan();
  QCoro::Task<> autoStart(QStringList sources);
  void replaceView(Json json);
  void patchCandidate(const QString& workId, const std::optional<JsonPtr>& triage);
  void newSeed(DiscoverSeed seed);
  QCoro::Task<> sendTriage(Candidate candidate, QString state, std::optional<qint64> folderId,
                           bool dismissing);

  QuorvelApi& _api;
  ProjectSession& _session;
  Clock& _clock;
  QString _projectId;
  bool _autoScan = false;
  DiscoverSeed _seed;
  qint64 _seedGeneration = 0;
  std::optional<DiscoverView> _view;
  // The full loads in flight, by ticket, with the seed generation each was
  // sent for.
  std::map<qint64, qint64> _loads;
  qint64 _nextLoad = 0;
  std::optional<QString> _error;
  DiscoverTab _tab = DiscoverTab::results;
  std::optional<QString> _selectedId;
  bool _selectionCleared = false;
  QHash<QString, qint64> _folderPicks;
  bool _starting = false;
  bool _savingDigest = false;
  bool _savingSources = false;
  bool _adding = false;
  DiscoverFilters _filters;
  QString _search;
  qint64 _addedCount = 0;
  std::optional<SourceChoice> _sourceChoice;
  std::optional<ScanSnapshot> _scanSnapshot;
  QSet<QString> _autoScannedSeeds;
  std::unique_ptr<TimerHandle> _pollTimer;
  QMetaObject::Connection _events;
  bool _disposed = false;
  mutable std::optional<BucketCache> _bucketCache;
  // The view's candidates decoded for the split, while the view is the same object.
  mutable JsonPtr _entriesView;
  mutable std::vector<DiscoverEntry> _entries;
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::DiscoverScanResult)
