#pragma once

// The state of one paper's detail pane. Each resource of the paper (record,
// files, exhibits, figures, references, citation statistics, processing
// queue, linked notes, summaries, significance) is a PaperPart, loaded from
// the service the first time a tab asks for it and again only on refresh or
// after a failed load. While the service works on the paper two polls run on
// the injected clock: figures every 2.5 s while images are extracted, the
// queue every 8 s while the paper waits for processing (not while it waits
// for credits). Loads never fail towards the view: the failure is logged and
// kept in the part; actions show their failures as toasts.
//
// The jobs that keep their own state are parts the controller owns and
// forwards: PaperFileActions (uploads, removing, the main file, saving),
// PaperTranslations and PaperReferenceActions (authors, imports, matches and
// the bibliography parse). A caller that uses one job only may hold that
// part. Each change is told at once through changed() and, once per
// event-loop turn, by its flag (Change) through changesFlushed().

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "features/paper/image_bytes_cache.h"
#include "features/paper/paper_file_actions.h"
#include "features/paper/paper_reference_actions.h"
#include "features/paper/paper_translations.h"
#include "models/change_notifier.h"
#include "models/paper.h"
#include "models/paper_files.h"
#include "models/paper_record.h"
#include "models/paper_record_patch.h"
#include "models/paper_references.h"
#include "models/paper_summaries.h"

namespace quorvel {

class AppController;
class AppHost;
class LibraryController;
class ProjectSession;
class QuorvelApi;

// One lazily loaded resource of the paper.
template <class T>
struct PaperPart {
  std::optional<T> value;
  bool loading = false;
  // A load has started; cleared to make the next plain load fetch again.
  bool loaded = false;
  std::exception_ptr error;
};

class PaperDetailController : public ChangeNotifier {
  Q_OBJECT

 public:
  // Which state changed, as changesFlushed() delivers it.
  enum Change : ChangeFlags {
    recordChanged = 1U << 0,
    filesChanged = 1U << 1,
    exhibitsChanged = 1U << 2,
    mediaChanged = 1U << 3,
    referencesChanged = 1U << 4,
    citationsChanged = 1U << 5,
    queueChanged = 1U << 6,
    notesChanged = 1U << 7,
    summariesChanged = 1U << 8,
    significanceChanged = 1U << 9,
    uploadsChanged = 1U << 10,  // the files being sent and their progress
    actionsChanged = 1U << 11,  // an action started or ended (extracting, translating, importing, parsing)
    paperChanged = 1U << 12,    // a newer copy of the paper itself (its statuses, its file)
    // What the paper's actions may do: the connection, the right to spend
    // the project's credits (can()) or whose credits pay (payerName()).
    accessChanged = 1U << 13,
  };

  static constexpr Clock::Duration mediaPollInterval = std::chrono::milliseconds(2500);
  static constexpr Clock::Duration queuePollInterval = std::chrono::seconds(8);

  PaperDetailController(QuorvelApi& api, AppController& app, AppHost& host, LibraryController& library,
                        Paper paper, ProjectSession& session, QObject* parent = nullptr);
  ~PaperDetailController() override;

  // ---- The parts: files and uploads, translations, references and authors.
  // Callers reach each job through its part; the controller itself keeps the
  // paper, the loads of its parts and the record edits.
  [[nodiscard]] PaperFileActions& fileActions() { return *_fileActions; }
  [[nodiscard]] const PaperFileActions& fileActions() const { return *_fileActions; }
  [[nodiscard]] PaperTranslations& translations() { return *_translations; }
  [[nodiscard]] const PaperTranslations& translations() const { return *_translations; }
  [[nodiscard]] PaperReferenceActions& referenceActions() { return *_referenceActions; }
  [[nodiscard]] const PaperReferenceActions& referenceActions() const { return *_referenceActions; }

  // ---- Loads (never throw; a failure is kept in the part)
  QCoro::Task<> loadRecord(bool refresh = false);
  QCoro::Task<> loadFiles(bool refresh = false);
  QCoro::Task<> loadExhibits(bool refresh = false);
  QCoro::Task<> loadMedia(bool refresh = false);
  QCoro::Task<> loadReferences(bool refresh = false);
  QCoro::Task<> loadQueue(bool refresh = false);
  QCoro::Task<> loadSummaries(bool refresh = false);
  QCoro::Task<> loadCitations(bool refresh = false);
  QCoro::Task<> loadNotes();
  QCoro::Task<> loadSignificance();
  // The pane's first load: the record at once; online also the files,
  // exhibits, figures, references and queue. None is waited for.
  void loadCounts();
  // The copy of the paper the view shows now; the polls follow its status.
  // A copy that differs is told by paperChanged.
  void update(Paper paper);
  void dispose();

  // ---- Actions (failures are shown, never thrown)
  QCoro::Task<> process();
  QCoro::Task<> extractMedia();
  QCoro::Task<> extractFiguresTables();
  // A figure's bytes; one request per image and size while it stays cached,
  // and again after a failure.
  QCoro::Task<QByteArray> image(qint64 mediaId, bool thumbnail);

  // ---- Record edits (paper_record_edits.cpp)
  // Shows the edit at once and sends it (offline: queues it) after the edits
  // before it were answered, on the version their answers gave. A refused
  // edit is taken back without touching the others and rethrown.
  QCoro::Task<> updateRecord(Json patch);
  // Replace the whole author or funding list; only with a connection (else
  // "This change needs a connection." and an offline_required failure). They
  // wait for the record writes before them, show the list at once, and put
  // the record back and rethrow when the service refuses.
  QCoro::Task<> setAuthors(QList<AuthorInput> authors);
  QCoro::Task<> setFunding(QList<FundingInput> funding);

