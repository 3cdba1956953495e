/*
 * Keeps a project's note list and its one open note in step with the service and the local cache.
 * Loading writes the service's answer into the outbox cache and reads the list back from there, so
 * online and offline share one path. Saves, pins, edits and draft recovery run as steps of one
 * chain, one after another, and opening a note waits for that chain before it reads. Application
 * changes lead to a reload from the cache. Since the controller can go away during any wait, the
 * coroutines check a guard before they touch it again.
 */
#include "features/notes/notes_controller.h"

#include <QPointer>

#include "data/api/notes_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/projects/project_permissions.h"
#include "services/local_error_log.h"
#include "services/note_outbox.h"
#include "services/note_text_drafts.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/platform_gates_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kNoteKind = QStringLiteral("note");

}  // namespace

NotesController::NotesController(QuorvelApi& api, AppController& app, AppHost& host, ProjectSession& session,
                                 QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _appAlive(&app),
      _host(host),
      _session(session),
      _clock(api.client.clock()),
      _projectId(session.projectId()),
      _noteDrafts(NoteTextDrafts::of(app.store())) {
  // The chain starts out finished, so the first step has nothing to wait for; otherwise it would
  // never begin.
  _saveChain.finish();
  // Before a quit or a sign-out the text typed last is stored, and its save
  // started.
  _flusher = _app.editFlushers().add([self = QPointer<NotesController>(this), drafts = _noteDrafts]() {
    if (self) {
      self->takePendingEdits();
      self->flushPending();
    }
    // The drafts are captured beside the weak pointer, so their storing can still be awaited when
    // the controller is already gone.
    return drafts->stored();
  });
  // The starting values are read before the signals are connected, so that coreChanged compares
  // its first change with the state found here.
  _lastOnline = _app.online();
  _noteConflictIds = noteConflictIds();
  connect(&_app, &ChangeNotifier::changed, this, &NotesController::coreChanged);
  connect(&_session, &ChangeNotifier::changed, this, &NotesController::notify);
}

NotesController::~NotesController() {
  // dispose may have removed the flusher already, and the application may have ended first; in
  // either case nothing is left to remove.
  if (_flusher && _appAlive) _app.editFlushers().remove(*_flusher);
}

// ---- Shared -------------------------------------------------------------------

void NotesController::notify() {
  if (!_disposed) notifyListeners();
}

bool NotesController::allows(const QString& permission) const {
  // Once disposed, the session is no longer read: the project kept by dispose answers, so the last
  // save is still judged by its permissions. No project, an archived one or a deleted one allows
  // nothing, whatever the permission.
  const std::optional<Project>& project = _disposed ? _closedProject : _session.project();
  if (!project || project->isArchived() || project->deletedAt()) return false;
  return projectCan(project, permission);
}

bool NotesController::canWrite() const { return allows(QStringLiteral("comment")); }

bool NotesController::canShare() const { return allows(QStringLiteral("annotations.share")); }

bool NotesController::canEdit(const ProjectNote& note) const { return note.isMine() && canWrite(); }

void NotesController::requireWrite() const {
  if (!canWrite()) throw ApiException(QStringLiteral("You cannot edit notes in this project."));
}

NoteOutbox& NotesController::outbox() const { return _app.sync().noteOutbox(); }

bool NotesController::online() const { return _app.online(); }

QString NotesController::projectId() const { return _projectId; }

QString NotesController::templateKind() const { return NoteOutbox::templateKind(projectId()); }

void NotesController::showError(const std::exception_ptr& error) {
  logControllerError(error);
  if (!_disposed) _host.showMessage(apiErrorMessage(error), AppHost::MessageOptions{{}, true, {}});
}

QCoro::Task<Json> NotesController::queue(Json body, QString kind, QString label, QString method, QString path,
                                         Json record, std::optional<QString> id, bool autosave) {
  // The permission is checked before anything is queued, and a refusal reaches the caller as an
  // exception when it awaits the task.
  requireWrite();
  OwnerGuard guard(this);
  AppController* app = &_app;
  Json stored = co_await _app.sync().queueNoteWrite(autosave, std::move(body), std::move(kind),
                                                    std::move(label), std::move(method), std::move(path),
                                                    projectId(), std::move(record), std::move(id));
  // If the controller went away during the write, only this refresh is skipped; the stored record
  // is still returned.
  if (guard) co_await app->refreshOfflineState();
  co_return stored;
}

QCoro::Task<> NotesController::cacheNote(const ProjectNote& note) {
  // The record is built before the first wait, so the referenced note is not needed after it.
  Json record = recordOf(note);
  co_await outbox().cache(kNoteKind, projectId(), std::move(record));
}

// Replaces an entry in its place and adds none when the note is not listed. With previousId an
// entry under the former id matches too: in a, b, c, a note d whose previous id is b gives a, d,
// c.
void NotesController::syncListEntry(const ProjectNote& note, const std::optional<QString>& previousId) {
  QList<ProjectNote> next;
  next.reserve(_notes.size());
  for (const ProjectNote& entry : _notes) {
    const bool same = entry.id() == note.id() || (previousId && entry.id() == *previousId);
    next.append(same ? note : entry);
  }
  _notes = std::move(next);
}

// Overwrites the drafts without asking. When the note already open is refreshed, open and
// reloadCached therefore call it only while the status is SAVED, or text being typed would be
// lost.
void NotesController::seedDrafts(const ProjectNote& note) {
  const std::optional<QString> title = note.title();
  _draftTitle = title ? *title : titleFromBody(note.bodyMd());
  _draftBody = note.bodyMd();
  _draftTags = note.tags();
  _saveStatus = QStringLiteral("SAVED");
  _savedLocally = false;
  _recoveredUnsent = false;
}

// The query is matched as one piece, ignoring case, against title and body joined by a space. It
// can thus span both: the title "Graph" with the body "methods" is found by "graph methods". An
// empty query matches every note.
bool noteMatchesQuery(const ProjectNote& note, const QString& query) {
  if (query.isEmpty()) return true;
  const QString haystack = note.displayTitle() + u' ' + note.bodyMd();
  return haystack.contains(query, Qt::CaseInsensitive);
}

bool NotesController::matches(const ProjectNote& note) const { return noteMatchesQuery(note, _query); }

QCoro::Task<QList<ProjectNote>> NotesController::cachedNotes() {
  const QList<Json> records = co_await outbox().list(kNoteKind, projectId());
  QList<ProjectNote> notes;
  notes.reserve(records.size());
  for (const Json& record : records) {
    // The object check comes first because value() throws on anything else. A record without a
    // string id is passed over, so one bad record does not cost the whole list.
    if (!record.is_object() || !record.value("id", Json()).is_string()) continue;
    ProjectNote note = ProjectNote::fromJson(record);
    // The filter uses the query as it stands once the records have arrived, not as it was when the
    // read began.
    if (matches(note)) notes.append(std::move(note));
  }
  co_return notes;
}

// Puts its own end mark in as the chain's tail before the step starts, so a step queued next waits
// for this one. If A runs and B then C are queued, B waits for A and C for B. The wait here also
// ends when the step fails, as runChained logs the error instead of passing it on.
QCoro::Task<> NotesController::chain(ChainStep step) {
  SharedRun<> previous = _saveChain;
  SharedRun<> done;
  _saveChain = done;
  startDetached(runChained(previous, done, std::move(step)));
  co_await done.result();
}

QCoro::Task<> NotesController::runChained(SharedRun<> previous, SharedRun<> done, ChainStep step) {
  OwnerGuard guard(this);
  co_await previous.result();
  if (guard.alive()) {
    const Outcome<> outcome = co_await capture(runStep(std::move(step)));
    if (!outcome) logControllerError(outcome.error());
  }
  // Reached when the step failed and when the controller is gone as well. Without it every later
  // step, and every open waiting on the chain, would hang.
  done.finish();
}

QCoro::Task<> NotesController::runStep(ChainStep step) {
  // Each kind reads only its own fields: an edit takes just the note's id and the changes, and a
  // recovery takes none, which is why its callers pass a placeholder note with an empty id.
  switch (step.kind) {
    case ChainStep::Kind::save:
      co_await sendStep(step.note, step.drafts);
      break;
    case ChainStep::Kind::pin:
      co_await pin(step.note);
      break;
    case ChainStep::Kind::edit:
      co_await applyEdit(step.note.id(), step.changes);
      break;
    case ChainStep::Kind::recover:
      co_await recoverDrafts();
      break;
  }
}

QCoro::Task<> NotesController::settled() const {
  // The tail is copied, so steps queued during the wait are not waited for.
  const SharedRun<> chain = _saveChain;
  co_await chain.result();
}

// ---- Loading the list -----------------------------------------------------------

QCoro::Task<> NotesController::load() {
  OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  const QString asked = _query;
  // The flag is set before the wait, so a second load begun meanwhile does not queue the recovery
  // again; it goes on without waiting for it.
  if (!_recoveryStarted) {
    // Drafts a stopped program left are queued before the list is read, and
    // before any note opens (open waits for the chain).
    _recoveryStarted = true;
    ChainStep step{ChainStep::Kind::recover, ProjectNote::fromJson(Json{{"id", ""}}), {}, {}};
    co_await chain(std::move(step));
    if (!guard) co_return;
  }
  // The coroutine gets what it needs as parameters, not captures: the lambda object is destroyed
  // at the end of this statement, while the coroutine may still be suspended. The other inline
  // coroutines below follow the same rule.
  QCoro::Task<QList<ProjectNote>> fetchedWork = [](NotesController* self,
                                                   QString search) -> QCoro::Task<QList<ProjectNote>> {
    const OwnerGuard alive(self);
    if (self->online()) {
      const QList<ProjectNote> listed = co_await self->_api.notes.list(
          self->projectId(), search.isEmpty() ? std::nullopt : std::optional<QString>(search));
      notesStillThere(alive);
      QList<Json> records;
      for (const ProjectNote& note : listed) records.append(recordOf(note));
      // The last argument is true only for an answer without a search and shorter than 200 notes:
      // 199 give true, 200 give false.
      co_await self->outbox().cacheList(kNoteKind, self->projectId(), records,
                                        search.isEmpty() && listed.size() < 200);
      notesStillThere(alive);
    }
    co_return co_await self->cachedNotes();
  }(this, asked);
  auto fetched = co_await awaitFor(guard, std::move(fetchedWork));
  if (!fetched) co_return;
  if (fetched->ok()) {
    _notes = std::move(fetched->value());
    startDetached(loadListedPaperTitles());
  } else {
    // A failed load leaves the earlier list in place and sets only the error text.
    logControllerError(fetched->error());
    _error = apiErrorMessage(fetched->error());
  }
  _loading = false;
  notify();
}

void NotesController::setQuery(const QString& text) {
  _query = text;
  notify();
  // Each change of the text replaces the timer, so the list is loaded for the last text once the
  // delay has passed.
  _queryTimer = _clock.singleShot(queryDelay, [this] { startDetached(load()); });
}

// ---- Opening a note ---------------------------------------------------------------

QCoro::Task<> NotesController::open(QString id, QString mode) {
  if (_openId && *_openId == id && _failedOpen != id) co_return;
  OwnerGuard guard(this);
  // The last keys of the note being left are still in its view: they go
  // into that note before the switch, not into the next one.
  takePendingEdits();
  _openId = id;
  _failedOpen.reset();
  flushPending();
  _conflict.reset();
  _linkPickerOpen = false;
  _mode = mode;
  // "new" stands for a note that has no record yet, so there is nothing to look up and the method
  // ends here.
  if (id == u"new") {
    _openNote.reset();
    notify();
    co_return;
  }
  _openNote.reset();
  // A listed note is shown at once from its list entry, before the slower read below. One that is
  // not listed stays empty until that read ends.
  for (const ProjectNote& entry : _notes) {
    if (entry.id() == id) {
      _openNote = entry;
      seedDrafts(entry);
      break;
    }
  }
  ++_opening;
  notify();

  const auto apply = [this, id](const ProjectNote& note) {
    // Text typed while the read was on its way wins: the note itself is replaced, but its drafts
    // are left alone unless the status is SAVED.
    const bool keepEdits = _openNote && _openNote->id() == note.id() && _saveStatus != u"SAVED";
    _openNote = note;
    if (!keepEdits) seedDrafts(note);
  };
  QCoro::Task<> outcomeWork = [](NotesController* self, QString asked, auto take) -> QCoro::Task<> {
    const OwnerGuard alive(self);
    OwnerGuard inner(self);
    // The save of the note just left may still be in the chain. Waiting for it first keeps the
    // reads below from running ahead of it.
    co_await self->settled();
    notesStillThere(alive);
    if (!inner) co_return;
    const QString resolved = co_await self->outbox().resolveId(kNoteKind, asked);
    notesStillThere(alive);
    if (!inner) co_return;
    const bool queued = co_await self->outbox().pending(kNoteKind, resolved);
    notesStillThere(alive);
    if (!inner) co_return;
    // A note with a queued write is read from the cache even when online, since the service would
    // answer with the text from before that write.
    if (self->online() && !queued) {
      const ProjectNote fetched = co_await self->_api.notes.get(resolved);
      notesStillThere(alive);
      if (!inner) co_return;
      // Another note may have been opened during the wait. The answer is then cached but not
      // shown. The comparison uses the id asked for, because _openId holds that one and not the
      // resolved id.
      if (self->_openId == asked) {
        take(fetched);
        self->showHeldDraft(asked, resolved);
        self->notify();
      }
      co_await self->cacheNote(fetched);
      notesStillThere(alive);
      co_return;
    }
    const std::optional<Json> record = co_await self->outbox().read(kNoteKind, resolved);
    notesStillThere(alive);
    if (!inner) co_return;
    // The exception ends up in the outcome that open inspects below, which turns it into the error
    // text.
    if (!record) throw ApiException(QStringLiteral("This note is not kept on this computer."));
    if (self->_openId == asked) {
      const ProjectNote cached = ProjectNote::fromJson(*record);
      take(cached);
      // Its text waits in the send queue: the service has not taken it.
      if (self->_saveStatus == u"SAVED") self->_savedLocally = queued;
      self->showHeldDraft(asked, resolved);
      startDetached(self->loadSources(cached));
    }
  }(this, id, apply);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    logControllerError(outcome->error());
    _error = apiErrorMessage(outcome->error());
    // Asking for the same id again retries, rather than passing for the
    // note already open.
    if (_openId == id) _failedOpen = id;
  }
  --_opening;
  notify();
}

