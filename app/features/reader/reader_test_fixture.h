#pragma once

// One open paper over the whole application stack: a signed-in store, the
// scripted service on loopback, the project session of project "p1" and
// paper 7 stored in it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <memory>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "features/reader/reader_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel::test {

inline Json rect(qint64 page, double x) {
  return {{"page", page}, {"x", x}, {"y", 0.5}, {"w", 0.1}, {"h", 0.02}};
}

class ReaderControllerTest : public ServiceTest, public AppStack {
 protected:
  ReaderControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    await(app->initialize());
    put("paper", "7", {{"id", 7}, {"project_id", "p1"}, {"title", "Graphs"}});
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
  }

  void TearDown() override {
    if (controller) controller->dispose();
    service.release();
    waitUntil([&] { return client.exchangesUnderWay() == 0; });
    controller.reset();
    session->dispose();
    // The store answers in order: a round trip lets every query started
    // before it finish, so no coroutine is left waiting on a store that is
    // about to go (its frames would outlive the test).
    for (int i = 0; i < 3; ++i) {
      await(store->outbox());
      QCoreApplication::processEvents();
    }
  }

  void put(const QString& kind, const QString& id, Json json) {
    RecordOptions options;
    options.projectId = "p1";
    if (json.contains("paper_id")) options.paperId = json["paper_id"].get<qint64>();
    await(store->upsertRecord(kind, id, std::move(json), options));
  }
  // A mark of paper 7 as the service sent it earlier.
  void putMark(const QString& id, Json fields) {
    Json mark = {{"id", id.toStdString()}, {"paper_id", 7}, {"page", 1}, {"kind", "highlight"}};
    if (fields.is_object()) mark.update(fields);
    put("annotation", id, std::move(mark));
  }
  void offline() {
    goOffline();
    await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  void open(qint64 paperId = 7, std::optional<QString> passage = std::nullopt) {
    controller = std::make_unique<ReaderController>(quorvelApi, *app, paperId, *session);
    QObject::connect(controller.get(), &ChangeNotifier::changed, [this] { ++notifications; });
    await(controller->load(std::move(passage)));
  }
  void settle() {
    ASSERT_TRUE(waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    QCoreApplication::processEvents();
  }
  QList<QueuedWrite> outbox() { return await(store->outbox()); }
  QStringList markIds() const {
    QStringList out;
    for (const AnnotationMark& mark : controller->marks()) out << mark.id();
    return out;
  }
  void select(double x = 0.1) {
    controller->selectionPart().setSelection("Graphs  are\nuseful", {rect(2, x)}, 2, "Before ", " after");
  }

  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<ReaderController> controller;
  int notifications = 0;
};

}  // namespace quorvel::test