  // ---- State
  [[nodiscard]] const Paper& paper() const { return _paper; }
  [[nodiscard]] QString extractionStatus() const;
  // The user may spend credits in this project.
  [[nodiscard]] bool can() const;
  // Whose credits pay for paper actions; none when the user pays.
  [[nodiscard]] std::optional<QString> payerName() const;
  [[nodiscard]] const PaperPart<PaperRecord>& record() const { return _record; }
  [[nodiscard]] const PaperPart<PaperAttachments>& files() const { return _files; }
  [[nodiscard]] const PaperPart<PaperExhibits>& exhibits() const { return _exhibits; }
  [[nodiscard]] const PaperPart<QList<PaperMedia>>& media() const { return _media; }
  [[nodiscard]] const PaperPart<QList<PaperReference>>& references() const { return _references; }
  [[nodiscard]] const PaperPart<CitationStats>& citationStats() const { return _citationStats; }
  [[nodiscard]] const PaperPart<PaperQueue>& queue() const { return _queue; }
  [[nodiscard]] const PaperPart<QList<PaperNoteSummary>>& notes() const { return _notes; }
  [[nodiscard]] const PaperPart<PaperSummaries>& summaries() const { return _summaries; }
  [[nodiscard]] const PaperPart<PaperSignificance>& significance() const { return _significance; }
  [[nodiscard]] bool extractingMedia() const { return _extractingMedia; }
  [[nodiscard]] bool extractingFigures() const { return _extractingFigures; }
  [[nodiscard]] bool mediaPolling() const { return _mediaPoll != nullptr; }
  [[nodiscard]] bool queuePolling() const { return _queuePoll != nullptr; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  // What the parts use of the pane's state: they tell their changes, show
  // their toasts and refresh through the controller.
  friend class PaperFileActions;
  friend class PaperTranslations;
  friend class PaperReferenceActions;
  void showFiles(PaperAttachments files);
  // The next plain load of the citation statistics fetches again.
  void forgetCitations() { _citationStats.loaded = false; }

  template <class T>
  QCoro::Task<> loadPart(PaperPart<T>& part, QCoro::Task<T> (PaperDetailController::*loader)(), bool refresh,
                         ChangeFlags flag);
  QCoro::Task<PaperRecord> fetchRecord();
  QCoro::Task<PaperAttachments> fetchFiles();
  QCoro::Task<PaperExhibits> fetchExhibits();
  QCoro::Task<QList<PaperMedia>> fetchMedia();
  QCoro::Task<QList<PaperReference>> fetchReferences();
  QCoro::Task<PaperQueue> fetchQueue();
  QCoro::Task<PaperSummaries> fetchSummaries();
  QCoro::Task<CitationStats> fetchCitations();
  QCoro::Task<QList<PaperNoteSummary>> fetchNotes();
  QCoro::Task<PaperSignificance> fetchSignificance();

  QCoro::Task<> cacheRecord(PaperRecord record);
  // The record as the service has it with the edits not answered yet.
  void showRecord();
  enum class RecordList { authors, funding };
  QCoro::Task<> replaceList(RecordList which, QList<AuthorInput> authors, QList<FundingInput> funding);

  // The connection, the spending right and the payer, as last told.
  struct Access {
    bool online = false;
    bool can = false;
    std::optional<QString> payer;
    bool operator==(const Access&) const = default;
  };
  [[nodiscard]] Access access() const;
  // Tells accessChanged when the application or the session moved it.
  void followAccess();

  void syncPolls(bool force = false);
  void onMediaTick();
  // Notifies after the current step, so a load started inside a rebuild
  // does not notify into it.
  void scheduleNotify(ChangeFlags flags);
  void notify(ChangeFlags flags);
  void refreshPaper();
  void refreshBalance();
  // The error toast: the service's message, after `prefix` when given.
  void say(const std::exception_ptr& error, const QString& prefix = QString());
  void inform(const QString& text);

  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  LibraryController& _library;
  ProjectSession& _session;
  Clock& _clock;
  Paper _paper;

  PaperPart<PaperRecord> _record;
  PaperPart<PaperAttachments> _files;
  PaperPart<PaperExhibits> _exhibits;
  PaperPart<QList<PaperMedia>> _media;
  PaperPart<QList<PaperReference>> _references;
  PaperPart<CitationStats> _citationStats;
  PaperPart<PaperQueue> _queue;
  PaperPart<QList<PaperNoteSummary>> _notes;
  PaperPart<PaperSummaries> _summaries;
  PaperPart<PaperSignificance> _significance;

  // Record edits go out one after another: each waits for the one before.
  std::optional<PaperRecord> _confirmedRecord;
  QList<Json> _pendingPatches;
  SharedRun<> _recordChain;

  bool _extractingMedia = false;
  bool _extractingFigures = false;
  std::unique_ptr<TimerHandle> _mediaPoll;
  std::unique_ptr<TimerHandle> _queuePoll;
  ChangeFlags _scheduledFlags = 0;
  Access _access;
  bool _disposed = false;
  ImageBytesCache _images;
  // Children of the controller, made in its constructor.
  PaperFileActions* _fileActions = nullptr;
  PaperTranslations* _translations = nullptr;
  PaperReferenceActions* _referenceActions = nullptr;
};

}  // namespace quorvel
