// Editing the open note: drafts, the autosave 800 ms after the last change,
// the save protocol with base versions (a direct update when the service can
// take it, else a queued "PATCH"), conflicts and their two resolutions, and
// the "[[" link picker.

#include <algorithm>

#include "data/api/endpoint_support.h"
#include "data/api/notes_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "features/notes/note_words.h"
#include "features/notes/notes_controller.h"
#include "models/json_reading.h"
#include "models/queued_write.h"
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

const QString kEditNoteKind = QStringLiteral("note");

Json editingTitleJson(const std::optional<QString>& title) {
  return title ? Json(title->toStdString()) : Json();
}

// Begins as an array so that a note without tags sends [], which clears them, and not null.
Json editingTagsJson(const QStringList& tags) {
  Json out = Json::array();
  for (const QString& tag : tags) out.push_back(tag.toStdString());
  return out;
}

// The service failure a save ended with, when it is one.
const ApiException* editingApiException(const std::exception_ptr& error) {
  // The type of a stored exception can be learned only by throwing it again, so error must not be
  // null. The result points into the failure, so the caller keeps its exception_ptr for as long as
  // it reads from the pointer.
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& failure) {
    return &failure;
  } catch (const RequestFailure& failure) {
    return failure.apiException();
  } catch (...) {
    return nullptr;
  }
}

// How a failed direct save ended on the wire.
enum class Unanswered { no, neverSent, maybeLanded };

// Decides what send() may do next. With neverSent the edit can be queued over the same base, with
// maybeLanded the note has to be read again first, and with no the service answered or the failure
// is of another sort, so it is handled as a failure.
Unanswered editingUnanswered(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // Tested before the kinds: once a response exists, the outcome is known and there is nothing
    // to guess.
    if (failure.response()) return Unanswered::no;
    if (failure.kind() == FailureKind::connectTimeout) return Unanswered::neverSent;
    // The request may have reached the service and been saved there.
    if (failure.kind() == FailureKind::connectionError || failure.kind() == FailureKind::receiveTimeout ||
        failure.kind() == FailureKind::sendTimeout)
      return Unanswered::maybeLanded;
    return Unanswered::no;
  } catch (...) {
    return Unanswered::no;
  }
}

// The conflict details of a 409: "error"."details", else "details", else the
// version after the one sent.
Json editingConflictDetails(const ApiException* failure, qint64 base) {
  if (failure) {
    const Json& body = failure->body().json();
    if (body.is_object()) {
      const auto error = body.find("error");
      if (error != body.end() && error->is_object()) {
        const auto details = error->find("details");
        if (details != error->end() && details->is_object()) return *details;
      }
      const auto details = body.find("details");
      if (details != body.end() && details->is_object()) return *details;
    }
  }
  // keepNewest() needs a "current_version" to send over, so a conflict without details still gets
  // one: base 4 gives 5.
  return Json{{"current_version", base + 1}};
}

// Tags are compared in order, so the same tags in another order count as different content.
bool editingSameContent(const ProjectNote& note, const QString& body, const std::optional<QString>& title,
                        const QStringList& tags) {
  return note.bodyMd() == body && note.title() == title && note.tags() == tags;
}

}  // namespace

// ---- Drafts -----------------------------------------------------------------

void NotesController::setTitle(const QString& text) {
  // Without an open note the write right alone decides. With one, its own edit right counts too.
  if (!canWrite() || (_openNote && !canEdit(*_openNote))) return;
  _draftTitle = text;
  _saveStatus = QStringLiteral("UNSAVED");
  // The text is handed to the draft store on each change, before the autosave has run. A program
  // that stops during the delay leaves a draft that recoverDrafts() can find.
  keepDraft();
  notify();
  scheduleSave();
}

void NotesController::setBody(const QString& text) {
  if (!canWrite() || (_openNote && !canEdit(*_openNote))) return;
  _draftBody = text;
  _saveStatus = QStringLiteral("UNSAVED");
  // Replacing the timer restarts the wait, so the words are counted again once typing pauses. Its
  // notify() makes the views ask draftWordCount() again.
  _wordsTimer = _clock.singleShot(wordCountDelay, [this] { notify(); });
  keepDraft();
  notify();
  scheduleSave();
}

void NotesController::setBodyOf(const QString& noteId, const QString& text) {
  // _openId may still be the id the note was opened by while _openNote already has another one,
  // for instance after a local note was created on the service. An edit under either id belongs to
  // the open note.
  const bool open = _openNote && (_openNote->id() == noteId || _openId == noteId);
  if (!open) {
    // Every road to another note writes the views' edits out first: an edit
    // arriving now would overwrite a note the user never typed into.
    qWarning("A note's edit arrived after the note was left; it was not written into the open note.");
    return;
  }
  setBody(text);
}

