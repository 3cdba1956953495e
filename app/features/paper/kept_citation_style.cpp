/*
 * Keeps one string per project in the application's store; reading and writing build the key
 * through the same function, so a style kept for a project is found again.
 */
#include "features/paper/kept_citation_style.h"

#include "data/store/local_store.h"
#include "state/app_controller.h"

namespace quorvel {

QString keptCitationStyleKey(const QString& projectId) {
  return QStringLiteral("citation_style:") + projectId;
}

QCoro::Task<std::optional<QString>> keptCitationStyle(AppController& app, QString projectId) {
  co_return co_await app.store().value(keptCitationStyleKey(projectId));
}

QCoro::Task<> keepCitationStyle(AppController& app, QString projectId, QString styleId) {
  co_await app.store().setValue(keptCitationStyleKey(projectId), std::move(styleId));
}

}  // namespace quorvel