QCoro::Task<> NotesController::loadSources(ProjectNote note) {
  OwnerGuard guard(this);
  for (const qint64 paperId : note.citedFileIds()) {
    // Papers already fetched are not asked for again. One that failed is not stored, so a later
    // call tries it once more, and the loop goes on to the next paper.
    if (_sourcePapers.contains(paperId)) continue;
    QCoro::Task<JsonPtr> outcomeWork = [](NotesController* self, qint64 id) -> QCoro::Task<JsonPtr> {
      const OwnerGuard alive(self);
      if (self->online()) {
        Json paper = co_await self->_api.client.getJson(QStringLiteral("/papers/") + QString::number(id));
        notesStillThere(alive);
        co_return shareJson(std::move(paper));
      }
      co_return co_await self->_app.store().record(QStringLiteral("paper"), QString::number(id));
    }(this, paperId);
    auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
    if (!outcome) co_return;
    if (!outcome->ok()) {
      logControllerError(outcome->error());
      continue;
    }
    if (!outcome->value() || !outcome->value()->is_object()) continue;
    _sourcePapers.insert(paperId, Paper::fromJson(outcome->value()));
    notify();
  }
}

QCoro::Task<> NotesController::loadListedPaperTitles() {
  OwnerGuard guard(this);
  // The missing papers are gathered before the first wait, as the list can be replaced during one.
  // Notes on papers 5, 5 and 7, with the title of 7 known, leave only 5 to read.
  QList<qint64> wanted;
  for (const ProjectNote& note : _notes) {
    const std::optional<qint64> paper = note.fileId();
    if (paper && !_listedPaperTitles.contains(*paper) && !wanted.contains(*paper)) wanted.append(*paper);
  }
  bool found = false;
  for (const qint64 paperId : wanted) {
    auto record =
        co_await awaitFor(guard, _app.store().record(QStringLiteral("paper"), QString::number(paperId)));
    if (!record || _disposed) co_return;
    if (!record->ok()) {
      logControllerError(record->error());
      continue;
    }
    if (!record->value() || !record->value()->is_object()) continue;
    const QString title = Paper::fromJson(record->value()).title();
    // A blank title is not kept, so paperTitleFor falls back to the paper's number.
    if (title.trimmed().isEmpty()) continue;
    _listedPaperTitles.insert(paperId, title);
    found = true;
  }
  if (found) notify();
}