// The returned handle is the only way to take the writer out again. Handles count upwards and are
// not reused, so a late removal cannot hit a newer writer.
qint64 NotesController::addPendingEdits(std::function<void()> writeOut) {
  const qint64 handle = ++_nextPendingEdits;
  _pendingEdits.append({handle, std::move(writeOut)});
  return handle;
}

void NotesController::removePendingEdits(qint64 handle) {
  _pendingEdits.removeIf([handle](const auto& entry) { return entry.first == handle; });
}

void NotesController::takePendingEdits() {
  // A writer may remove itself (or another) while it runs.
  const auto writers = _pendingEdits;
  // The loop runs over a copy, as the list may change under it. The live list is asked before each
  // call, so a writer that an earlier one removed is not called after its removal.
  for (const auto& writer : writers) {
    const qint64 handle = writer.first;
    const bool still = std::any_of(_pendingEdits.begin(), _pendingEdits.end(),
                                   [handle](const auto& entry) { return entry.first == handle; });
    if (still && writer.second) writer.second();
  }
}

// Counts lazily and keeps the result. While the words timer runs, the last count is returned, so
// fast typing in a long note does not count the whole text at each change.
int NotesController::draftWordCount() const {
  const bool typing = _wordsTimer && _wordsTimer->isActive();
  // isSharedWith() compares the string buffers, not the characters, which costs the same for a
  // long note as for a short one. Equal text in another buffer merely causes one more count.
  if (!typing && !_countedBody.isSharedWith(_draftBody)) {
    _countedBody = _draftBody;
    _draftWords = noteWordCount(_draftBody);
  }
  return _draftWords;
}

void NotesController::onBodyChanged(const QString& text, int caret) {
  setBody(text);
  // The caret position decides whether the picker follows: outside an unfinished "[[" the empty
  // query closes it.
  const std::optional<std::pair<QString, int>> open = openWikiLinkQuery(text, caret);
  if (open)
    followLinkQuery(open->first, open->second);
  else
    followLinkQuery(std::nullopt);
}

QCoro::Task<> NotesController::addTag(QString tag) {
  if (!_openNote || !canEdit(*_openNote)) co_return;
  const QString trimmed = tag.trimmed();
  // Compared after trimming, so " draft " adds nothing when "draft" is there. The comparison is
  // case-sensitive, and "Draft" would be a second tag.
  if (trimmed.isEmpty() || _draftTags.contains(trimmed)) co_return;
  QStringList tags = _draftTags;
  tags.append(trimmed);
  _draftTags = std::move(tags);
  keepDraft();
  notify();
  // A tag is saved at once instead of waiting for the typing delay. The save also carries the
  // title and text as they stand now.
  co_await saveNow();
}

QCoro::Task<> NotesController::removeTag(QString tag) {
  if (!_openNote || !canEdit(*_openNote)) co_return;
  QStringList tags = _draftTags;
  tags.removeAll(tag);
  _draftTags = std::move(tags);
  keepDraft();
  notify();
  co_await saveNow();
}

void NotesController::setMode(const QString& mode) {
  _mode = mode;
  notify();
}

// ---- Scheduling -----------------------------------------------------------------

void NotesController::scheduleSave() {
  // Setting the timer anew replaces the earlier one, so the delay runs from the latest change.
  // saveNow() looks up the open note when the timer fires, not when it is set.
  _saveTimer = _clock.singleShot(autosaveDelay, [this] { startDetached(saveNow()); });
}

void NotesController::keepDraft() {
  // A draft is stored under an account and a note. Without either, the text stays in memory only.
  if (!_openNote || !canEdit(*_openNote)) return;
  const std::optional<QString> account = _app.signedInUserId();
  if (!account) return;
  const NoteTextDrafts::Content content{
      _draftTitle.isEmpty() ? std::nullopt : std::optional<QString>(_draftTitle), _draftBody, _draftTags};
  // The draft carries the base version and the whole record beside the text. recoverDrafts() needs
  // both to rebuild the note as it was when it was edited.
  Json draft = NoteTextDrafts::make(*account, projectId(), _openNote->id(), content, baseVersion(*_openNote),
                                    recordOf(*_openNote), LocalStore::storedTime(_clock.now()));
  // Remembered so that save() can tell whether the stored draft is exactly the text it sends.
  _keptDraft = draft;
  _noteDrafts->keep(std::move(draft));
}

// Called once the text is held elsewhere: by the service after a save, by the outbox after
// queueSave(), or in a copy. Called earlier, a stop in between could lose the text.
void NotesController::dropDraft(const Drafts& drafts) const {
  if (drafts.kept) startDetached(_noteDrafts->remove(*drafts.kept));
}

QString NotesController::failureMessage(const std::exception_ptr& error, const Drafts& drafts) const {
  const QString message = apiErrorMessage(error);
  // The added sentence is a promise to the user, so it appears only when the drafts name a stored
  // one.
  if (!drafts.kept) return message;
  return message + QStringLiteral(" The text is kept on this computer.");
}

