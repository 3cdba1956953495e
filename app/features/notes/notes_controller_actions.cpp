// Note actions: creating (queued with a "local-" id offline), deleting,
// pinning, the change sets of the open note (visibility, folder, paper
// links), papers to link, inserting a note into a writing, and the links a
// note opens.

#include "data/api/endpoint_support.h"
#include "data/api/notes_api.h"
#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/api_paths.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/notes/notes_controller.h"
#include "services/local_error_log.h"
#include "services/note_outbox.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kActionNoteKind = QStringLiteral("note");

// An empty value becomes JSON null rather than a missing key. moveTo() depends on this: moving a
// note out of its folder sends {"folder_id": null}, which an absent key could not express.
Json actionOptional(const std::optional<qint64>& value) { return value ? Json(*value) : Json(); }

// The list starts as an explicit array because a default Json is null. Unlinking the last manual
// paper therefore sends "paper_links": [] instead of null.
Json actionIds(const QList<qint64>& ids) {
  Json out = Json::array();
  for (const qint64 id : ids) out.push_back(id);
  return out;
}

// A write goes to the service directly only when it can take it at once.
bool actionDirect(bool online, const QString& id, bool pending) {
  // A "local-" id belongs to a note whose creation is still queued, and a pending write has to
  // reach the service before a later one. Online with id "local-7" gives false, and so does id
  // "52" with a write waiting; "52" with nothing waiting gives true.
  return online && !id.startsWith(QLatin1String("local-")) && !pending;
}

}  // namespace

// ---- Creating -------------------------------------------------------------------

QCoro::Task<std::optional<ProjectNote>> NotesController::createNote(std::optional<qint64> folderId,
                                                                    std::optional<qint64> fileId,
                                                                    std::optional<QString> title) {
  OwnerGuard guard(this);
  // The lambda captures nothing and takes its values as parameters. A coroutine copies its
  // parameters into its own frame, while captures live in the closure object, which may be gone
  // when the coroutine resumes.
  auto create = [](NotesController* self, std::optional<qint64> folder, std::optional<qint64> paper,
                   std::optional<QString> name) -> QCoro::Task<ProjectNote> {
    self->requireWrite();
    // Both roads end in a ProjectNote, so the code after the wait does not need to know whether
    // the note exists on the service or only in the queue.
    if (!self->online()) co_return co_await self->createOffline(QString(), paper, folder, name);
    NewNoteOptions options;
    options.folderId = folder;
    options.title = name;
    const ProjectNote made = co_await self->_api.notes.create(self->projectId(), QString(), paper, options);
    co_await self->cacheNote(made);
    co_return made;
  };
  auto outcome = co_await awaitFor(guard, create(this, folderId, fileId, title));
  // No outcome and a failed outcome are different cases: the first returns without a message and
  // without touching the controller, the second is shown to the user.
  if (!outcome) co_return std::nullopt;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return std::nullopt;
  }
  added(outcome->value());
  co_return outcome->value();
}

// Builds two pieces of JSON for queue(): the request the POST will carry, and a start record with
// the fields a request does not have, such as version and links. The returned note is parsed from
// the record that queue() gives back, so its id comes from there.
QCoro::Task<ProjectNote> NotesController::createOffline(QString body, std::optional<qint64> paperId,
                                                        std::optional<qint64> folderId,
                                                        std::optional<QString> title) {
  // A note made for a paper without a chosen folder takes the lowest folder id of the stored
  // paper: folders 7 and 3 give 3. A folder the caller passed is left as it is, and a paper that
  // is not stored or has no folders leaves the note without one.
  if (!folderId && paperId) {
    const JsonPtr record = co_await _app.store().record(QStringLiteral("paper"), QString::number(*paperId));
    if (record && record->is_object()) {
      const QList<qint64> folders = Paper::fromJson(record).folderIds();
      if (!folders.isEmpty()) folderId = *std::min_element(folders.begin(), folders.end());
    }
  }
  Json request{{"title", title ? Json(title->toStdString()) : Json()},
               {"body_md", body.toStdString()},
               {"file_id", actionOptional(paperId)}};
  // The request names the folder only when there is one, while the start record below spells out
  // null, so that the local note has the field either way.
  if (folderId) request["folder_id"] = *folderId;
  request["visibility"] = "private";
  request["tags"] = Json::array();
  const Json start{{"project_id", projectId().toStdString()},
                   {"version", 1},
                   {"is_mine", true},
                   {"source", "manual"},
                   {"is_pinned", false},
                   {"links", Json::array()},
                   {"citations", Json::array()},
                   {"folder_id", actionOptional(folderId)}};
  const QString label =
      QStringLiteral("New note · ") + (title && !title->isEmpty() ? *title : QStringLiteral("Untitled note"));
  // The last argument is empty because no earlier note is being changed. Deleting, pinning and
  // editing pass the id of their target there.
  const Json stored =
      co_await queue(std::move(request), kActionNoteKind, label, QStringLiteral("POST"),
                     endpoint::apiPath("/projects/", projectId(), "/notes"), start, std::nullopt);
  co_return ProjectNote::fromJson(stored);
}

