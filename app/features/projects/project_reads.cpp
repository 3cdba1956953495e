/*
 * Reads a member's photo and a project's settings from the service. The photo is awaited by its
 * caller, whereas the settings read runs detached and reports through a SharedRun alone, so even
 * its exceptions have to end there.
 */
#include "features/projects/project_reads.h"

#include <QPointer>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_paths.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// Takes its arguments by value, because the detached coroutine can outlive the caller's own.
QCoro::Task<> readSettings(QPointer<ApiClient> client, QString projectId, SharedRun<Json> answer) {
  try {
    // An id that cannot be a path segment fails here, before anything is sent.
    const QString path = QStringLiteral("/projects/") + pathSegment(projectId) + QStringLiteral("/settings");
    if (!client) throw std::runtime_error("The service client is gone.");
    Json body = co_await client->getJson(path);
    if (!answer.finished()) answer.finish(std::move(body));
  } catch (...) {
    // Nobody awaits this task, so an exception let out here would leave the answer waiting.
    if (!answer.finished()) answer.fail(std::current_exception());
  }
}

}  // namespace

QCoro::Task<QByteArray> memberPhotoBytes(QuorvelApi& api, QString projectId, QString userId) {
  co_return co_await api.projects.memberAvatar(std::move(projectId), std::move(userId));
}

void startProjectSettingsRead(QuorvelApi& api, const QString& projectId, SharedRun<Json> answer) {
  startDetached(readSettings(QPointer<ApiClient>(&api.client), projectId, std::move(answer)));
}

}  // namespace quorvel