QCoro::Task<> NotesController::saveNow() {
  if (!_openNote || !canEdit(*_openNote)) co_return;
  co_await save(*_openNote);
}

void NotesController::flushPending() {
  // Read before the reset, which would lose the answer.
  const bool waiting = _saveTimer && _saveTimer->isActive();
  _saveTimer.reset();
  if (!_openNote || !canEdit(*_openNote)) return;
  // Without a running timer, "UNSAVED" marks text whose last save did not go through, and it is
  // tried again here. With the timer stopped and another status there is nothing to send.
  if (!waiting && _saveStatus != u"UNSAVED") return;
  // Recovered text nobody typed into since waits for the sync that unblocks it.
  if (!waiting && _recoveredUnsent) return;
  startDetached(save(*_openNote));
}

// Asked when a save comes back. A running timer means the user typed on while the save was under
// way, so the status must become "UNSAVED" and not "SAVED".
bool NotesController::saveSettled() const { return !_saveTimer || !_saveTimer->isActive(); }

// A note can change its id while a save is under way, so a match on the id it has now or on the
// one it was asked under counts.
bool NotesController::isOpen(const QString& id, const QString& askedId) const {
  return _openNote && (_openNote->id() == id || _openNote->id() == askedId);
}

// ---- Saving -------------------------------------------------------------------------

QCoro::Task<> NotesController::save(ProjectNote note) {
  // The text is copied here, when the save is asked for. What is typed while the step waits in the
  // chain belongs to the next save and does not change this one. An empty title is carried as no
  // title.
  Drafts drafts{_draftTitle.isEmpty() ? std::nullopt : std::optional<QString>(_draftTitle), _draftBody,
                _draftTags, std::nullopt};
  // The stored draft of exactly this text, when there is one.
  if (_keptDraft && NoteTextDrafts::noteIdOf(*_keptDraft) == note.id() &&
      NoteTextDrafts::contentOf(*_keptDraft) ==
          NoteTextDrafts::Content{drafts.title, drafts.body, drafts.tags})
    drafts.kept = _keptDraft;
  // The status describes the open note, so saving another one must not change it.
  if (_openNote && _openNote->id() == note.id()) {
    _saveStatus = QStringLiteral("SAVING");
    notify();
  }
  // Braced temporaries stay out of co_await expressions: GCC 12 destroys
  // them twice there.
  ChainStep step{ChainStep::Kind::save, std::move(note), std::move(drafts), {}};
  co_await chain(std::move(step));
}

// The last stop for failures that send() does not deal with itself, such as a queueSave() that
// throws. They are logged and shown, and the open note goes back to "UNSAVED", so that
// flushPending() tries again.
QCoro::Task<> NotesController::sendStep(const ProjectNote& asked, Drafts drafts) {
  const ProjectNote note = asked;
  OwnerGuard guard(this);
  const Outcome<> outcome = co_await capture(send(note, drafts));
  const std::exception_ptr error = outcome.error();
  if (!error || !guard.alive()) co_return;
  logControllerError(error);
  if (isOpen(note.id(), note.id())) _saveStatus = QStringLiteral("UNSAVED");
  if (!_disposed) _host.showMessage(failureMessage(error, drafts), AppHost::MessageOptions{{}, true, {}});
  notify();
}

// The highest version known for this note: 3 in the caller's copy, 5 from an earlier save and 4 in
// the open note give 5. With the caller's 3 alone, a save after one of our own would be refused as
// a conflict with it.
qint64 NotesController::baseVersion(const ProjectNote& note) const {
  qint64 version = std::max(note.version(), _savedVersions.value(note.id(), 0));
  if (_openNote && _openNote->id() == note.id()) version = std::max(version, _openNote->version());
  return version;
}

// Answers two questions for send(): which version the edit is made over, and whether the outbox
// already holds a write for this note. A queued write rules out the direct road, since the new
// text would overtake it.
QCoro::Task<NotesController::SaveBase> NotesController::saveBase(const ProjectNote& asked) {
  const ProjectNote note = asked;
  SaveBase base{false, baseVersion(note)};
  LocalStore& store = _app.store();
  const QString path = endpoint::apiPath("/notes/", note.id());
  const QList<QueuedWrite> writes = co_await store.outbox();
  for (const QueuedWrite& write : writes) {
    if (write.kind != QueuedWrite::kApi) continue;
    const Json& payload = write.payload;
    // A write counts when it names this note as its record, or when it is a PATCH to the note's
    // path, whichever of the two the payload shows.
    const bool record = payload.value("record_kind", Json()) == "note" &&
                        payload.value("record_id", Json()) == note.id().toStdString();
    const bool patch =
        payload.value("method", Json()) == "PATCH" && payload.value("path", Json()) == path.toStdString();
    if (record || patch) base.queued = true;
  }
  const std::optional<qint64> saved = co_await store.savedNoteVersion(note.id());
  // The store may know a later version than the controller does: 6 in the store over 5 here gives
  // 6. A lower one is ignored.
  if (saved && *saved > base.version) base.version = *saved;
  co_return base;
}