// Puts the note at the front of the list and leaves out an older entry with the same id, so adding
// a note twice does not show it twice. The placement revision goes up because the set of notes
// changed.
void NotesController::added(const ProjectNote& note) {
  ++_placementRevision;
  QList<ProjectNote> next{note};
  for (const ProjectNote& entry : _notes) {
    if (entry.id() != note.id()) next.append(entry);
  }
  _notes = std::move(next);
  notify();
}

// Gives the newest stored form of a note the caller may have held for a while. The id is resolved
// first, since a queued creation may have been given another id since, and the record is then read
// under that id. Without a usable record, one whose "id" is text, the caller's copy is returned.
QCoro::Task<ProjectNote> NotesController::cachedOr(const ProjectNote& asked) {
  // Copied before the first wait: a reference parameter does not keep its object alive while the
  // coroutine is suspended.
  const ProjectNote note = asked;
  const QString resolved = co_await outbox().resolveId(kActionNoteKind, note.id());
  const std::optional<Json> record = co_await outbox().read(kActionNoteKind, resolved);
  if (record && record->is_object() && record->value("id", Json()).is_string())
    co_return ProjectNote::fromJson(*record);
  co_return note;
}

// ---- Deleting and pinning -----------------------------------------------------------

QCoro::Task<> NotesController::deleteNote(ProjectNote note) {
  if (!canEdit(note)) co_return;
  OwnerGuard guard(this);
  // Unsent text of the open note starts on its way first, and settled() is awaited before the work
  // below reads the base version. A version gained by that save is then in _savedVersions and is
  // the one the delete carries.
  flushPending();
  co_await settled();
  if (!guard) co_return;
  // The work below may resolve the note to another id, while the list and the open note may still
  // carry this one. Both ids are compared afterwards.
  const QString askedId = note.id();
  QCoro::Task<QString> outcomeWork = [](NotesController* self, ProjectNote target) -> QCoro::Task<QString> {
    const OwnerGuard alive(self);
    target = co_await self->cachedOr(target);
    // This check follows the waits in the work below, before self is used again, because the
    // controller can go away while the coroutine is suspended.
    notesStillThere(alive);
    const bool pending = co_await self->outbox().pending(kActionNoteKind, target.id());
    notesStillThere(alive);
    if (actionDirect(self->online(), target.id(), pending)) {
      co_await self->_api.notes.deleteNote(target.id(), self->baseVersion(target));
      notesStillThere(alive);
      // The stored record goes only after the service has accepted the delete. If that call fails,
      // the exception skips this step and the list stays as it was.
      co_await self->_app.store().removeRecord(kActionNoteKind, target.id());
      notesStillThere(alive);
    } else {
      // The queued delete carries the base version too, and the current record goes along with it,
      // so queue() has the note's last state as well as the request.
      Json body{{"base_version", self->baseVersion(target)}};
      Json record = recordOf(target);
      QString label = QStringLiteral("Delete note · ") + target.displayTitle();
      co_await self->queue(std::move(body), kActionNoteKind, std::move(label), QStringLiteral("DELETE"),
                           endpoint::apiPath("/notes/", target.id()), std::move(record), target.id());
      notesStillThere(alive);
    }
    co_return target.id();
  }(this, note);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return;
  }
  const QString deletedId = outcome->value();
  ++_placementRevision;
  QList<ProjectNote> next;
  for (const ProjectNote& entry : _notes) {
    if (entry.id() != askedId && entry.id() != deletedId) next.append(entry);
  }
  _notes = std::move(next);
  // Closing the note clears the open id along with it. setBodyOf() compares against both, so a
  // late edit for the deleted note finds no match.
  if (_openNote && (_openNote->id() == askedId || _openNote->id() == deletedId)) {
    _openNote.reset();
    _openId.reset();
  }
  notify();
}

