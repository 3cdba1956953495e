#include "services/writing_draft_store.h"

#include "data/store/local_store.h"
#include "data/store/sql_database.h"

namespace quorvel {

namespace {

// Each call is a coroutine of its own, so that what the store throws before
// it hands back its task (a draft that is no JSON object) fails the task.
class LocalStoreDrafts final : public WritingDraftStore {
 public:
  explicit LocalStoreDrafts(LocalStore& store) : _store(store) {}

  QCoro::Task<QList<Json>> drafts(QString accountId, QString writingId, QString fileId) override {
    QCoro::Task<QList<Json>> reading = _store.writingDrafts(accountId, writingId, fileId);
    co_return co_await std::move(reading);
  }
  QCoro::Task<> put(Json draft) override {
    QCoro::Task<> storing = _store.putWritingDraft(std::move(draft), _store.accountGeneration());
    co_await std::move(storing);
  }
  QCoro::Task<> remove(QList<Json> drafts) override {
    QCoro::Task<> removing = _store.removeWritingDrafts(std::move(drafts));
    co_await std::move(removing);
  }

 private:
  LocalStore& _store;
};

}  // namespace

std::shared_ptr<WritingDraftStore> WritingDraftStore::of(LocalStore& store) {
  return std::make_shared<LocalStoreDrafts>(store);
}

bool WritingDraftStore::closedAnswer(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const DatabaseClosedException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel
