#pragma once

// The notes of one open project: the list (always built from the encrypted
// cache, which every note fetched online is written to), the one open note
// with its drafts, save status and conflict, the "[[" link picker, the
// project's note templates and the papers the open note cites. A feature of
// the project session, made by the first view that needs it.
//
// Writes go to the service directly when it can take them at once (online,
// no write of the record already queued, no terms to accept, an id the
// service knows); otherwise they are queued in the outbox and the cache is
// changed at once. Saves and change sets of notes run one after another on
// one chain, so each sends the base version the one before it left. After
// every wait an operation re-checks that its note is still the open one
// before it touches the open note, its status or its conflict.
//
// Every edit of the open note is kept at once as a draft in the encrypted
// store (services/note_text_drafts.h); a save sends what the draft holds and drops
// the draft once the service or the outbox has the text. Drafts left over by
// a program that stopped (a crash, a kill) are queued to send when the
// project's notes are first loaded again, and the user is told. The save that
// dispose() starts runs to its end: the project session deletes the
// controller only after it (afterDispose()), and nothing of the session is
// read after dispose(). Every member
// list is replaced, never edited in place; listeners are told after every
// change, and nobody after dispose().
//
// The operations are grouped in files beside this one: loading and opening
// (notes_controller.cpp), editing, autosave and conflicts (_editing), actions
// (_actions) and templates (_templates).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/project_note.h"
#include "models/writing.h"

namespace quorvel {

class AppController;
class AppHost;
class NoteTextDrafts;
class NoteOutbox;
class ProjectSession;
class QuorvelApi;

// Whether a note matches the list's search text: an empty query matches
// every note, any other is looked for, without case, in the display title, a
// blank and the body.
bool noteMatchesQuery(const ProjectNote& note, const QString& query);

// The "[[" query open at the caret: the text typed after the "[[" and the
// position of the "[[", or none.
std::optional<std::pair<QString, int>> openWikiLinkQuery(const QString& text, int caret);

class NotesController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration queryDelay = std::chrono::milliseconds(300);
  static constexpr Clock::Duration autosaveDelay = std::chrono::milliseconds(800);
  static constexpr Clock::Duration linkSearchDelay = std::chrono::milliseconds(200);
  // How long typing pauses before the body's words are counted again.
  static constexpr Clock::Duration wordCountDelay = std::chrono::milliseconds(400);

  // Everything passed in outlives the controller. Loads nothing: the view
  // that made it calls load() (and loadTemplates() where templates show).
  NotesController(QuorvelApi& api, AppController& app, AppHost& host, ProjectSession& session,
                  QObject* parent = nullptr);
  ~NotesController() override;