QCoro::Task<> NotesController::togglePinned(ProjectNote note) {
  if (!canEdit(note)) co_return;
  // Pins join the save chain: a pin and a save of the same note never send
  // the same base version, so neither answers the other with a conflict.
  ChainStep step{ChainStep::Kind::pin, note, {}, {}};
  co_await chain(std::move(step));
}

// Does the work of a pin step: brings the note up to date, then sends the opposite of its pinned
// state directly or through the queue. The state comes from the stored record where there is one,
// not from the caller's copy, so a copy that missed an earlier toggle does not repeat it.
QCoro::Task<> NotesController::pin(const ProjectNote& asked) {
  const ProjectNote note = asked;
  OwnerGuard guard(this);
  QCoro::Task<ProjectNote> outcomeWork = [](NotesController* self,
                                            ProjectNote target) -> QCoro::Task<ProjectNote> {
    const OwnerGuard alive(self);
    target = co_await self->cachedOr(target);
    notesStillThere(alive);
    const bool pending = co_await self->outbox().pending(kActionNoteKind, target.id());
    notesStillThere(alive);
    // Read after the waits, so that a version saved in the meantime is included.
    const qint64 base = self->baseVersion(target);
    if (actionDirect(self->online(), target.id(), pending)) {
      const ProjectNote pinned = co_await self->_api.notes.setPinned(target.id(), base, !target.isPinned());
      notesStillThere(alive);
      co_await self->cacheNote(pinned);
      notesStillThere(alive);
      co_return pinned;
    }
    Json body{{"base_version", base}, {"is_pinned", !target.isPinned()}};
    Json record = recordOf(target);
    QString label = QStringLiteral("Note · ") + target.displayTitle();
    const Json stored =
        co_await self->queue(std::move(body), kActionNoteKind, std::move(label), QStringLiteral("PATCH"),
                             endpoint::apiPath("/notes/", target.id()), std::move(record), target.id());
    notesStillThere(alive);
    co_return ProjectNote::fromJson(stored);
  }(this, note);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showError(outcome->error());
    co_return;
  }
  const ProjectNote updated = outcome->value();
  // The remembered version does not go down: with 5 remembered, an answer carrying version 4
  // leaves 5, and one carrying 6 raises it. An unknown id counts as 0.
  _savedVersions.insert(updated.id(), std::max(_savedVersions.value(updated.id(), 0), updated.version()));
  syncListEntry(updated, note.id());
  if (_openNote && (_openNote->id() == updated.id() || _openNote->id() == note.id())) _openNote = updated;
  notify();
}

// ---- Change sets of the open note -----------------------------------------------------

QString NotesController::placement(const ProjectNote& note) {
  // Folder, file and linked papers as one comparable string: folder 3, no file and papers 8 and 9
  // give "3||8,9". The separators keep a missing value apart from its neighbours, so folder 3
  // alone ("3||") differs from file 3 alone ("|3|"). Reordered links count as a change.
  QStringList linked;
  for (const qint64 id : note.linkedPaperIds()) linked.append(QString::number(id));
  const auto text = [](const std::optional<qint64>& value) {
    return value ? QString::number(*value) : QString();
  };
  return text(note.folderId()) + u'|' + text(note.fileId()) + u'|' + linked.join(u',');
}

QCoro::Task<> NotesController::edit(Json changes) {
  if (!_openNote || !canEdit(*_openNote)) co_return;
  // Unsent text is put on its way before the change set joins the chain, so the two go as separate
  // steps.
  flushPending();
  ChainStep step{ChainStep::Kind::edit, *_openNote, {}, std::move(changes)};
  co_await chain(std::move(step));
}