// A fetched paper's title comes first, then the title read from the store for the list, then the
// number, as in "Paper #42".
QString NotesController::paperTitleFor(qint64 paperId) const {
  const auto it = _sourcePapers.find(paperId);
  if (it != _sourcePapers.end() && !it->title().trimmed().isEmpty()) return it->title();
  const auto listed = _listedPaperTitles.constFind(paperId);
  if (listed != _listedPaperTitles.constEnd()) return *listed;
  return QStringLiteral("Paper #") + QString::number(paperId);
}

int NotesController::highlightsLinkedFor(qint64 paperId) const {
  if (!_openNote) return 0;
  int count = 0;
  // Counts citations, not distinct passages: citations of papers 4, 4 and 9 give 2 for paper 4.
  for (const NoteCitation& citation : _openNote->citations()) count += citation.fileId() == paperId ? 1 : 0;
  return count;
}

// ---- Following the application ---------------------------------------------------------

QSet<QString> NotesController::noteConflictIds() const {
  QSet<QString> ids;
  for (const Json& conflict : _app.offlineState().conflicts) {
    // A missing field reads as null and matches nothing, so an entry without a string id is left
    // out.
    if (conflict.value("kind", Json()) == "note" && conflict.value("id", Json()).is_string())
      ids.insert(QString::fromStdString(conflict["id"].get<std::string>()));
  }
  return ids;
}