  // ---- State
  [[nodiscard]] const QList<ProjectNote>& notes() const { return _notes; }
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] const std::optional<QString>& openId() const { return _openId; }
  // Opens in progress: the editor does not re-seed its fields meanwhile.
  [[nodiscard]] int opening() const { return _opening; }
  [[nodiscard]] const std::optional<ProjectNote>& openNote() const { return _openNote; }
  // "rich" or "markdown".
  [[nodiscard]] const QString& mode() const { return _mode; }
  // Empty means the note has no title of its own.
  [[nodiscard]] const QString& draftTitle() const { return _draftTitle; }
  [[nodiscard]] const QString& draftBody() const { return _draftBody; }
  [[nodiscard]] const QStringList& draftTags() const { return _draftTags; }
  // The words of the draft body (noteWordCount): while the body is typed in,
  // the count of the last pause stands, and the body is counted again once
  // typing has paused for wordCountDelay (which tells the listeners), so a
  // key in a long note does not read the whole body.
  [[nodiscard]] int draftWordCount() const;
  // "SAVED", "SAVING" or "UNSAVED".
  [[nodiscard]] const QString& saveStatus() const { return _saveStatus; }
  // The open note's text is held by this computer's send queue, not yet by
  // the service.
  [[nodiscard]] bool savedLocally() const { return _savedLocally; }
  // The open note's write waits for the user's choice on a conflict in
  // Offline and sync: it is not sent until then, online or not.
  [[nodiscard]] bool openNoteHeldByConflict() const;
  // The open note shows text a stopped program left on this computer, not
  // yet sent: it waits for what blocks it (the note's creation not yet
  // acknowledged, or a conflict to settle).
  [[nodiscard]] bool recoveredUnsent() const { return _recoveredUnsent; }
  // What the open note says of such text, on every form; none when it holds
  // none, or while a conflict, which says more, is shown instead.
  [[nodiscard]] std::optional<QString> recoveredNotice() const;
  static QString recoveredNoticeText();
  // What the service said of the last save it refused as a conflict.
  [[nodiscard]] const std::optional<Json>& conflict() const { return _conflict; }
  [[nodiscard]] const QList<NoteTemplate>& templates() const { return _templates; }
  [[nodiscard]] bool templatesLoading() const { return _templatesLoading; }
  [[nodiscard]] bool linkPickerOpen() const { return _linkPickerOpen; }
  [[nodiscard]] const std::optional<int>& linkAnchor() const { return _linkAnchor; }
  [[nodiscard]] const QString& linkQuery() const { return _linkQuery; }
  [[nodiscard]] const QList<NoteLinkTarget>& linkTargets() const { return _linkTargets; }
  [[nodiscard]] const QHash<qint64, Paper>& sourcePapers() const { return _sourcePapers; }
  // Raised when a note is added, deleted or moved, or the cache reloads.
  [[nodiscard]] qint64 placementRevision() const { return _placementRevision; }

  // ---- Loading and opening
  QCoro::Task<> load();
  // Reloads the list 300 ms after the last change.
  void setQuery(const QString& text);
  // A note id, or "new" for the new-note state. Completes when loaded.
  QCoro::Task<> open(QString id, QString mode = QStringLiteral("rich"));
  [[nodiscard]] QString paperTitleFor(qint64 paperId) const;
  [[nodiscard]] int highlightsLinkedFor(qint64 paperId) const;
  [[nodiscard]] bool canWrite() const;
  [[nodiscard]] bool canShare() const;
  [[nodiscard]] bool canEdit(const ProjectNote& note) const;
  void dispose();
  // Completes when the save that dispose() started has landed (on the
  // service, in the outbox, or as a draft kept here), or when the program's
  // state it lands in ends first (a quit with the save on its way).
  QCoro::Task<> afterDispose() const;

  // ---- Editing
  void setTitle(const QString& text);
  void setBody(const QString& text);
  // The body a view wrote out for the note `noteId`: taken only while that
  // note is the open one, so that an edit written late never lands in the
  // note opened since.
  void setBodyOf(const QString& noteId, const QString& text);
  // A view that writes its edits out on a later turn (the rich editor does,
  // once per frame) hands over a way to write them now: before another note
  // opens, before the controller closes and before a quit, the note they
  // were made in takes them.
  [[nodiscard]] qint64 addPendingEdits(std::function<void()> writeOut);
  void removePendingEdits(qint64 handle);
  // setBody, and the link picker follows the "[[" query at the caret.
  void onBodyChanged(const QString& text, int caret);
  // Change the tags and save at once.
  QCoro::Task<> addTag(QString tag);
  QCoro::Task<> removeTag(QString tag);
  void setMode(const QString& mode);
  void followLinkQuery(std::optional<QString> query, std::optional<int> anchor = std::nullopt);
  void closeLinkPicker();
  // Resolve a conflict: send the drafts over the service's version, or keep
  // them as a new note beside the other device's.
  QCoro::Task<> keepNewest();
  QCoro::Task<> keepBoth();

  // ---- Actions
  // The new note (not opened), or none when it failed (shown as a toast).
  QCoro::Task<std::optional<ProjectNote>> createNote(std::optional<qint64> folderId,
                                                     std::optional<qint64> fileId = std::nullopt,
                                                     std::optional<QString> title = std::nullopt);
  QCoro::Task<> deleteNote(ProjectNote note);
  QCoro::Task<> togglePinned(ProjectNote note);
  // "private" or "project"; on the open note.
  QCoro::Task<> setVisibility(QString visibility);
  // None: the library root.
  QCoro::Task<> moveTo(std::optional<qint64> folderId);
  QCoro::Task<> linkPaper(qint64 paperId);
  QCoro::Task<> unlinkPaper(qint64 paperId);
  // Papers to link: the service's, or offline the cached ones. Failures are
  // the caller's to show.
  QCoro::Task<QList<NoteLinkTarget>> findPapers(QString query);
  QCoro::Task<> insertIntoDraft(QString writingId, QString writingTitle);
  // The bytes of an image placed in a note ("quorvel://note-asset/" and its id).
  QCoro::Task<QByteArray> noteAsset(QString assetId);
  QCoro::Task<QList<WritingSummary>> drafts();
  void openWikiTarget(const QString& kind, const QString& id);
  void openNoteTarget(const QString& id);
  void openSourceInReader(qint64 paperId);

  // ---- Templates
  QCoro::Task<> loadTemplates(bool quiet = false);
  QCoro::Task<bool> createTemplate(QString name, std::optional<QString> description, QString bodyMd);
  QCoro::Task<bool> updateTemplate(NoteTemplate edited, QString name, QString description, QString bodyMd);
  QCoro::Task<> deleteTemplate(NoteTemplate removed);
  // The new note about the paper, or none when it failed (shown as a toast).
  QCoro::Task<std::optional<ProjectNote>> useTemplate(NoteTemplate chosen, std::optional<qint64> folderId,
                                                      qint64 paperId);

  // The saves and change sets in flight, settled.
  QCoro::Task<> settled() const;

 private:
  struct SaveBase {
    bool queued = false;
    qint64 version = 1;
  };
  struct Drafts {
    std::optional<QString> title;
    QString body;
    QStringList tags;
    // The draft stored for this text, dropped once the text has landed.
    std::optional<Json> kept;
  };

  // ---- Shared
  // Ends work whose controller went away while it waited: the work's own
  // awaiter has already let go, so nothing sees the failure.
  static void notesStillThere(const OwnerGuard<NotesController>& alive) {
    if (!alive.alive()) throw std::runtime_error("The notes controller is gone.");
  }
  void notify();
  [[nodiscard]] bool allows(const QString& permission) const;
  void requireWrite() const;
  [[nodiscard]] NoteOutbox& outbox() const;
  [[nodiscard]] bool online() const;
  [[nodiscard]] QString projectId() const;
  [[nodiscard]] QString templateKind() const;
  void showError(const std::exception_ptr& error);
  QCoro::Task<Json> queue(Json body, QString kind, QString label, QString method, QString path, Json record,
                          std::optional<QString> id, bool autosave = false);
  QCoro::Task<> cacheNote(const ProjectNote& note);
  // The note's JSON record (an empty object for none).
  static Json recordOf(const ProjectNote& note) { return note.raw() ? *note.raw() : Json::object(); }
  void syncListEntry(const ProjectNote& note, const std::optional<QString>& previousId = std::nullopt);
  void seedDrafts(const ProjectNote& note);
  [[nodiscard]] bool matches(const ProjectNote& note) const;
  QCoro::Task<QList<ProjectNote>> cachedNotes();
  QCoro::Task<> loadSources(ProjectNote note);
  // The library titles of the papers the listed notes are about, from this
  // device's copy of the library, so that a row names its paper.
  QCoro::Task<> loadListedPaperTitles();
  void coreChanged();
  [[nodiscard]] QSet<QString> noteConflictIds() const;
  QCoro::Task<> reloadCached();
  // One piece of work on the save chain: a save of drafts, a pin, or a
  // change set of the note open when it was asked for.
  struct ChainStep {
    enum class Kind { save, pin, edit, recover } kind = Kind::save;
    ProjectNote note;
    Drafts drafts;
    Json changes;
  };
  // Appends work to the save chain; the answer settles with it.
  QCoro::Task<> chain(ChainStep step);
  QCoro::Task<> runChained(SharedRun<> previous, SharedRun<> done, ChainStep step);
  QCoro::Task<> runStep(ChainStep step);

  // ---- Editing
  void scheduleSave();
  // Lets each view write out the edits it still holds for the open note.
  void takePendingEdits();
  // Keeps the open note's drafts in the store now.
  void keepDraft();
  // The text has landed: its stored draft goes, unless a newer one replaced it.
  void dropDraft(const Drafts& drafts) const;
  // Queues the drafts that a program that stopped left behind.
  QCoro::Task<> recoverDrafts();
  // The open note shows the recovered draft held for it, when there is one.
  void showHeldDraft(const QString& asked, const QString& resolved);
  [[nodiscard]] QString failureMessage(const std::exception_ptr& error, const Drafts& drafts) const;
  QCoro::Task<> saveNow();
  void flushPending();
  QCoro::Task<> save(ProjectNote note);
  // The note is copied before the first wait; the caller awaits at once.
  QCoro::Task<> send(const ProjectNote& asked, Drafts drafts);
  // One save on the chain: a failure send() did not handle is shown here.
  QCoro::Task<> sendStep(const ProjectNote& asked, Drafts drafts);

  QCoro::Task<> queueSave(const ProjectNote& asked, QString askedId, qint64 base, Drafts drafts);
  // A refused save of a note no longer open: its edits become a copy.
  QCoro::Task<> keepClosedEdits(const ProjectNote& asked, Drafts drafts);
  [[nodiscard]] qint64 baseVersion(const ProjectNote& note) const;
  QCoro::Task<SaveBase> saveBase(const ProjectNote& asked);
  [[nodiscard]] bool isOpen(const QString& id, const QString& askedId) const;
  [[nodiscard]] bool saveSettled() const;
  QCoro::Task<> searchLinkTargets(QString query);

  // ---- Actions
  QCoro::Task<ProjectNote> createOffline(QString body, std::optional<qint64> paperId,
                                         std::optional<qint64> folderId, std::optional<QString> title);
  void added(const ProjectNote& note);
  QCoro::Task<> edit(Json changes);
  QCoro::Task<> applyEdit(QString openAtCall, Json changes);
  QCoro::Task<> pin(const ProjectNote& asked);
  [[nodiscard]] static QString placement(const ProjectNote& note);
  QCoro::Task<ProjectNote> cachedOr(const ProjectNote& asked);

  // ---- Templates
  [[nodiscard]] Json templateRecord(const NoteTemplate& item) const;
  QCoro::Task<bool> templateWritable(const NoteTemplate& item);

  QuorvelApi& _api;
  AppController& _app;
  // Null once the program's state is gone: a controller kept for its last
  // save may outlive it.
  QPointer<AppController> _appAlive;
  AppHost& _host;
  ProjectSession& _session;
  Clock& _clock;
  const QString _projectId;
  // The session's project as dispose() found it: the session goes first.
  std::optional<Project> _closedProject;
  std::shared_ptr<NoteTextDrafts> _noteDrafts;
  // The last draft kept for the open note.
  std::optional<Json> _keptDraft;
  bool _recoveryStarted = false;
  bool _savedLocally = false;
  bool _recoveredUnsent = false;
  // Recovered drafts that could not be queued yet, by note id: shown in their
  // note and tried again after each sync.
  QHash<QString, Json> _heldDrafts;
  // The handle of the edit flusher that keeps the drafts before a quit.
  std::optional<qint64> _flusher;
  QList<std::pair<qint64, std::function<void()>>> _pendingEdits;
  qint64 _nextPendingEdits = 0;

  QList<ProjectNote> _notes;
  QString _query;
  bool _loading = false;
  std::optional<QString> _error;
  std::optional<QString> _openId;
  // The id whose last open failed: asking for it again retries.
  std::optional<QString> _failedOpen;
  int _opening = 0;
  std::optional<ProjectNote> _openNote;
  QString _mode = QStringLiteral("rich");
  QString _draftTitle;
  QString _draftBody;
  QStringList _draftTags;
  QString _saveStatus = QStringLiteral("SAVED");
  std::optional<Json> _conflict;
  QList<NoteTemplate> _templates;
  bool _templatesLoading = false;
  bool _linkPickerOpen = false;
  std::optional<int> _linkAnchor;
  QString _linkQuery;
  QList<NoteLinkTarget> _linkTargets;
  QHash<qint64, Paper> _sourcePapers;
  QHash<qint64, QString> _listedPaperTitles;
  qint64 _placementRevision = 0;
  bool _disposed = false;
  bool _lastOnline = false;
  bool _lastSyncing = false;
  QSet<QString> _noteConflictIds;
  qint64 _reloadGeneration = 0;
  qint64 _linkGeneration = 0;
  std::unique_ptr<TimerHandle> _queryTimer;
  std::unique_ptr<TimerHandle> _saveTimer;
  std::unique_ptr<TimerHandle> _linkTimer;
  // Runs while the body is being typed in.
  std::unique_ptr<TimerHandle> _wordsTimer;
  // The body last counted and its words.
  mutable QString _countedBody;
  mutable int _draftWords = 0;
  SharedRun<> _saveChain;
  QHash<QString, qint64> _savedVersions;
};

}  // namespace quorvel