QCoro::Task<> NotesController::send(const ProjectNote& asked, Drafts drafts) {
  ProjectNote note = asked;
  OwnerGuard guard(this);
  // Asked again here because the step may have waited in the chain since save() was called, and
  // the right to edit can change meanwhile.
  if (!canEdit(note)) {
    if (isOpen(note.id(), note.id())) _saveStatus = QStringLiteral("UNSAVED");
    notify();
    co_return;
  }
  const QString askedId = note.id();
  if (drafts.kept) {
    // The text goes out only once the store holds it: sent from there.
    const std::shared_ptr<NoteTextDrafts> keeper = _noteDrafts;
    const bool stored = co_await keeper->stored();
    if (!guard) co_return;
    // When the store could not hold the draft, the reference is dropped. Later messages then do
    // not claim that the text is kept, and dropDraft() has nothing to remove.
    if (!stored) drafts.kept.reset();
  }
  const QString resolved = co_await outbox().resolveId(kEditNoteKind, askedId);
  if (!guard) co_return;
  // The note may have received another id while the step waited. The record under the new id
  // supplies the path and version; when it cannot be read, the note goes on under the asked id.
  if (resolved != askedId) {
    const std::optional<Json> record = co_await outbox().read(kEditNoteKind, resolved);
    if (!guard) co_return;
    if (record) note = ProjectNote::fromJson(*record);
  }
  qint64 base = baseVersion(note);
  // Failures are kept through capture(), never a try block around a wait:
  // GCC 12 mismanages the lifetimes of what such a block holds.
  std::exception_ptr failure;
  std::optional<SaveBase> answered;
  {
    Outcome<SaveBase> base0 = co_await capture(saveBase(note));
    if (!guard) co_return;
    if (base0)
      answered = base0.value();
    else
      failure = base0.error();
  }
  bool direct = false;
  if (answered) {
    // Checked once more after the waits, directly before anything leaves.
    if (!canEdit(note)) {
      if (isOpen(note.id(), askedId)) _saveStatus = QStringLiteral("UNSAVED");
      notify();
      co_return;
    }
    base = answered->version;
    // The direct road needs a connection, accepted terms, no earlier write in the outbox and an id
    // the service knows. When one of these is missing, the same text goes through the queue.
    direct = online() && !_app.gates().termsRequired() && !answered->queued &&
             !note.id().startsWith(QLatin1String("local-"));
    if (!direct) {
      co_await queueSave(note, askedId, base, drafts);
      co_return;
    }
  }
  std::optional<Json> answer;
  if (direct) {
    // The body the queued write sends too: a cleared title goes as null.
    Json body{{"base_version", base},
              {"title", editingTitleJson(drafts.title)},
              {"body_md", drafts.body.toStdString()},
              {"tags", editingTagsJson(drafts.tags)}};
    const QString path = endpoint::apiPath("/notes/", note.id());
    Outcome<Json> patched = co_await capture(_api.client.patchJson(path, std::move(body)));
    if (!guard) co_return;
    if (patched)
      answer = std::move(patched.value());
    else
      failure = patched.error();
  }
  if (answer) {
    // The service holds the text now, so the stored draft is no longer needed. Left in place, it
    // would be looked at again as an unsaved edit at the next recovery.
    dropDraft(drafts);
    const ProjectNote saved = ProjectNote::fromJson(*answer);
    co_await cacheNote(saved);
    if (!guard) co_return;
    _savedVersions.insert(saved.id(), saved.version());
    syncListEntry(saved, askedId);
    // Only the note and its status are replaced, not the draft title, text or tags. Words typed
    // while the request was under way stay in the editor and go out with the next save.
    if (isOpen(saved.id(), askedId)) {
      _openNote = saved;
      _saveStatus = saveSettled() ? QStringLiteral("SAVED") : QStringLiteral("UNSAVED");
      _savedLocally = false;
      _recoveredUnsent = false;
      _conflict.reset();
    }
    _heldDrafts.remove(askedId);
    notify();
    co_return;
  }
  if (!guard) co_return;
  const ApiException* api = editingApiException(failure);
  // Terms that must be accepted first are not treated as a failed edit: the text waits in the
  // queue instead of being reported as an error.
  if (api && api->code() == u"terms_acceptance_required") {
    co_await queueSave(note, askedId, base, drafts);
    co_return;
  }
  const Unanswered unanswered = editingUnanswered(failure);
  // The request did not leave, so the service cannot hold this edit, and the same base is still
  // right for the queue.
  if (unanswered == Unanswered::neverSent) {
    co_await queueSave(note, askedId, base, drafts);
    co_return;
  }
  if (unanswered == Unanswered::maybeLanded) {
    // The edit may have been saved without the answer coming back: queued
    // over the old base it would come back as a conflict with itself. The
    // note is read again first; when that fails too, the edit is queued.
    std::optional<ProjectNote> current;
    Outcome<ProjectNote> reread = co_await capture(_api.notes.get(note.id()));
    if (reread)
      current = reread.value();
    else
      logControllerError(reread.error());
    if (!guard) co_return;
    // A version not above the base shows that the edit did not land: over base 4, a note read back
    // at 4 is queued. At 5 something was saved, and the text decides below whether it was this
    // edit.
    if (!current || current->version() <= base) {
      co_await queueSave(note, askedId, base, drafts);
      co_return;
    }
    co_await cacheNote(*current);
    if (!guard) co_return;
    _savedVersions.insert(current->id(), current->version());
    syncListEntry(*current, askedId);
    // The newer version holds exactly the text that was sent, so it counts as this save even
    // though its answer was lost.
    if (editingSameContent(*current, drafts.body, drafts.title, drafts.tags)) {
      dropDraft(drafts);
      if (isOpen(current->id(), askedId)) {
        _openNote = *current;
        _saveStatus = saveSettled() ? QStringLiteral("SAVED") : QStringLiteral("UNSAVED");
        _conflict.reset();
      }
      notify();
      co_return;
    }
    // The newer version holds other text. A 409 is built in the form editingConflictDetails()
    // reads, so this case runs through the same code below as a refusal by the service.
    failure = std::make_exception_ptr(
        ApiException(QStringLiteral("The note changed on another device."), 409,
                     ResponseBody::fromJson(Json{{"details", {{"current_version", current->version()}}}})));
    api = editingApiException(failure);
  }
  logControllerError(failure);
  const bool conflict = api && api->statusCode() == 409;
  // _conflict belongs to the open note, so a conflict of a note that was left cannot be offered
  // there. Its edits go into a copy instead, and other failures are shown as a message.
  if (!isOpen(note.id(), askedId)) {
    if (conflict)
      co_await keepClosedEdits(note, drafts);
    else if (!_disposed)
      _host.showMessage(failureMessage(failure, drafts), AppHost::MessageOptions{{}, true, {}});
    notify();
    co_return;
  }
  if (conflict) {
    _conflict = editingConflictDetails(api, base);
  } else if (!_disposed) {
    _host.showMessage(failureMessage(failure, drafts), AppHost::MessageOptions{{}, true, {}});
  }
  // No timer is set here, so a refused save does not repeat itself. The status alone makes a later
  // flushPending() try again.
  _saveStatus = QStringLiteral("UNSAVED");
  notify();
}

