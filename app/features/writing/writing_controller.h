#pragma once

// The writing state of one open project: the project's writings, the one open
// writing with its file tree, its one open file and how that file is shown
// (live through the co-editing session, read-only, Plain read-only or a
// binary file), compiles and the compiled PDF, outline and uncited claims,
// versions and checkpoints, writing and file operations (through its
// WritingFiles) and citations. A feature of the project session, made by the
// writing page on first use and disposed with the session.
//
// Online, the list and each opened writing's detail are stored as the
// "writing_list" and "writing_detail" records (under the account generation),
// and offline they are read back from there. Overlapping work is ordered by
// counters, never locks: an open of a writing, a file open and a cite search
// each take the next number, and only the latest applies what it fetched.
// Nothing is told to listeners after dispose().
//
// The operations are grouped in files beside this one: the core, the list,
// opening and events (writing_controller.cpp), the open file and its modes
// (_file), compiles, outline and claims (_compile), versions, checkpoints and
// writing operations (_history) and citations (_citations).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "data/sse_event.h"
#include "models/change_notifier.h"
#include "models/writing.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"
#include "services/plain_read_only_reason.h"
#include "state/app_controller.h"

namespace quorvel {

class ProjectSession;
class QuorvelApi;
class WritingCollabSession;
class WritingFiles;
class YjsBridge;
class WritingAssistant;

// How the open file is shown.
enum class FileMode { none, live, readOnly, plain, binary };
// "FileMode.live" and so on; for diagnostics.
QString toString(FileMode mode);

// The papers behind a citation key, or the nearest keys when none has it.
struct CitationResolution {
  QList<CiteCandidate> closest;
  QList<CiteCandidate> papers;
};

class WritingController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration treeReloadInterval = std::chrono::seconds(60);
  static constexpr Clock::Duration compileDelay = std::chrono::milliseconds(2500);
  static constexpr Clock::Duration pollInterval = std::chrono::seconds(2);
  static constexpr Clock::Duration claimsDelay = std::chrono::seconds(4);
  static constexpr Clock::Duration outlineDelay = std::chrono::seconds(1);
  static constexpr Clock::Duration citeDelay = std::chrono::milliseconds(150);

  using BridgeLoader = std::function<QCoro::Task<std::shared_ptr<YjsBridge>>()>;

  static inline const QString readOnlyMessage = QStringLiteral(
      "LaTeX and Typst need the project owner\u2019s Pro plan; saved source and PDFs remain readable.");
  static inline const QString editsNotSavedMessage =
      QStringLiteral("Your latest edits could not be saved. Try again once saving has recovered.");

  // Everything passed in outlives the controller. `loadBridge` gives the
  // collaboration bridge (the process-wide one when none is given). Loads
  // nothing until open().
  WritingController(QuorvelApi& api, AppController& app, ProjectSession& session,
                    BridgeLoader loadBridge = {}, QObject* parent = nullptr);
  ~WritingController() override;

  // ---- Writings list and the open writing
  [[nodiscard]] const QList<WritingSummary>& writings() const { return _writings; }
  [[nodiscard]] bool listFresh() const { return _listFresh; }
  [[nodiscard]] const std::optional<WritingDetail>& detail() const { return _detail; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const QStringList& expanded() const { return _expanded; }
  [[nodiscard]] WritingFormat format() const;
  [[nodiscard]] WritingAssistant& assistant() const { return *_assistant; }
  [[nodiscard]] WritingFiles& files() const { return *_files; }
  [[nodiscard]] ProjectSession& projectSession() const { return _session; }
  [[nodiscard]] QuorvelApi& api() const { return _api; }
  [[nodiscard]] AppController& app() const { return _app; }
  [[nodiscard]] bool online() const;

  // Rights. False until the project record is known; a project that lists
  // permissions grants exactly those, one that lists none falls back on the
  // role.
  [[nodiscard]] bool canEdit() const;
  [[nodiscard]] bool canCreate() const;
  [[nodiscard]] bool canDelete() const;
  [[nodiscard]] bool canExport() const;
  [[nodiscard]] bool canCompile() const;
  // Throws the read-only refusal (status 402, "plan_required") when the open
  // writing is read-only.
  void requireWritable() const;

  // Fails with the error it also shows.
  QCoro::Task<> loadList();
  // Opens a writing, or the first one for none. Never fails: failures go to
  // error(). Of overlapping opens only the latest leaves its writing open.
  QCoro::Task<> open(std::optional<QString> writingId = std::nullopt);
  // A fresher detail of the open writing; another writing's is ignored.
  void applyDetail(const WritingDetail& detail);
  // True when the open file's unsaved live edits are stored on this computer.
  QCoro::Task<bool> persistEdits();
  void dispose();

  // ---- The open file
  [[nodiscard]] const std::optional<QString>& openFileId() const { return _openFileId; }
  [[nodiscard]] std::optional<WritingFileNode> activeFile() const;
  [[nodiscard]] FileMode mode() const { return _mode; }
  [[nodiscard]] WritingCollabSession* liveSession() const { return _liveSession.get(); }
  [[nodiscard]] const std::optional<WritingFileContent>& content() const { return _content; }
  [[nodiscard]] bool fileLoading() const { return _fileLoading; }
  [[nodiscard]] const std::optional<QString>& fileError() const { return _fileError; }
  [[nodiscard]] const std::optional<QString>& fileNotice() const { return _fileNotice; }
  [[nodiscard]] const std::optional<PlainReadOnlyReason>& plainReason() const { return _plainReason; }
  [[nodiscard]] const std::optional<QByteArray>& image() const { return _image; }
  [[nodiscard]] const std::optional<QString>& imageError() const { return _imageError; }
  // Shown once by the page, which then clears it.
  [[nodiscard]] const std::optional<QString>& externalNotice() const { return _externalNotice; }
  void clearExternalNotice() { _externalNotice.reset(); }
  // The open file's text: the live text, or the stored content read-only.
  [[nodiscard]] QString text() const;

  // Fails only when the previous file's unsaved edits cannot be stored.
  QCoro::Task<> openFile(QString fileId, bool remember = true);
  QCoro::Task<> retryFile();
  QCoro::Task<> reloadTree();
  QCoro::Task<> leaveGoneFile();
  QCoro::Task<> reloadLive();
  QCoro::Task<bool> saveNow();
  // True once the live file has no unsaved edits; at most three saves.
  QCoro::Task<bool> saveForAction();
  // None when nothing is open or the fetch failed (logged).
  QCoro::Task<std::optional<QByteArray>> imageBytes(QString fileId);
  // The service address of a file's raw content, which a Plain document keeps
  // with an image placed in it; none without an open writing or for an id
  // that cannot stand as one segment of an address.
  [[nodiscard]] std::optional<QString> rawFileAddress(const WritingFileNode& node) const;
  void toggleFolder(const QString& path);
  void moveFolderFold(const QString& from, const QString& to);

  // ---- Compile, outline, claims
  [[nodiscard]] const std::optional<CompileStatus>& compileStatus() const { return _compileStatus; }
  [[nodiscard]] const std::optional<QByteArray>& pdf() const { return _pdf; }
  [[nodiscard]] const std::optional<QString>& pdfCompileId() const { return _pdfCompileId; }
  [[nodiscard]] const std::optional<QDateTime>& pdfAt() const { return _pdfAt; }
  [[nodiscard]] bool compiling() const { return _compiling; }
  [[nodiscard]] bool savingForCompile() const { return _savingForCompile; }
  [[nodiscard]] const std::optional<QString>& compileError() const { return _compileError; }
  // Said when a compile went ahead although the live file could not be saved.
  [[nodiscard]] const std::optional<QString>& compileNotice() const { return _compileNotice; }
  [[nodiscard]] const std::optional<WritingOutline>& outline() const { return _outline; }
  [[nodiscard]] const QList<OutlineSection>& sections() const { return _sections; }
  [[nodiscard]] const QList<UncitedClaim>& claims() const { return _claims; }
  [[nodiscard]] QList<CompileDiagnostic> diagnostics() const;
  [[nodiscard]] QList<UncitedClaim> fileClaims() const;

  QCoro::Task<> compileNow();
  QCoro::Task<> refreshCompile();
  QCoro::Task<> refreshOutline();
  QCoro::Task<> refreshClaims();
  // `fileId` none: the whole writing. Saves the live file first.
  QCoro::Task<QByteArray> exportWriting(std::optional<QString> fileId, QString format);

  // ---- Versions, checkpoints, writing operations
  QCoro::Task<QList<FileVersion>> versions();
  QCoro::Task<QList<FileVersion>> deletedVersions();
  QCoro::Task<FileVersion> nameVersion(QString name);
  QCoro::Task<QString> versionContent(QString versionId);
  // `path`: where a deleted file comes back; none for the open file's version.
  QCoro::Task<> restore(QString versionId, std::optional<QString> path = std::nullopt);
  QCoro::Task<QList<WritingCheckpoint>> checkpoints();
  QCoro::Task<WritingCheckpoint> createCheckpoint(QString name);
  QCoro::Task<> restoreCheckpoint(QString checkpointId);
  QCoro::Task<WritingDetail> createWriting(WritingContext context, WritingFormat format, bool linkLibrary,
                                           QString structure, QString title);
  QCoro::Task<> renameWriting(QString title);
  QCoro::Task<> updateDetails(WritingContext context);
  QCoro::Task<std::optional<WritingDetail>> duplicateWriting();
  QCoro::Task<> deleteWriting();
  QCoro::Task<WritingDetail> restoreWriting(QString writingId);

  // ---- Citations
  [[nodiscard]] const QList<CiteCandidate>& citeResults() const { return _citeResults; }
  [[nodiscard]] bool citeSearching() const { return _citeSearching; }
  [[nodiscard]] qint64 citeSeq() const { return _citeSeq; }
  [[nodiscard]] const std::optional<QString>& citeError() const { return _citeError; }
  // The picker's search, 150 ms after the last call unless `immediate`.
  void searchCitations(const QString& query, bool immediate = false);
  // Cites the paper on the service and answers the text to insert.
  QCoro::Task<std::optional<QString>> citationText(CiteCandidate candidate);
  QCoro::Task<QList<CiteCandidate>> citedPapers(QList<qint64> paperIds);
  QCoro::Task<CitationResolution> resolveCitation(QString key);

 signals:
  // The open live file's text changed and nothing else did: changed() is
  // not told of a keystroke that moves nothing but the text, so that what
  // does not show the text does not follow it.
  void textChanged();

 private:
  friend class WritingFiles;

  // ---- Core
  void notify();
  [[nodiscard]] bool can(const QString& right, const QStringList& roles) const;
  [[nodiscard]] bool openIsCurrent(qint64 openNumber, const QString& writingId) const;
  [[nodiscard]] bool writingIsOpen(const QString& writingId) const;
  [[nodiscard]] QString projectId() const;
  void listChanged();
  // A failure has been logged and shown by loadList itself.
  void reloadListInBackground();
  QCoro::Task<WritingDetail> loadDetail(QString writingId);
  QCoro::Task<> runOpen(std::optional<QString> writingId, QString target);
  void onEvent(const SseEvent& event);
  void reportPresence();
  void planTick();
  static QStringList allFolderPaths(const WritingDetail& detail);
  static std::optional<QString> firstTextFile(const WritingDetail& detail);
  void saveExpanded();

  // ---- The open file
  QCoro::Task<> decideMode(WritingDetail detail, WritingFileNode node, qint64 generation);
  QCoro::Task<> openLive(WritingDetail detail, WritingFileNode node, qint64 generation);
  QCoro::Task<> showStored(QString writingId, QString fileId, qint64 generation, FileMode mode);
  QCoro::Task<> openPlainReadOnly(QString writingId, QString fileId, qint64 generation,
                                  PlainReadOnlyReason reason);
  QCoro::Task<> plainBlocked(WritingCollabSession* session);
  QCoro::Task<> closeFile();
  // Stops and closes a live session that leaves; the close runs on without
  // anyone waiting when `wait` is false.
  // A live file opened before the account's name was known (offline) takes
  // the name once the service answers it.
  void followUserName();
  QCoro::Task<> learnUserName();
  QCoro::Task<> endSession(std::unique_ptr<WritingCollabSession> session, bool save = true);
  void detachSession();
  QCoro::Task<> loadImage(QString writingId, QString fileId, qint64 generation);
  QCoro::Task<std::optional<QString>> loadUserName();
  QCoro::Task<> reloadContent();
  [[nodiscard]] bool fileOpenIsCurrent(qint64 generation) const {
    return !_disposed && generation == _fileGeneration;
  }
  void resetFileView();

  // ---- Compile
  void scheduleCompilePoll();
  void scheduleOutline();
  void afterCheckpoint();
  // Keeps the live file's state as the service stored it, so that the file
  // opens from it the next time the service cannot be reached.
  void keepFileCopy(WritingCollabSession& session);

 public:
  // How a Plain file stored as HTML becomes a document for its first shared
  // state (the views' HTML import); without one such a file opens read-only.
  void setPlainHtmlImport(std::function<std::optional<QString>(const QString& html)> import) {
    _plainHtmlImport = std::move(import);
  }

 private:
  // The kept copy of a live file, if any.
  QCoro::Task<std::optional<Json>> keptFileCopy(QString writingId, QString fileId);
  // A live session's outage is the application's too: its online flag is
  // tested again, so that every part of the window says the same.
  void sessionReachability(WritingCollabSession& session);
  static bool isPdf(const QByteArray& bytes);

  // ---- History
  QCoro::Task<> checkpointChanged();
  QCoro::Task<> requireSaved(QString message);
  QCoro::Task<> openMainOrFirst();

  // ---- Citations
  QCoro::Task<> runCiteSearch(QString query, qint64 seq);

  QuorvelApi& _api;
  AppController& _app;
  // The live session's state when its reachability was last told.
  std::optional<bool> _sessionOffline;
  std::function<std::optional<QString>(const QString& html)> _plainHtmlImport;
  ProjectSession& _session;
  Clock& _clock;
  BridgeLoader _loadBridge;
  // The assistant and the file operations hold this controller; made in the
  // constructor, gone with it.
  std::unique_ptr<WritingAssistant> _assistant;
  std::unique_ptr<WritingFiles> _files;

  QList<WritingSummary> _writings;
  bool _listFresh = false;
  std::optional<WritingDetail> _detail;
  bool _loading = false;
  std::optional<QString> _error;
  QStringList _expanded;
  // The target of the open in progress: the id, or "" for the first writing.
  std::optional<QString> _opening;
  qint64 _openNumber = 0;

  std::optional<QString> _openFileId;
  FileMode _mode = FileMode::none;
  std::unique_ptr<WritingCollabSession> _liveSession;
  std::optional<WritingFileContent> _content;
  bool _fileLoading = false;
  std::optional<QString> _fileError;
  std::optional<QString> _fileNotice;
  std::optional<PlainReadOnlyReason> _plainReason;
  std::optional<QString> _userName;
  // The name was asked for since the application last came online.
  bool _userNameAsked = false;
  std::optional<QByteArray> _image;
  std::optional<QString> _imageError;
  std::optional<QString> _externalNotice;
  qint64 _fileGeneration = 0;
  bool _reloadingLive = false;

  std::optional<CompileStatus> _compileStatus;
  std::optional<QByteArray> _pdf;
  std::optional<QString> _pdfCompileId;
  std::optional<QDateTime> _pdfAt;
  bool _compiling = false;
  bool _savingForCompile = false;
  std::optional<QString> _compileError;
  std::optional<QString> _compileNotice;
  std::optional<WritingOutline> _outline;
  QList<OutlineSection> _sections;
  QList<UncitedClaim> _claims;

  QList<CiteCandidate> _citeResults;
  bool _citeSearching = false;
  qint64 _citeSeq = 0;
  std::optional<QString> _citeError;

  std::unique_ptr<TimerHandle> _planPoll;
  std::unique_ptr<TimerHandle> _compileTimer;
  std::unique_ptr<TimerHandle> _pollTimer;
  std::unique_ptr<TimerHandle> _claimsTimer;
  std::unique_ptr<TimerHandle> _outlineTimer;
  std::unique_ptr<TimerHandle> _citeTimer;
  std::unique_ptr<QObject> _events;
  std::optional<EditFlushers::Handle> _flusher;
  bool _disposed = false;
};

}  // namespace quorvel
