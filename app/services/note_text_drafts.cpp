/*
 * Builds and reads the JSON form of a note draft and writes drafts to the store one after another.
 * keep files a draft under its id and starts drain unless it is already running; drain then takes
 * ids in order until none waits or the store is closed. stored waits on the run that drain
 * finishes, while list and remove go to the store directly. The three flags and the waiting drafts
 * are shared by all of them.
 */
#include "services/note_text_drafts.h"

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "services/writing_draft_store.h"

namespace quorvel {

namespace {

std::string draftText(const QString& text) { return text.toStdString(); }

// Every note draft of a project is a file of the same name of the project's
// writing, so that one read lists them all.
const QString kNoteDraftFile = QStringLiteral("notes");

// A coroutine of its own, so that what the store throws before it hands back
// its task fails the task.
QCoro::Task<> storeNoteDraft(LocalStore& store, Json draft) {
  QCoro::Task<> storing = store.putWritingDraft(std::move(draft), store.accountGeneration());
  co_await std::move(storing);
}

// Gives a static null for a missing member or a draft that is no object, so readers need no checks
// of their own. The reference is otherwise into the draft and is good only while that lives.
const Json& draftMember(const Json& draft, const char* key) {
  static const Json none;
  if (!draft.is_object()) return none;
  const auto found = draft.find(key);
  return found == draft.end() ? none : *found;
}

}  // namespace

// The object must belong to a shared_ptr, because drain and stored call shared_from_this. The
// constructor is private, so make_shared cannot be used.
std::shared_ptr<NoteTextDrafts> NoteTextDrafts::of(LocalStore& store) {
  return std::shared_ptr<NoteTextDrafts>(new NoteTextDrafts(store));
}

Json NoteTextDrafts::make(const QString& accountId, const QString& projectId, const QString& noteId,
                          const Content& content, qint64 baseVersion, const Json& record,
                          const QString& updatedAt) {
  Json tags = Json::array();
  for (const QString& tag : content.tags) tags.push_back(draftText(tag));
  Json draft = Json::object();
  // Account a1 and note n1 give "note:a1:n1", so a newer draft of the same note replaces the older
  // one.
  draft["id"] = draftText(QStringLiteral("note:") + accountId + u':' + noteId);
  draft["account_id"] = draftText(accountId);
  draft["writing_id"] = draftText(QStringLiteral("note:") + projectId);
  draft["file_id"] = draftText(kNoteDraftFile);
  draft["note_id"] = draftText(noteId);
  // A missing title is kept as null, apart from an empty one.
  draft["title"] = content.title ? Json(draftText(*content.title)) : Json();
  draft["body_md"] = draftText(content.body);
  draft["tags"] = std::move(tags);
  draft["base_version"] = baseVersion;
  draft["record"] = record.is_object() ? record : Json::object();
  draft["updated_at"] = draftText(updatedAt);
  return draft;
}

QString NoteTextDrafts::noteIdOf(const Json& draft) {
  return jsonString(draftMember(draft, "note_id")).value_or(QString());
}

NoteTextDrafts::Content NoteTextDrafts::contentOf(const Json& draft) {
  Content content;
  content.title = jsonString(draftMember(draft, "title"));
  content.body = jsonString(draftMember(draft, "body_md")).value_or(QString());
  const Json& tags = draftMember(draft, "tags");
  if (tags.is_array()) {
    for (const Json& tag : tags) {
      if (const auto text = jsonString(tag)) content.tags.append(*text);
    }
  }
  return content;
}

qint64 NoteTextDrafts::baseVersionOf(const Json& draft) {
  return jsonInt(draftMember(draft, "base_version")).value_or(1);
}

Json NoteTextDrafts::recordOf(const Json& draft) {
  const Json& record = draftMember(draft, "record");
  return record.is_object() ? record : Json::object();
}

void NoteTextDrafts::keep(Json draft) {
  if (_closed) return;
  const QString id = jsonString(draftMember(draft, "id")).value_or(QString());
  // A note already waiting keeps its place and just gets the newer text. If B and then C arrive
  // for a note while A is being written, A and C are stored and B is skipped.
  if (!_waiting.contains(id)) _order.append(id);
  _waiting.insert(id, std::move(draft));
  if (_writing) return;
  _writing = true;
  _failed = false;
  _idle = SharedRun<bool>();
  startDetached(drain());
}

QCoro::Task<> NoteTextDrafts::drain() {
  // The writer lives until the last waiting draft is stored, whoever let go
  // of it meanwhile.
  const std::shared_ptr<NoteTextDrafts> self = shared_from_this();
  while (!_order.isEmpty() && !_closed) {
    const QString id = _order.takeFirst();
    // Taken out before the wait, so a draft that arrives for the same note during the write is
    // queued afresh.
    Json draft = _waiting.take(id);
    const Outcome<> outcome = co_await capture(storeNoteDraft(_store, std::move(draft)));
    if (outcome) continue;
    if (WritingDraftStore::closedAnswer(outcome.error())) {
      _closed = true;
    } else {
      // A failed draft does not hold up those behind it, but the whole run then reports false.
      _failed = true;
      logControllerError(outcome.error());
    }
  }
  _writing = false;
  // Finishing may wake a caller that calls keep again, which replaces _idle. The copy holds on to
  // this run, and _writing is already false so that such a call starts a new drain.
  SharedRun<bool> idle = _idle;
  idle.finish(!_failed && !_closed);
}

QCoro::Task<bool> NoteTextDrafts::stored() {
  if (!_writing) co_return !_failed && !_closed;
  const std::shared_ptr<NoteTextDrafts> self = shared_from_this();
  const SharedRun<bool> idle = _idle;
  co_return co_await idle.result();
}

QCoro::Task<QList<Json>> NoteTextDrafts::list(QString accountId, QString projectId) {
  if (_closed) co_return QList<Json>{};
  QCoro::Task<QList<Json>> reading =
      _store.writingDrafts(accountId, QStringLiteral("note:") + projectId, kNoteDraftFile);
  co_return co_await std::move(reading);
}

QCoro::Task<> NoteTextDrafts::remove(Json draft) {
  if (_closed) co_return;
  QCoro::Task<> removing = _store.removeWritingDrafts(QList<Json>{std::move(draft)});
  co_await std::move(removing);
}

}  // namespace quorvel