// Hands the edit to the outbox with the same body a direct save has, then treats the returned
// record as the note. Callers pass the base they worked out, as it may be higher than the version
// in the note itself.
QCoro::Task<> NotesController::queueSave(const ProjectNote& asked, QString askedId, qint64 base,
                                         Drafts drafts) {
  const ProjectNote note = asked;
  OwnerGuard guard(this);
  Json body{{"base_version", base},
            {"title", editingTitleJson(drafts.title)},
            {"body_md", drafts.body.toStdString()},
            {"tags", editingTagsJson(drafts.tags)}};
  const QString label = QStringLiteral("Note · ") + (drafts.title ? *drafts.title : note.displayTitle());
  Json current = recordOf(note);
  const Json record =
      co_await queue(std::move(body), kEditNoteKind, label, QStringLiteral("PATCH"),
                     endpoint::apiPath("/notes/", note.id()), std::move(current), note.id(), true);
  if (!guard) co_return;
  // The outbox holds the text now, in the same store.
  dropDraft(drafts);
  const ProjectNote queued = ProjectNote::fromJson(record);
  syncListEntry(queued, askedId);
  if (isOpen(queued.id(), askedId)) {
    _openNote = queued;
    _saveStatus = saveSettled() ? QStringLiteral("SAVED") : QStringLiteral("UNSAVED");
    // Tells "SAVED" on this computer apart from saved on the service. send() sets it back to false
    // after a direct answer.
    _savedLocally = true;
    _recoveredUnsent = false;
  }
  _heldDrafts.remove(askedId);
  notify();
}