bool NotesController::openNoteHeldByConflict() const {
  if (!_openNote) return false;
  const std::string id = _openNote->id().toStdString();
  for (const Json& conflict : _app.offlineState().conflicts) {
    // This compares the entry's note_id with the open note, whereas noteConflictIds collects the
    // entry's own id.
    if (conflict.value("kind", Json()) == "note" && conflict.value("note_id", Json()) == id) return true;
  }
  return false;
}

void NotesController::coreChanged() {
  const QSet<QString> conflicts = noteConflictIds();
  // The open note's status names a conflict that holds it, and its end.
  if (conflicts != _noteConflictIds && _openNote) notify();
  const bool online = _app.online();
  const bool syncing = _app.syncing();
  // A reload follows a switch between online and offline, the end of a sync, or the end of a known
  // conflict. With a and b known, finding b and c reloads because a is gone; with only a known,
  // finding a and c does not. The comparisons must come before the fields are overwritten below.
  bool reload = online != _lastOnline || (_lastSyncing && !syncing);
  for (const QString& id : std::as_const(_noteConflictIds)) reload = reload || !conflicts.contains(id);
  _noteConflictIds = conflicts;
  _lastOnline = online;
  _lastSyncing = syncing;
  if (reload) startDetached(reloadCached());
  // What held a recovered draft back may have been answered by the sync.
  if (reload && !_heldDrafts.isEmpty() && online && !syncing && !_disposed) {
    ChainStep step{ChainStep::Kind::recover, ProjectNote::fromJson(Json{{"id", ""}}), {}, {}};
    startDetached(chain(std::move(step)));
  }
}

QCoro::Task<> NotesController::reloadCached() {
  // Each reload takes a new number, so an older one still waiting finds that it was overtaken and
  // stops before it can put stale data over newer.
  const qint64 generation = ++_reloadGeneration;
  OwnerGuard guard(this, _reloadGeneration);
  struct Cached {
    QList<ProjectNote> notes;
    QList<Json> templates;
  };
  QCoro::Task<Cached> cachedWork = [](NotesController* self) -> QCoro::Task<Cached> {
    const OwnerGuard alive(self);
    Cached out;
    out.notes = co_await self->cachedNotes();
    notesStillThere(alive);
    out.templates = co_await self->outbox().list(self->templateKind(), self->projectId());
    notesStillThere(alive);
    co_return out;
  }(this);
  auto cached = co_await awaitFor(guard, std::move(cachedWork));
  if (!cached || _disposed) co_return;
  if (!cached->ok()) {
    showError(cached->error());
    co_return;
  }
  // Notes and templates are replaced only after both reads succeeded; a failure above leaves both
  // as they were.
  _notes = cached->value().notes;
  startDetached(loadListedPaperTitles());
  QList<NoteTemplate> templates;
  for (const Json& record : cached->value().templates)
    templates.append(NoteTemplate::fromJson(shareJson(record)));
  _templates = std::move(templates);
  if (_openNote) {
    const QString openedId = _openNote->id();
    auto record = co_await awaitFor(guard, outbox().read(kNoteKind, openedId));
    if (!record || _disposed || generation != _reloadGeneration) co_return;
    // The user may have opened another note during the read, and this record must not land in that
    // one.
    if (!_openNote || _openNote->id() != openedId) co_return;
    if (!record->ok()) {
      showError(record->error());
      co_return;
    }
    if (record->value()) {
      _openNote = ProjectNote::fromJson(*record->value());
      // Unsaved text stays in the drafts; only the note behind it is refreshed.
      if (_saveStatus == u"SAVED") seedDrafts(*_openNote);
    }
    auto queued = co_await awaitFor(guard, outbox().pending(kNoteKind, openedId));
    if (!queued || _disposed || generation != _reloadGeneration) co_return;
    if (queued->ok() && _openNote && _openNote->id() == openedId && _saveStatus == u"SAVED")
      _savedLocally = queued->value();
  }
  ++_placementRevision;
  notify();
}

