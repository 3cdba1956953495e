// The demo world as one world: every route the client's code builds is one
// it answers, and every road that adds a paper writes the one paper store
// that every read answers from.

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client_routes.h"
#include "fixture_script.h"
#include "fixture_service.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

class DemoWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    json script = readScript(QUORVEL_DEMO_SCRIPT);
    // The imports finish at their first poll rather than seconds later.
    script["imports_store"]["run_ms"] = 0;
    routes = loadScript(service, script);
  }

  json get(const std::string& path) {
    const auto answer = client.Get(path);
    EXPECT_TRUE(answer) << path;
    if (!answer) return nullptr;
    EXPECT_EQ(answer->status, 200) << path << ": " << answer->body;
    return json::parse(answer->body, nullptr, false);
  }

  std::int64_t listedTotal() {
    return get("/api/v1/papers?project_id=demo-thesis&page_size=100&page=1")["pagination"].value("total", -1);
  }
  std::int64_t countedAll() { return get("/api/v1/projects/demo-thesis/library/counts").value("all", -1); }

  FixtureService service;
  std::vector<ScriptRoute> routes;
  httplib::Client client{"127.0.0.1", service.port()};
};

// The client's routes that the demo world does not answer yet: each is an
// error a user of the demo meets. The list only shrinks: a route the world
// comes to answer fails the check below until it is struck off here.
const std::set<std::string> kNotYetAnswered = {
    "DELETE /annotations/{}",
    "DELETE /me/drive",
    "DELETE /me/drive/watches/{}",
    "DELETE /me/identities/{}",
    "DELETE /me/notion",
    "DELETE /me/password",
    "DELETE /me/push-devices/{}",
    "DELETE /me/zotero",
    "DELETE /projects/{}/ask/conversations",
    "DELETE /projects/{}/smart-folders/{}",
    "DELETE /tags/{}",
    "GET /annotations",
    "GET /projects/{}/notes/export",
    "PATCH /annotations/{}",
    "PATCH /projects/{}/smart-folders/{}",
    "PATCH /tags/{}",
    "PATCH /tags/{}/color",
    "PATCH /writings/{}",
    "POST /me/announcements/{}/dismiss",
    "POST /me/announcements/{}/seen",
    "POST /me/appeals",
    "POST /me/notion/authorize",
    "POST /me/notion/callback",
    "POST /me/password",
    "POST /me/push-devices",
    "POST /me/reverification",
    "POST /me/terms",
    "POST /me/token-handoffs/{}/approve",
    "POST /me/tokens",
    "POST /me/two-factor/disable",
    "POST /me/two-factor/enable",
    "POST /me/two-factor/setup",
    "POST /me/zotero",
    "POST /papers/{}/annotations",
    "POST /papers/{}/attachments",
    "POST /papers/{}/attachments/{}/main",
    "POST /papers/{}/notes/append",
    "POST /papers/{}/summaries/{}/translate",
    "POST /papers/{}/versions/import",
    "POST /projects",
    "POST /projects/{}/citations/export",
    "POST /projects/{}/drive/import",
    "POST /projects/{}/papers/bulk",
    "POST /projects/{}/papers/merge",
    "POST /projects/{}/papers/process-waiting",
    "POST /projects/{}/presence/{}",
    "POST /projects/{}/restore",
    "POST /projects/{}/smart-folders",
    "POST /projects/{}/writings",
    "POST /tags/{}/merge",
    "POST /writings/{}/checkpoints/{}/restore",
    "POST /writings/{}/duplicate",
    "POST /writings/{}/files/import",
    "POST /writings/{}/versions/{}/restore",
    "PUT /me/notion/data-source",
    "PUT /papers/{}/funding",
    "PUT /projects/{}/annotations/palette",
};

// Read from the client's own sources, so a route added to the client and
// left out of the demo world fails here, not in front of a new user.
TEST_F(DemoWorld, EveryRouteTheClientBuildsIsOneTheWorldAnswers) {
  const std::vector<ClientRoute> called = clientRoutes(QUORVEL_APP_SOURCES);
  ASSERT_GT(called.size(), 200u) << "the client's routes were not found in its sources";
  std::set<std::string> unknown;
  std::set<std::string> answeredNow;
  for (const ClientRoute& route : called) {
    const bool known = std::any_of(routes.begin(), routes.end(), [&](const ScriptRoute& served) {
      return answers(served.method, served.path, route, "/api/v1");
    });
    if (!known && !kNotYetAnswered.count(route.text()))
      unknown.insert(route.text() + "  (" + route.where + ")");
    if (known && kNotYetAnswered.count(route.text())) answeredNow.insert(route.text());
  }
  std::string listed;
  for (const std::string& each : unknown) listed += "\n  " + each;
  EXPECT_TRUE(unknown.empty()) << unknown.size()
                               << " routes of the client that the demo world does not know:" << listed;
  for (const std::string& each : answeredNow)
    ADD_FAILURE() << each << " is answered now: strike it off the list";
}