// Saves the edits of a note that is no longer open as a new note, for example "Plan (copy)" for
// "Plan". The copy keeps the tags and the paper of the original and joins the list, but is not
// opened.
QCoro::Task<> NotesController::keepClosedEdits(const ProjectNote& asked, Drafts drafts) {
  const ProjectNote note = asked;
  OwnerGuard guard(this);
  const QString title = note.displayTitle();
  const QString lost = QStringLiteral("Your last edits to \"") + title +
                       QStringLiteral("\" were not saved: the note changed on another device.");
  // The edits are not dropped: they become a note of their own beside the
  // other device's version.
  const QString copyTitle = (drafts.title ? *drafts.title : title) + QStringLiteral(" (copy)");
  NewNoteOptions options;
  options.tags = drafts.tags;
  options.title = copyTitle;
  auto made = co_await awaitFor(guard, _api.notes.create(projectId(), drafts.body, note.fileId(), options));
  if (!made) co_return;
  // When the copy cannot be made, the user hears that the edits were not saved. The stored draft
  // is not dropped on this road.
  if (!made->ok()) {
    logControllerError(made->error());
    if (!_disposed) _host.showMessage(lost, AppHost::MessageOptions{{}, true, {}});
    co_return;
  }
  const ProjectNote copy = made->value();
  // Dropped only after the service has answered with the copy, so the text is held in at least one
  // place throughout.
  dropDraft(drafts);
  co_await cacheNote(copy);
  if (!guard) co_return;
  added(copy);
  if (!_disposed)
    _host.showMessage(
        lost + QStringLiteral(" They are kept in the note \"") + copyTitle + QStringLiteral("\"."),
        AppHost::MessageOptions{{}, true, {}});
}

// ---- Drafts left by a program that stopped --------------------------------------------

QCoro::Task<> NotesController::recoverDrafts() {
  // Drafts are listed by account and project, so without a signed-in user there is nothing to look
  // up. Someone who may not write could not have the text queued either.
  const std::optional<QString> account = _app.signedInUserId();
  if (!account || !canWrite()) co_return;
  OwnerGuard guard(this);
  const std::shared_ptr<NoteTextDrafts> keeper = _noteDrafts;
  const QList<Json> found = co_await keeper->list(*account, projectId());
  if (!guard) co_return;
  QStringList recovered;
  QStringList inConflict;
  QStringList waiting;
  QHash<QString, Json> held;
  // A draft ends in one of four ways: removed because nothing is missing, queued to send, kept as
  // one side of a conflict, or held until a later run. The three name lists feed the message at
  // the end.
  for (const Json& draft : found) {
    const QString noteId = NoteTextDrafts::noteIdOf(draft);
    const NoteTextDrafts::Content content = NoteTextDrafts::contentOf(draft);
    const std::optional<Json> cached = co_await outbox().read(kEditNoteKind, noteId);
    if (!guard) co_return;
    // The note already holds the text (it was saved or queued before the
    // program stopped), or is gone: nothing to recover.
    if (!cached ||
        editingSameContent(ProjectNote::fromJson(*cached), content.body, content.title, content.tags)) {
      co_await keeper->remove(draft);
      if (!guard) co_return;
      continue;
    }
    // The note as it was edited: its version is the one the edit was made
    // over, so the service refuses it as a conflict if another device saved
    // since, rather than losing either text.
    Json record = NoteTextDrafts::recordOf(draft);
    if (record.empty()) record = *cached;
    record["id"] = noteId.toStdString();
    record["version"] = NoteTextDrafts::baseVersionOf(draft);
    const ProjectNote note = ProjectNote::fromJson(record);
    const Drafts drafts{content.title, content.body, content.tags, draft};
    const Outcome<SaveBase> base = co_await capture(saveBase(note));
    if (!guard) co_return;
    // When the look-up fails, the draft's own version is used. Otherwise the higher one counts: 4
    // in the draft and 6 from the look-up give 6.
    const qint64 version = base ? std::max(base.value().version, NoteTextDrafts::baseVersionOf(draft))
                                : NoteTextDrafts::baseVersionOf(draft);
    // On success queueSave() drops the stored draft itself, because drafts names it. That is why
    // this road has no remove() of its own.
    const Outcome<> queued = co_await capture(queueSave(note, noteId, version, drafts));
    if (!guard) co_return;
    const QString title = content.title ? *content.title : ProjectNote::fromJson(*cached).displayTitle();
    if (queued) {
      _heldDrafts.remove(noteId);
      recovered.append(QStringLiteral("\"") + title + u'"');
      continue;
    }
    logControllerError(queued.error());
    // The note's queued change was refused as a conflict: the text typed
    // after it is this computer's side of that conflict.
    Json side{{"title", editingTitleJson(content.title)},
              {"body_md", content.body.toStdString()},
              {"tags", editingTagsJson(content.tags)}};
    const Outcome<bool> kept = co_await capture(outbox().keepInConflict(noteId, std::move(side)));
    if (!guard) co_return;
    // The draft is removed only when the conflict really took the text. An error or a false answer
    // leads on to holding it.
    if (kept && kept.value()) {
      co_await keeper->remove(draft);
      if (!guard) co_return;
      _heldDrafts.remove(noteId);
      inConflict.append(QStringLiteral("\"") + title + u'"');
      continue;
    }
    // Anything else that blocks it (the note's creation not yet
    // acknowledged) is answered by a sync: the text stays kept here, is shown
    // in its note, and is tried again after the next sync.
    held.insert(noteId, draft);
    // The key joins note id and update time, and the set lives in the app controller. A draft that
    // is still waiting at the next run is therefore not announced again, while a later edit of the
    // same note is.
    const QString told = noteId + u'@' + QString::fromStdString(draft.value("updated_at", Json()).dump());
    if (!_app.recoveredDraftsTold().contains(told)) {
      _app.recoveredDraftsTold().insert(told);
      waiting.append(QStringLiteral("\"") + title + u'"');
    }
  }
  // Taken over after the loop, so showHeldDraft() below can find the texts.
  for (auto it = held.cbegin(); it != held.cend(); ++it) _heldDrafts.insert(it.key(), it.value());
  // A note opened while this ran shows its recovered text too, unless it was
  // typed into since.
  if (_openNote && !_keptDraft && !_recoveredUnsent && held.contains(_openNote->id())) {
    showHeldDraft(_openNote->id(), _openNote->id());
    notify();
  }
  QStringList parts;
  if (!recovered.isEmpty())
    parts << QStringLiteral("Recovered edits that had not been saved when Quorvel stopped: ") +
                 recovered.join(QStringLiteral(", ")) +
                 QStringLiteral(". They were kept on this computer and are queued to send.");
  if (!inConflict.isEmpty())
    parts << QStringLiteral("Recovered edits to ") + inConflict.join(QStringLiteral(", ")) +
                 QStringLiteral(
                     " are kept as this computer's side of their conflict: choose Keep both in "
                     "Offline to send them.");
  if (!waiting.isEmpty())
    parts << QStringLiteral("Recovered edits to ") + waiting.join(QStringLiteral(", ")) +
                 QStringLiteral(" are shown in their note and sent once its earlier changes reach Quorvel.");
  if (parts.isEmpty()) co_return;
  _host.showMessage(parts.join(u' '));
  ++_placementRevision;
  notify();
}