// Works from the id the change was made for, not from whichever note is open now, because the user
// may have moved on while the step waited. The list is searched first, then the open note; when
// neither has the id, or the note may no longer be edited, nothing is sent.
QCoro::Task<> NotesController::applyEdit(QString openAtCall, Json changes) {
  OwnerGuard guard(this);
  std::optional<ProjectNote> note;
  for (const ProjectNote& entry : _notes) {
    if (entry.id() == openAtCall) note = entry;
  }
  if (!note && _openNote && _openNote->id() == openAtCall) note = _openNote;
  if (!note || !canEdit(*note)) co_return;
  // Taken before the request, so the comparison at the end shows whether the answer moved or
  // relinked the note.
  const QString before = placement(*note);
  QCoro::Task<ProjectNote> outcomeWork = [](NotesController* self, ProjectNote target,
                                            Json patch) -> QCoro::Task<ProjectNote> {
    const OwnerGuard alive(self);
    const QString resolved = co_await self->outbox().resolveId(kActionNoteKind, target.id());
    notesStillThere(alive);
    const std::optional<Json> record = co_await self->outbox().read(kActionNoteKind, resolved);
    notesStillThere(alive);
    // The stored record replaces the list's copy when its id differs, as after a local note
    // received another one. Path, base version and pending check below then use the new id.
    if (record && record->is_object() && record->value("id", Json()) != target.id().toStdString())
      target = ProjectNote::fromJson(*record);
    Json body{{"base_version", self->baseVersion(target)}};
    // The change set is laid over the base version, and the body names nothing else: moving a note
    // at version 4 to folder 7 sends {"base_version": 4, "folder_id": 7}. Title, text and tags are
    // not part of the request.
    for (auto it = patch.begin(); it != patch.end(); ++it) body[it.key()] = it.value();
    const bool pending = co_await self->outbox().pending(kActionNoteKind, target.id());
    notesStillThere(alive);
    ProjectNote updated = target;
    if (actionDirect(self->online(), target.id(), pending)) {
      const Json answer =
          co_await self->_api.client.patchJson(endpoint::apiPath("/notes/", target.id()), std::move(body));
      notesStillThere(alive);
      updated = ProjectNote::fromJson(answer);
    } else {
      Json current = recordOf(target);
      QString label = QStringLiteral("Note · ") + target.displayTitle();
      const Json stored =
          co_await self->queue(std::move(body), kActionNoteKind, std::move(label), QStringLiteral("PATCH"),
                               endpoint::apiPath("/notes/", target.id()), std::move(current), target.id());
      notesStillThere(alive);
      updated = ProjectNote::fromJson(stored);
    }
    co_await self->cacheNote(updated);
    notesStillThere(alive);
    co_return updated;
  }(this, *note, changes);
  auto outcome = co_await awaitFor(guard, std::move(outcomeWork));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showError(outcome->error());
    notify();
    co_return;
  }
  const ProjectNote updated = outcome->value();
  _savedVersions.insert(updated.id(), updated.version());
  // The revision rises only for a changed folder, file or link set; a new visibility leaves it
  // alone.
  if (placement(updated) != before) ++_placementRevision;
  if (_openNote && (_openNote->id() == openAtCall || _openNote->id() == updated.id())) _openNote = updated;
  syncListEntry(updated, openAtCall);
  notify();
}

QCoro::Task<> NotesController::setVisibility(QString visibility) {
  if (!_openNote || visibility == _openNote->visibility()) co_return;
  // The sharing right is asked for only on the way to "project". Taking a note back to another
  // visibility needs no more than the edit right checked in edit().
  if (visibility == u"project" && !canShare()) co_return;
  Json changes{{"visibility", visibility.toStdString()}};
  co_await edit(std::move(changes));
}

QCoro::Task<> NotesController::moveTo(std::optional<qint64> folderId) {
  // Two empty optionals compare equal, so moving a note without a folder to no folder sends
  // nothing.
  if (!_openNote || _openNote->folderId() == folderId) co_return;
  Json changes{{"folder_id", actionOptional(folderId)}};
  co_await edit(std::move(changes));
}

QCoro::Task<> NotesController::linkPaper(qint64 paperId) {
  if (!_openNote || _openNote->fileId() == paperId || _openNote->linkedPaperIds().contains(paperId))
    co_return;
  // The request replaces the whole manual list, so the existing ids must go along: manual papers
  // [4] and a new paper 9 send [4, 9]. Sending [9] alone would drop paper 4.
  QList<qint64> links = _openNote->manualPaperIds();
  links.append(paperId);
  Json changes{{"paper_links", actionIds(links)}};
  co_await edit(std::move(changes));
}

