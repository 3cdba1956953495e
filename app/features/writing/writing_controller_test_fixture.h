#pragma once

// The writing controller's tests and its assistant's share this: a signed-in
// application against the fixture service, a project session and a LaTeX
// writing "w1" whose main file "f1" and "win.tex" open live.

#include "features/writing/writing_controller.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "features/writing/writing_files.h"
#include "fixture_collab.h"
#include "fixture_rich_updates.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel::writing_test {

using namespace std::chrono_literals;
using nlohmann::json;
using test::FixtureCollab;
using test::FixtureReply;

inline const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

inline const QByteArray kPdf = QByteArrayLiteral("%PDF-1.5\n1 0 obj\n<<>>\nendobj\n%%EOF\n");

// A LaTeX writing with a folder, a main file, a chapter, a generated
// bibliography, an image and a file with Windows line endings.
inline json thesis(json extra = json::object()) {
  json detail{{"id", "w1"},
              {"title", "Thesis"},
              {"format", "latex"},
              {"main_file_id", "f1"},
              {"engine", {{"available", true}, {"label", "pdfLaTeX"}}},
              {"files",
               {{{"id", "d1"}, {"path", "chapters"}, {"kind", "folder"}},
                {{"id", "f1"}, {"path", "main.tex"}, {"kind", "text"}, {"is_main", true}},
                {{"id", "f2"}, {"path", "chapters/intro.tex"}, {"kind", "text"}},
                {{"id", "f3"}, {"path", "refs.bib"}, {"kind", "text"}, {"generated", true}},
                {{"id", "f4"}, {"path", "fig.png"}, {"kind", "binary"}, {"mime", "image/png"}},
                {{"id", "f5"}, {"path", "win.tex"}, {"kind", "text"}}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) detail[it.key()] = it.value();
  return detail;
}

inline Project project(const std::string& role, std::optional<json> permissions = std::nullopt) {
  json record{{"id", "p1"}, {"name", "P"}, {"role", role}};
  if (permissions) record["permissions"] = *permissions;
  return Project::fromJson(record);
}

class WritingControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  WritingControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", "/api/v1/users/me",
               FixtureReply::json(200, R"({"id":"u1","name":" Ada ","email":"a@x"})"));
    serveDetail(thesis());
    service.on("GET", api("/projects/p1/writings"),
               FixtureReply::json(200, R"([{"id":"w1","title":"Thesis","format":"latex"},
                                            {"id":"w2","title":"Notes","format":"plain"}])"));
    service.on("GET", api("/writings/w1/compiles/latest"), FixtureReply::json(200, "null"));
    service.on("GET", api("/writings/w1/outline"),
               FixtureReply::json(200, R"({"sections":[],"word_count":3})"));
    service.on("GET", api("/projects/p1/discover"), FixtureReply::json(200, R"({"claims":[]})"));
    service.on("PUT", api("/writings/w1/state"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/writings/w1/files/f3"),
               FixtureReply::json(200, R"({"content":"@book{a}","version":1})"));
    service.on("GET", api("/writings/w1/files/f4/raw"), FixtureReply::bytes(200, "PNGBYTES", "image/png"));
    main.install(service);
    windows.install(service);
    makeController(project("editor"));
  }
  void TearDown() override {
    if (controller) controller->dispose();
    controller.reset();
    if (session) session->dispose();
    session.reset();
    // The collaboration stores are members and go before the service: every
    // request they serve has ended first. A disposed controller's live file
    // closes on its own (a last save, then the goodbye to the others), and
    // between those two nothing may be under way: it is done once no session
    // has the files open.
    EXPECT_TRUE(test::waitUntil([&] {
      return !WritingCollabSession::isOpenHere(QStringLiteral("w1"), QStringLiteral("f1")) &&
             !WritingCollabSession::isOpenHere(QStringLiteral("w1"), QStringLiteral("f5")) &&
             client.exchangesUnderWay() == 0;
    }));
    main.settle();
    windows.settle();
  }

  void makeController(std::optional<Project> record) {
    if (controller) controller->dispose();
    controller.reset();
    if (session) session->dispose();
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::move(record), "p1");
    controller = std::make_unique<WritingController>(quorvelApi, *app, *session, [] { return bridge(); });
  }
  static QCoro::Task<std::shared_ptr<YjsBridge>> bridge() { co_return YjsBridge::fromSource(bundleSource()); }

  void serveDetail(const json& detail) {
    service.on("GET", api("/writings/" + detail["id"].get<std::string>()),
               FixtureReply::json(200, detail.dump()));
  }
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  // Runs timers due after `by`, then the event loop until `done` holds.
  void advanceUntil(Clock::Duration by, const std::function<bool()>& done) {
    clock.advance(by);
    EXPECT_TRUE(test::waitUntil(done, 5000));
  }
  std::size_t count(const std::string& method, const std::string& path) const {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api(path))) n += request.method == method ? 1 : 0;
    return n;
  }
  // Opens the writing and lets the refreshes it starts answer.
  void openThesis() {
    test::await(controller->open(QStringLiteral("w1")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
          return count("GET", "/writings/w1/compiles/latest") >= 1 &&
                 count("GET", "/writings/w1/outline") >= 1 && count("GET", "/projects/p1/discover") >= 1;
        },
        5000));
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  }
  void event(const char* name, const json& data) {
    emit session->eventArrived(SseEvent{QString::fromUtf8(name), QString::fromStdString(data.dump())});
  }

  FixtureCollab main{"w1", "f1", "\\section{Intro}\nText \\cite{a}.\n"};
  FixtureCollab windows{"w1", "f5", "a\r\nb\n"};
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<WritingController> controller;
};

}  // namespace quorvel::writing_test