QString NotesController::recoveredNoticeText() {
  return QStringLiteral(
      "Recovered on this computer after Quorvel stopped, and not sent yet. It is sent once this note's "
      "earlier changes reach Quorvel.");
}

std::optional<QString> NotesController::recoveredNotice() const {
  // An open conflict has its own choices for the same text, so the notice gives way to it.
  if (!_recoveredUnsent || _conflict) return std::nullopt;
  return recoveredNoticeText();
}

// Puts a held text into the editor in place of the saved one. The asked id is tried before the
// resolved one, since a draft may be filed under the id its note had before the service gave it
// another.
void NotesController::showHeldDraft(const QString& asked, const QString& resolved) {
  auto held = _heldDrafts.constFind(asked);
  if (held == _heldDrafts.cend()) held = _heldDrafts.constFind(resolved);
  if (held == _heldDrafts.cend() || !_openNote) return;
  const NoteTextDrafts::Content content = NoteTextDrafts::contentOf(*held);
  _draftTitle = content.title ? *content.title : titleFromBody(content.body);
  _draftBody = content.body;
  _draftTags = content.tags;
  // The text is already in the draft store, so it is taken as the kept draft and not written
  // again.
  _keptDraft = *held;
  _saveStatus = QStringLiteral("UNSAVED");
  _savedLocally = false;
  // Makes flushPending() leave the text alone until the user types.
  _recoveredUnsent = true;
}

// ---- Conflicts --------------------------------------------------------------------------

QCoro::Task<> NotesController::keepNewest() {
  // Settles a conflict in favour of this computer: the draft is sent over the version the service
  // reported. With "current_version" 7 the request has base 7 and is accepted unless the note has
  // changed once more.
  if (!_openNote || !canEdit(*_openNote) || !_conflict) co_return;
  // The service's details: a version past qint64's range reads as none.
  const std::optional<qint64> current = jsonNumber(_conflict->value("current_version", Json()));
  // Without a readable version there is no base to send over, so the conflict stays open.
  if (!current) co_return;
  const qint64 version = *current;
  OwnerGuard guard(this);
  const ProjectNote note = *_openNote;
  // Only the kept draft matters here, for dropDraft(). It is noted before the wait because typing
  // meanwhile would replace _keptDraft.
  const Drafts sent{std::nullopt, {}, {}, _keptDraft};
  Json body{
      {"base_version", version},
      {"title", editingTitleJson(_draftTitle.isEmpty() ? std::nullopt : std::optional<QString>(_draftTitle))},
      {"body_md", _draftBody.toStdString()},
      {"tags", editingTagsJson(_draftTags)}};
  auto outcome =
      co_await awaitFor(guard, _api.client.patchJson(endpoint::apiPath("/notes/", note.id()), body));
  if (!outcome) co_return;
  if (outcome->ok()) {
    dropDraft(sent);
    const ProjectNote saved = ProjectNote::fromJson(outcome->value());
    _savedVersions.insert(saved.id(), saved.version());
    startDetached(cacheNote(saved));
    if (isOpen(saved.id(), note.id())) {
      _openNote = saved;
      _conflict.reset();
      _saveStatus = QStringLiteral("SAVED");
    }
    syncListEntry(saved, note.id());
  } else {
    // The conflict is not cleared on failure, so the user can choose again.
    showError(outcome->error());
  }
  notify();
}

