#pragma once

// Where a writing session keeps, on this computer, the edits the service has
// not stored yet. Once the local store closes, every call ends in its closed
// answer (DatabaseClosedException), and the store itself may be gone by then:
// whoever heard that answer makes no further call.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>

#include "models/json.h"

namespace quorvel {

class LocalStore;

class WritingDraftStore {
 public:
  virtual ~WritingDraftStore() = default;

  // The drafts of one file of a writing, newest "updated_at" first.
  virtual QCoro::Task<QList<Json>> drafts(QString accountId, QString writingId, QString fileId) = 0;
  // Stores the draft under the account generation of the moment of the call.
  virtual QCoro::Task<> put(Json draft) = 0;
  // Deletes the drafts that are still stored exactly as given.
  virtual QCoro::Task<> remove(QList<Json> drafts) = 0;

  // The writing drafts of the local store.
  static std::shared_ptr<WritingDraftStore> of(LocalStore& store);
  // Whether a failure is the store's answer that it is closed.
  static bool closedAnswer(const std::exception_ptr& error);
};

}  // namespace quorvel
