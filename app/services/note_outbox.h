#pragma once

// The offline layer of project notes and note templates. Every change is
// applied to the note's local record at once and its service request is
// queued in the outbox, so that the requests of one record leave strictly one
// after another ("after_write"). Records made on this computer carry a
// "local-" id until the service names them; an alias record then maps the
// local id to the server id. Repeated autosaves fold into one request while it
// is unsent, and the base version of each request follows the versions the
// service acknowledged. A save the service refused because the note changed
// elsewhere becomes a note conflict, resolved by keeping both versions.
//
// Everything lives in the local store; each change and each acknowledgement
// is one transaction, checked against the store's account generation before
// and inside it. The time and every other value a transaction needs are taken
// on the event loop when the call begins and copied into it, so the database
// thread never reads the outbox. A call still running when the outbox is
// destroyed touches nothing of it afterwards and gives an empty value; what
// its transaction committed stays.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/json.h"

namespace quorvel {

class Clock;
class LocalStore;
struct QueuedWrite;

class NoteOutbox : public QObject {
  Q_OBJECT

 public:
  // The store (and the clock) outlive the outbox.
  explicit NoteOutbox(LocalStore& store, QObject* parent = nullptr);
  NoteOutbox(LocalStore& store, Clock& clock, QObject* parent = nullptr);

  // ---- Seams

  // A random UUID (version 4) in its lower-case text form.
  using UuidSource = std::function<QString()>;
  void setUuidSource(UuidSource source) { _uuidSource = std::move(source); }

  // ---- Records

  // "note_template:" followed by the project id.
  static QString templateKind(const QString& projectId);
  // The server id of a record: a local id through its alias, when there is one.
  QCoro::Task<QString> resolveId(QString kind, QString id);
  // The record under the resolved id; absent when missing or deleted here.
  QCoro::Task<std::optional<Json>> read(QString kind, QString id);
  // The project's records of the kind without deleted ones: templates by
  // "_order", notes pinned first, then newest "updated_at", then id.
  QCoro::Task<QList<Json>> list(QString kind, QString projectId);
  // Whether a queued write changes this record.
  QCoro::Task<bool> pending(QString kind, QString id);
  // Stores a record from the service unless writes of it are pending.
  QCoro::Task<> cache(QString kind, QString projectId, Json record);
  // Stores a listing from the service (templates numbered in listing order);
  // a complete listing also drops the stored records it lacks, unless writes
  // of them are pending.
  QCoro::Task<> cacheList(QString kind, QString projectId, QList<Json> records, bool complete = true);

  // ---- Changes

  // Applies a change to the local record and queues its request. `id` is
  // absent for a new record; `fallback` is used when the store holds no
  // record. Gives the record as it now stands here.
  QCoro::Task<Json> queue(bool autosave, Json body, QString kind, QString label, QString method, QString path,
                          QString projectId, std::optional<Json> fallback, std::optional<QString> id);
  // The record with the patch over it, "updated_at" set to `updatedAt` (a
  // stored time) and, for notes, the links rebuilt from the manual paper links
  // and the body's wiki links. A pure function of its arguments.
  [[nodiscard]] static Json applyPatch(const QString& kind, const Json& record, const Json& patch,
                                       const QString& updatedAt);

  // ---- What the outbox flush reports

  // The service accepted `write` (a row of this outbox) and answered
  // `response` (null for none).
  QCoro::Task<> acknowledge(QueuedWrite write, Json response);
  // The service refused `write` because the note changed; `serverNote` is its
  // current copy.
  QCoro::Task<> saveConflict(QueuedWrite write, Json serverNote);
  // Resolves a note conflict by queueing this computer's version as a new
  // note, sent right before the refused write; a second call does nothing.
  QCoro::Task<> keepBoth(QString conflictId);
  // Text typed on this computer after its queued change was refused as a
  // conflict becomes this computer's side of that conflict (what Keep both
  // sends), and the note's local copy: true when the note had a conflict
  // not yet being settled, false (nothing changed) otherwise.
  QCoro::Task<bool> keepInConflict(QString noteId, Json content);

 private:
  [[nodiscard]] QString now() const;
  [[nodiscard]] QString newUuid() const;

  LocalStore& _store;
  Clock& _clock;
  UuidSource _uuidSource;
};

}  // namespace quorvel