QCoro::Task<> NotesController::keepBoth() {
  // Settles a conflict by making the draft a new note and leaving the original as the service has
  // it. Nothing is cleared until the copy exists, so a failure leaves text and conflict in place.
  if (!_openNote || !canEdit(*_openNote)) co_return;
  OwnerGuard guard(this);
  const ProjectNote note = *_openNote;
  const Drafts sent{std::nullopt, {}, {}, _keptDraft};
  NewNoteOptions options;
  options.tags = _draftTags;
  options.title = (_draftTitle.isEmpty() ? note.displayTitle() : _draftTitle) + QStringLiteral(" (copy)");
  auto outcome = co_await awaitFor(guard, _api.notes.create(projectId(), _draftBody, note.fileId(), options));
  if (!outcome) co_return;
  if (!outcome->ok()) {
    showError(outcome->error());
    notify();
    co_return;
  }
  const ProjectNote copy = outcome->value();
  dropDraft(sent);
  startDetached(cacheNote(copy));
  _conflict.reset();
  // The copy takes over as the open note, with drafts and open id set to match. Later typing and
  // saving go to the copy and no longer touch the original.
  _openNote = copy;
  seedDrafts(copy);
  _openId = copy.id();
  startDetached(load());
  _host.open(ProjectTarget{projectId(), ProjectArea::notes, copy.id(), std::nullopt});
  _host.showMessage(QStringLiteral("Kept both — your changes are in the copy."));
  notify();
}

// ---- The link picker -------------------------------------------------------------------

std::optional<std::pair<QString, int>> openWikiLinkQuery(const QString& text, int caret) {
  // In "see [[Ab" with the caret at 8, the last "[[" is at 4, so the result is the query "Ab" and
  // the anchor 4. A caret outside the text gives no query.
  if (caret < 0 || caret > text.size()) return std::nullopt;
  // A query is at most this long: only the text just before the caret can
  // hold its "[[", however long the note.
  constexpr qsizetype kLongestQuery = 60;
  // The two extra characters are the brackets themselves. With the caret at 1000 the search starts
  // at 938; near the beginning of the text it starts at 0.
  const qsizetype from = std::max<qsizetype>(0, caret - kLongestQuery - 2);
  const QStringView before = QStringView(text).mid(from, caret - from);
  const qsizetype at = before.lastIndexOf(u"[[");
  if (at < 0) return std::nullopt;
  const QStringView query = before.mid(at + 2);
  // A "]" shows that the link is being closed or already is, and a query does not run over a line
  // break.
  if (query.contains(u']') || query.contains(u'\n') || query.size() > kLongestQuery) return std::nullopt;
  // The position was found within the cut-out, so its start is added back: 50 in a cut-out from
  // 938 is 988 in the whole text.
  return std::pair<QString, int>(query.toString(), int(from + at));
}

// An empty query closes the picker. Views are told only if it was open, because this runs for each
// change of the text, mostly without a link in it.
void NotesController::followLinkQuery(std::optional<QString> query, std::optional<int> anchor) {
  if (!query) {
    if (_linkPickerOpen) {
      _linkPickerOpen = false;
      notify();
    }
    return;
  }
  _linkAnchor = anchor;
  _linkQuery = *query;
  _linkPickerOpen = true;
  notify();
  const QString search = *query;
  // Each new query replaces the timer, so the service is asked once typing pauses. The query is
  // captured by value, as _linkQuery may have changed by then.
  _linkTimer =
      _clock.singleShot(linkSearchDelay, [this, search] { startDetached(searchLinkTargets(search)); });
}

QCoro::Task<> NotesController::searchLinkTargets(QString query) {
  OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _api.notes.linkTargets(projectId(), query));
  if (!outcome) co_return;
  if (outcome->ok()) {
    // A note linking to itself leads nowhere: the open note is never offered.
    _linkTargets = outcome->value();
    if (_openNote) {
      const QString openId = _openNote->id();
      _linkTargets.removeIf(
          [&openId](const NoteLinkTarget& target) { return target.kind == u"note" && target.id == openId; });
    }
  } else {
    // A failed search is logged and empties the list without a message, so it does not interrupt
    // typing and leaves no targets of an earlier query on offer.
    logControllerError(outcome->error());
    _linkTargets = {};
  }
  notify();
}

void NotesController::closeLinkPicker() {
  _linkPickerOpen = false;
  notify();
}

}  // namespace quorvel
