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

#include <QByteArray>
#include <QHash>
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
// One file being sent, from its acceptance to the end of its request.
struct PendingUpload {
  QString name;
  qint64 size = 0;
  double progress = 0;  // share of the request body sent, 0..1
};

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
  static constexpr Clock::Duration mediaPollInterval = std::chrono::milliseconds(2500);
  static constexpr Clock::Duration queuePollInterval = std::chrono::seconds(8);
  // The largest file the service takes as an attachment; exactly this size is accepted.
  static constexpr qint64 maxUploadBytes = 48LL * 1024 * 1024;

  PaperDetailController(QuorvelApi& api, AppController& app, AppHost& host, LibraryController& library,
                        Paper paper, ProjectSession& session, QObject* parent = nullptr);
  ~PaperDetailController() override;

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
  void update(Paper paper);
  void dispose();

  // ---- Actions (failures are shown, never thrown)
  QCoro::Task<> process();
  QCoro::Task<> extractMedia();
  QCoro::Task<> extractFiguresTables();
  // A figure's bytes; one request per image and size while it stays cached,
  // and again after a failure.
  QCoro::Task<QByteArray> image(qint64 mediaId, bool thumbnail);

  // ---- Files (paper_detail_files.cpp; failures are shown, never thrown)
  // Sends every file that can be read, is small enough and, for the poster,
  // is a PDF or an image, all at once; ends when all were answered and the
  // files were loaded again.
  QCoro::Task<> upload(QStringList paths, QString role = QStringLiteral("added"));
  QCoro::Task<> removeFile(PaperAttachment attachment);
  QCoro::Task<> setMain(PaperAttachment attachment);
  // The two byte fetches throw their failures to the caller.
  QCoro::Task<QByteArray> attachmentBytes(PaperAttachment attachment);
  QCoro::Task<QByteArray> mainFileBytes();
  // Through the host's save dialog; false when cancelled or failed.
  QCoro::Task<bool> saveAttachment(PaperAttachment attachment);
  QCoro::Task<bool> saveMain(QString suggestedName);
  // Writes the files one after another into `folder`, each under a free
  // name; gives the number written.
  QCoro::Task<int> saveAllTo(QString folder, bool includeMain);
  [[nodiscard]] const QList<PendingUpload>& uploads() const { return _uploads; }
  [[nodiscard]] int uploadCount() const { return _uploadCount; }

  // ---- Translations (paper_detail_translations.cpp; failures are shown)
  // Queues the summary in the language `code`; `name` is the language's
  // name for the toasts. False when the service refused.
  QCoro::Task<bool> translateSummary(QString code, QString name);
  // Why the paper cannot be translated now, none when it can: offline, or a
  // member who may not spend the payer's credits. Both quote and start
  // refuse with it as their toast and send nothing.
  [[nodiscard]] std::optional<QString> translationBlockedReason() const;
  // The service's estimate for translating the whole paper; none on failure.
  QCoro::Task<std::optional<PaperTranslationQuote>> quoteTranslation(QString code);
  // Queues the translation; refused on this computer only for the blocked
  // reason (the balance is the service's to judge).
  QCoro::Task<bool> startTranslation(QString code, QString name);
  [[nodiscard]] bool translating() const { return _translating; }

  // ---- References and authors (paper_detail_references.cpp)
  // The service's profile of the author at `position` (from 1); throws.
  QCoro::Task<AuthorProfile> authorProfile(qint64 position);
  // Adds a work to the project and queues it for processing. A second ask
  // for the same work while its import runs joins that import instead of
  // sending another, and each import carries an idempotency key, so a work
  // is never added twice. False when it was not added (the failure is shown).
  QCoro::Task<bool> importWork(QString openalexId);
  // By the reference's DOI, else its arXiv id.
  QCoro::Task<bool> importReference(PaperReference reference);
  // Matches the reference with a library paper; none clears the match.
  QCoro::Task<bool> matchReference(PaperReference reference, std::optional<qint64> paperId);
  QCoro::Task<> parseReferences();
  [[nodiscard]] bool reparsing() const { return _reparsing; }
  [[nodiscard]] bool importing(const QString& source, const QString& externalId) const;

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
  template <class T>
  QCoro::Task<> loadPart(PaperPart<T>& part, QCoro::Task<T> (PaperDetailController::*loader)(), bool refresh);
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

  QCoro::Task<bool> importExternal(QString source, QString externalId);
  QCoro::Task<> sendUpload(qint64 uploadId, QString path, QString role);
  void setUploadProgress(qint64 uploadId, qint64 sent, qint64 total);
  QCoro::Task<bool> writeFile(QString folder, QString name, std::optional<PaperAttachment> attachment);

  QCoro::Task<> cacheRecord(PaperRecord record);
  // The record as the service has it with the edits not answered yet.
  void showRecord();
  enum class RecordList { authors, funding };
  QCoro::Task<> replaceList(RecordList which, QList<AuthorInput> authors, QList<FundingInput> funding);

  void syncPolls(bool force = false);
  void onMediaTick();
  // Notifies after the current step, so a load started inside a rebuild
  // does not notify into it.
  void scheduleNotify();
  void notify();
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

  bool _translating = false;
  bool _reparsing = false;
  // The imports under way, by source and id.
  QHash<QString, SharedRun<bool>> _imports;
  bool _extractingMedia = false;
  bool _extractingFigures = false;
  std::unique_ptr<TimerHandle> _mediaPoll;
  std::unique_ptr<TimerHandle> _queuePoll;
  bool _notifyScheduled = false;
  bool _disposed = false;
  ImageBytesCache _images;
  QList<PendingUpload> _uploads;
  QList<qint64> _uploadIds;  // beside _uploads, to find an upload's entry
  qint64 _nextUploadId = 0;
  int _uploadCount = 0;
};

}  // namespace quorvel
