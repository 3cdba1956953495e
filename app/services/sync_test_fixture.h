#pragma once

// The sync engine over a real encrypted store in a temporary folder and the
// scripted service on loopback, with time on the store's fake clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/api_client.h"
#include "data/store/local_store_test_fixture.h"
#include "fixture_service.h"
#include "models/queued_write.h"
#include "services/sync_service.h"

namespace quorvel::test {

class SyncTest : public LocalStoreTest {
 protected:
  void SetUp() override {
    LocalStoreTest::SetUp();
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    sync = std::make_unique<SyncService>(client, *store);
    sync->setNoConnectionCheck([] { return false; });
  }
  void TearDown() override { sync.reset(); }

 public:
  // (Public, so that the tables of cases can arrange a test.)
  LocalStore& localStore() { return *store; }

  static std::string api(const std::string& path) { return "/api/v1" + path; }
  void on(const std::string& method, const std::string& path, int status, const std::string& body) {
    service.on(method, api(path), FixtureReply::json(status, body));
  }

  void enqueue(const QString& id, const QString& kind, Json payload,
               std::optional<QString> projectId = QStringLiteral("p1"), std::optional<qint64> paperId = {}) {
    QueuedWrite write;
    write.id = id;
    write.kind = kind;
    write.projectId = std::move(projectId);
    write.paperId = paperId;
    write.payload = std::move(payload);
    test::await(store->enqueue(write));
  }
  void enqueueApi(const QString& id, const QString& method, const QString& path, Json body = nullptr) {
    Json payload = {{"method", method.toStdString()}, {"path", path.toStdString()}, {"label", "Change"}};
    if (!body.is_null()) payload["body"] = std::move(body);
    enqueue(id, QueuedWrite::kApi, std::move(payload));
  }

  QStringList outboxIds() {
    QStringList ids;
    for (const QueuedWrite& write : test::await(store->outbox())) ids << write.id;
    return ids;
  }
  std::optional<QueuedWrite> row(const QString& id) { return test::await(store->queuedWrite(id)); }
  std::optional<QString> kv(const QString& key) { return test::await(store->value(key)); }

  // The idempotency keys of the requests the service got, in order.
  std::vector<std::string> sentKeys() const {
    std::vector<std::string> keys;
    for (const auto& request : service.requests()) {
      if (request.hasHeader("Idempotency-Key")) keys.push_back(request.header("Idempotency-Key"));
    }
    return keys;
  }

  FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  std::unique_ptr<SyncService> sync;
};

}  // namespace quorvel::test