// Every paper of the library opens whole: the paper, its record with its
// authors, and the fields its card and details show.
TEST_F(DemoWorld, EveryListedPaperOpensWhole) {
  const json listed = get("/api/v1/papers?project_id=demo-thesis&page_size=100&page=1");
  ASSERT_GE(listed["papers"].size(), 20u);
  for (const json& paper : listed["papers"]) {
    const std::string base = "/api/v1/papers/" + std::to_string(paper["id"].get<std::int64_t>());
    EXPECT_TRUE(paper.contains("added_by") && paper["added_by"].contains("name")) << base;
    EXPECT_TRUE(paper.contains("highlight_count") && paper.contains("comment_count")) << base;
    if (paper.value("has_file", false)) {
      EXPECT_TRUE(paper.contains("page_count")) << base;
      const auto file = client.Get(base + "/file");
      ASSERT_TRUE(file) << base;
      EXPECT_EQ(file->status, 200) << base;
      EXPECT_TRUE(file->body.starts_with("%PDF-")) << base;
    }
    const json record = get(base + "/record");
    EXPECT_EQ(record.value("id", std::int64_t{0}), paper["id"].get<std::int64_t>()) << base;
    EXPECT_EQ(record.value("authors", json::array()).size(), paper.value("authors", json::array()).size())
        << base;
    get(base);
    get(base + "/attachments");
  }
  const auto missing = client.Get("/api/v1/papers/999999/record");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json::parse(missing->body)["error"].value("code", std::string()), "not_found");
}

// A TeX Live bibliography imported into a folder, then a paper added by its
// DOI: the list and the counts move together, and the new papers open whole
// with their authors, years and decoded titles.
TEST_F(DemoWorld, PapersAddedByEveryRoadJoinTheOneStore) {
  const std::int64_t before = listedTotal();
  ASSERT_EQ(before, countedAll());

  std::ifstream in("/usr/share/texlive/texmf-dist/doc/latex/pseudo/doc/pseudo.bib");
  ASSERT_TRUE(in) << "texlive-science-doc";
  const std::string bib((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const httplib::MultipartFormDataItems form = {{"mode", "start", "", ""},
                                                {"format", "bibtex", "", ""},
                                                {"references", bib, "pseudo.bib", "text/plain"},
                                                {"folder", "Imported/Algorithms", "", ""},
                                                {"process", "false", "", ""}};
  const auto started = client.Post("/api/v1/projects/demo-thesis/papers/library-import", form);
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200) << started->body;
  const std::string run = json::parse(started->body).at("run_id");
  const json done = get("/api/v1/projects/demo-thesis/papers/library-imports/" + run);
  ASSERT_EQ(done.value("status", std::string()), "done");
  const std::int64_t imported = done["report"]["counts"]["imported"];
  EXPECT_GE(imported, 3);

  EXPECT_EQ(listedTotal(), before + imported);
  EXPECT_EQ(countedAll(), before + imported);
  const json listed = get("/api/v1/papers?project_id=demo-thesis&page_size=100&page=1&query=Concrete");
  ASSERT_EQ(listed["papers"].size(), 1u);
  const json& paper = listed["papers"][0];
  EXPECT_EQ(paper["title"], "Concrete Mathematics: A Foundation for Computer Science");
  EXPECT_EQ(paper["year"], 1994);
  ASSERT_EQ(paper["authors"].size(), 3u);
  EXPECT_EQ(paper["authors"][1]["full_name"], "Donald E. Knuth");
  ASSERT_EQ(paper["folder_ids"].size(), 1u) << "filed in the folder chosen";
  const std::string base = "/api/v1/papers/" + std::to_string(paper["id"].get<std::int64_t>());
  EXPECT_EQ(get(base + "/record")["authors"][0]["name"], "Ronald L. Graham");
  // The folder was made, and counts the papers filed in it.
  bool found = false;
  for (const json& top : get("/api/v1/projects/demo-thesis/folders/tree"))
    if (top.value("name", std::string()) == "Imported") {
      found = true;
      ASSERT_EQ(top["children"].size(), 1u);
      EXPECT_EQ(top["children"][0]["id"], paper["folder_ids"][0]);
    }
  EXPECT_TRUE(found) << "no folder Imported in the tree";
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/library/counts")["folders"][std::to_string(
                paper["folder_ids"][0].get<std::int64_t>())]["direct"],
            imported);

  // Add paper by DOI: the paper the service resolved arrives in the store.
  const auto added = client.Post("/api/v1/projects/demo-thesis/papers/import",
                                 R"({"input":"10.1000/siunitx","folder_ids":[]})", "application/json");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 201) << added->body;
  const json addedPaper = json::parse(added->body);
  EXPECT_EQ(get("/api/v1/papers/" + std::to_string(addedPaper["id"].get<std::int64_t>()))["title"],
            addedPaper["title"]);
  EXPECT_EQ(listedTotal(), before + imported + 1);
  EXPECT_EQ(countedAll(), before + imported + 1);
}

}  // namespace
}  // namespace quorvel::test
