/*
 * Sets up a signed-in app, a project session and a library controller over a scripted service, for
 * the library tests to build on. SetUp() registers the answers before it creates the session and
 * the controller, then fills the local store, so the same papers can be found offline. Tests add
 * their own answers for the paper list, usually with page(), and read back the requests with
 * sent(). Everything sits in an unnamed namespace, so each test source that includes it gets its
 * own copy.
 */
#pragma once

// The library controller's test world: project p1 with four papers in the
// offline copy, the real client against the fixture service, and the
// service's empty folder tree, counts and smart folders.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/sse_event.h"
#include "features/library/library_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Four papers of project p1 as the service and the offline copy hold them.
const char* kPaperA = R"({"id":1,"project_id":"p1","title":"Alpha graphs","year":2021,"version":3,
  "authors":[{"name":"Ada"}],"tags":[{"id":7,"name":"ml","color":"red","version":1}],"is_starred":false,
  "folder_ids":[10],"created_at":"2026-01-01T09:00:00Z"})";
// The one starred paper, and the one without tags.
const char* kPaperB = R"({"id":2,"project_id":"p1","title":"Beta","year":2019,"version":1,
  "tags":[],"is_starred":true,"created_at":"2026-01-02T09:00:00Z"})";
// The edge cases: no year, a publication date that cannot be parsed, and tag 7 spelled "ML" where
// the other papers have "ml".
const char* kPaperC = R"({"id":3,"project_id":"p1","title":"Gamma graphs","version":1,
  "tags":[{"id":7,"name":"ML"}],"created_at":"2026-01-03T09:00:00Z","published":"not a date"})";
// Has archived_at set, so it belongs to the archived shelf and not to the ordinary list.
const char* kPaperD = R"({"id":4,"project_id":"p1","title":"Delta graphs","version":1,
  "tags":[{"id":7,"name":"ml"}],"archived_at":"2026-01-04T00:00:00Z"})";

// Total is the number of papers passed in, even with a cursor: page({kPaperA}, "c2") says total 1,
// has_more true and next_cursor "c2". Without a cursor both paging keys are left out.
[[maybe_unused]] std::string page(std::initializer_list<const char*> papers,
                                  std::optional<std::string> cursor = std::nullopt) {
  std::string list;
  for (const char* paper : papers) list += (list.empty() ? "" : ",") + std::string(paper);
  std::string paging = R"({"total":)" + std::to_string(papers.size()) +
                       (cursor ? R"(,"has_more":true,"next_cursor":")" + *cursor + "\"" : "") + "}";
  return R"({"papers":[)" + list + R"(],"pagination":)" + paging + "}";
}

class LibraryControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  LibraryControllerTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, "[]"));
    // Three matches the papers A, B and C, leaving out the archived D.
    service.on("GET", api("/projects/p1/library/counts"), FixtureReply::json(200, R"({"all":3})"));
    service.on("GET", api("/projects/p1/smart-folders"), FixtureReply::json(200, "[]"));
    // By default no paper has a summary on the service; a test that needs one registers its own
    // answer.
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
    service.on("GET", api("/projects/p1/papers/duplicates"), FixtureReply::json(200, R"({"total":0})"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, std::nullopt, "p1");
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    for (const char* paper : {kPaperA, kPaperB, kPaperC, kPaperD}) {
      const Json json = Json::parse(paper);
      RecordOptions options;
      options.projectId = "p1";
      options.paperId = json["id"].get<qint64>();
      // Stored under the paper's id as text, with the project and paper ids in the options as
      // well, as the offline list looks papers up by project.
      test::await(store->upsertRecord("paper", QString::number(*options.paperId), json, options));
    }
  }

  void TearDown() override {
    // The library controller refers to the session, so it is disposed and destroyed first.
    library->dispose();
    library.reset();
    session->dispose();
  }

  void offline() {
    goOffline();
    // Cutting the connection is not enough: the app holds its own online state, which changes when
    // it checks again.
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }

  static QList<qint64> ids(const QList<Paper>& papers) {
    QList<qint64> out;
    for (const Paper& paper : papers) out.append(paper.id());
    return out;
  }

  // Matches method and path exactly and keeps the order in which the requests were made.
  std::vector<test::RecordedRequest> sent(const std::string& method, const std::string& path) const {
    std::vector<test::RecordedRequest> out;
    for (const auto& request : service.requests()) {
      if (request.method == method && request.path == api(path)) out.push_back(request);
    }
    return out;
  }

  // Declared before the session and the controller, which hold references to it, so that it is
  // destroyed after them.
  QuorvelApi quorvelApi{client};
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
};

}  // namespace
}  // namespace quorvel
