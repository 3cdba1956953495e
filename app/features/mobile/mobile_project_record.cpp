#include "features/mobile/mobile_project_record.h"

#include "data/async/start_detached.h"
#include "data/store/local_store.h"
#include "features/mobile/mobile_navigator.h"

namespace quorvel {

namespace {

QCoro::Task<> writeMobileProject(LocalStore& store, std::optional<QString> projectId) {
  if (projectId && !projectId->isEmpty())
    co_await store.setValue(QString::fromLatin1(mobileProjectKey), *projectId);
  else
    co_await store.deleteValue(QString::fromLatin1(mobileProjectKey));
}

}  // namespace

QCoro::Task<std::optional<QString>> readMobileProject(LocalStore& store) {
  std::optional<QString> stored = co_await store.value(QString::fromLatin1(mobileProjectKey));
  if (stored && stored->isEmpty()) stored.reset();
  co_return stored;
}

void persistMobileProject(MobileNavigator& navigator, LocalStore& store) {
  // The store runs its calls in the order they were made, so the last change
  // is the one that stays.
  navigator.onProjectChanged = [&store](const std::optional<QString>& projectId) {
    startDetached(writeMobileProject(store, projectId));
  };
}

}  // namespace quorvel