QCoro::Task<> NotesController::unlinkPaper(qint64 paperId) {
  if (!_openNote) co_return;
  // A paper can be attached as the note's own file or through the manual list. The file is cleared
  // with null; the list is sent again without the paper.
  if (_openNote->fileId() == paperId) {
    Json changes{{"file_id", nullptr}};
    co_await edit(std::move(changes));
    co_return;
  }
  QList<qint64> links = _openNote->manualPaperIds();
  // A paper that appears in linkedPaperIds() but not in the manual list ends here, as there is no
  // manual entry to take away.
  if (!links.contains(paperId)) co_return;
  links.removeAll(paperId);
  Json changes{{"paper_links", actionIds(links)}};
  co_await edit(std::move(changes));
}

// ---- Papers and writings ------------------------------------------------------------------

QCoro::Task<QList<NoteLinkTarget>> NotesController::findPapers(QString query) {
  const QString trimmed = query.trimmed();
  QList<NoteLinkTarget> out;
  if (online()) {
    const QList<NoteLinkTarget> targets = co_await _api.notes.linkTargets(projectId(), trimmed);
    for (const NoteLinkTarget& target : targets) {
      // The link targets can be of other kinds as well, such as notes, and only papers are wanted
      // here.
      if (target.kind == u"paper") out.append(target);
    }
    co_return out;
  }
  RecordFilter filter{projectId(), std::nullopt};
  const QList<JsonPtr> records = co_await _app.store().records(QStringLiteral("paper"), std::move(filter));
  for (const JsonPtr& record : records) {
    const Paper paper = Paper::fromJson(record);
    if (paper.deletedAt()) continue;
    const QString year = paper.year() ? QString::number(*paper.year()) : QString();
    // The words must appear in this order and side by side, ignoring case. A year such as "2019"
    // matches too, and an empty query matches each stored paper that is not deleted.
    const QString haystack = paper.title() + u' ' + paper.authors().join(u' ') + u' ' + year;
    if (!haystack.contains(trimmed, Qt::CaseInsensitive)) continue;
    QString detail = paper.authors().join(QStringLiteral(", "));
    if (!year.isEmpty()) detail += u' ' + year;
    out.append(NoteLinkTarget{QStringLiteral("paper"), QString::number(paper.id()), paper.title(), detail});
  }
  co_return out;
}

QCoro::Task<QList<WritingSummary>> NotesController::drafts() {
  // No failure is caught here, so an exception from the request reaches whoever awaits the list.
  co_return co_await _api.writing.list(projectId());
}

QCoro::Task<QByteArray> NotesController::noteAsset(QString assetId) {
  co_return co_await _api.client.getBytes(QStringLiteral("/note-assets/") + pathSegment(assetId));
}

QCoro::Task<> NotesController::insertIntoDraft(QString writingId, QString writingTitle) {
  if (!_openNote) co_return;
  OwnerGuard guard(this);
  // Sends the draft text as it stands in the editor, including typing that has not been saved yet,
  // together with the papers of the open note.
  auto outcome =
      co_await awaitFor(guard, _api.writing.insert(writingId, _openNote->linkedPaperIds(), _draftBody));
  if (!outcome) co_return;
  if (outcome->ok())
    _host.showMessage(QStringLiteral("Inserted into ") + writingTitle);
  else
    showError(outcome->error());
}

// ---- Links ------------------------------------------------------------------------------------

void NotesController::openWikiTarget(const QString& kind, const QString& id) {
  // A paper id that is not a whole number, such as "12a", opens nothing. Other kinds than "paper"
  // are treated as notes.
  if (kind == u"paper") {
    bool ok = false;
    const qint64 paperId = id.toLongLong(&ok);
    if (ok) _host.open(PaperTarget{projectId(), paperId, std::nullopt, std::nullopt, std::nullopt});
    return;
  }
  openNoteTarget(id);
}

void NotesController::openNoteTarget(const QString& id) {
  _host.open(ProjectTarget{projectId(), ProjectArea::notes, id, std::nullopt});
}

void NotesController::openSourceInReader(qint64 paperId) {
  // The first citation of this paper in the note decides the page. Without an open note or a
  // matching citation the page stays empty and the paper is opened without one.
  std::optional<int> page;
  if (_openNote) {
    for (const NoteCitation& citation : _openNote->citations()) {
      if (citation.fileId() == paperId) {
        page = int(citation.page());
        break;
      }
    }
  }
  _host.open(PaperTarget{projectId(), paperId, page, std::nullopt, std::nullopt});
}

}  // namespace quorvel
