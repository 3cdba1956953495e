#pragma once

// Conflict resolution: the user's choice for a write the service refused
// because the record changed elsewhere.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include "models/json.h"

namespace quorvel {

class NoteOutbox;
class OutboxFlusher;
class SyncContext;

class ConflictResolver : public QObject {
 public:
  ConflictResolver(SyncContext& context, OutboxFlusher& flusher, NoteOutbox& noteOutbox);
  ~ConflictResolver() override;

  // Settles one entry of LocalStore::conflicts with "keep_both" or
  // "keep_newest". A note conflict accepts only "keep_both": it queues this
  // computer's version as a second note and flushes when reachable. An
  // annotation conflict is settled by the service, whose answer is stored.
  QCoro::Task<> resolve(Json conflict, QString strategy);

 private:
  QCoro::Task<> resolveNote(QString conflictId, QString strategy);
  QCoro::Task<> resolveAnnotation(Json conflict, QString conflictId, QString strategy);

  // In order: what the resolver works with.
  SyncContext& _context;
  OutboxFlusher& _flusher;
  NoteOutbox& _noteOutbox;
};

}  // namespace quorvel