void NotesController::dispose() {
  if (_disposed) return;
  // What the session held is kept: the save below outlives the session.
  _closedProject = _session.project();
  // The edits are taken before the controller counts as disposed, and flushed after, when allows
  // already answers from the kept project. When signed out, neither happens.
  if (_app.signedIn()) takePendingEdits();
  _pendingEdits.clear();
  _disposed = true;
  if (_flusher) _app.editFlushers().remove(*_flusher);
  // Emptied so that the destructor does not remove the flusher a second time.
  _flusher.reset();
  disconnect(&_app, nullptr, this, nullptr);
  disconnect(&_session, nullptr, this, nullptr);
  if (_app.signedIn()) flushPending();
  // Dropping the timers keeps a delayed load or save from starting after this point.
  _queryTimer.reset();
  _saveTimer.reset();
  _linkTimer.reset();
}

QCoro::Task<> NotesController::afterDispose() const {
  const SharedRun<> chain = _saveChain;
  // The save lands in the program's state (its store, its send queue, its
  // flag for online), which the program ends when it quits. A save still on
  // its way then must not read it: the controller goes with that state, and
  // the save's steps and every open waiting on them end at their guards.
  if (!_appAlive) co_return;
  // Finished by whichever comes first, the end of the chain or the end of the application. Both
  // sides check finished() so that it is finished only once.
  SharedRun<> released;
  const QMetaObject::Connection ending = connect(_appAlive.data(), &QObject::destroyed, [released]() mutable {
    if (!released.finished()) released.finish();
  });
  startDetached([](SharedRun<> landed, SharedRun<> done) -> QCoro::Task<> {
    co_await landed.result();
    if (!done.finished()) done.finish();
  }(chain, released));
  co_await released.result();
  // The connection has no receiver object that would end it, so it is cut by hand once the wait is
  // over.
  disconnect(ending);
}

}  // namespace quorvel

#include "moc_notes_controller.cpp"
