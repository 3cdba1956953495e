// The demo world as one world: every route the client's code builds is one
// it answers, and every road that adds a paper writes the one paper store
// that every read answers from.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client_routes.h"
#include "fixture_kept_file.h"
#include "fixture_script.h"
#include "fixture_service.h"
#include "fixture_writings.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Follows an Ask answer's stream, across its dropped first connection, until
// the finished answer comes (the stream may stay open after it); what was
// streamed.
std::string streamAnswer(httplib::Client& client, const std::string& answerId) {
  std::string streamed;
  for (int connection = 0; connection < 3 && streamed.find("event: answer") == std::string::npos;
       ++connection) {
    client.Get("/api/v1/ask/answers/" + answerId + "/events", [&](const char* data, std::size_t length) {
      streamed.append(data, length);
      return streamed.find("event: answer") == std::string::npos;
    });
  }
  EXPECT_NE(streamed.find("event: answer"), std::string::npos) << streamed.substr(0, 400);
  return streamed;
}

class DemoWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    json script = readScript(QUORVEL_DEMO_SCRIPT);
    // The imports finish at their first poll rather than seconds later.
    script["imports_store"]["run_ms"] = 0;
    script["integrations_store"]["queued_ms"] = 0;
    script["integrations_store"]["step_ms"] = 0;
    script["dropbox_store"]["queued_seconds"] = 0;
    script["dropbox_store"]["seconds_per_pdf"] = 0;
    // Answers stream in at once.
    script["ask_store"]["reply"]["chunk_gap_ms"] = 0;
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

  httplib::Result send(const std::string& method, const std::string& path, const json& body) {
    const std::string text = body.is_null() ? std::string() : body.dump();
    if (method == "POST") return client.Post(path, text, "application/json");
    if (method == "PATCH") return client.Patch(path, text, "application/json");
    if (method == "PUT") return client.Put(path, text, "application/json");
    return client.Delete(path, text, "application/json");
  }
  json sent(const std::string& method, const std::string& path, const json& body, int status = 200) {
    const auto answer = send(method, path, body);
    EXPECT_TRUE(answer) << path;
    if (!answer) return nullptr;
    EXPECT_EQ(answer->status, status) << method << " " << path << ": " << answer->body;
    return json::parse(answer->body, nullptr, false);
  }
  json papersWhere(const std::string& query) {
    return get("/api/v1/papers?project_id=demo-thesis&page_size=100&page=1" + query)["papers"];
  }
  json tagCount(const std::string& name) {
    const json counts = get("/api/v1/projects/demo-thesis/library/counts");
    for (const json& tag : counts["tags"])
      if (tag.value("name", std::string()) == name) return tag;
    return nullptr;
  }

  FixtureService service;
  std::vector<ScriptRoute> routes;
  httplib::Client client{"127.0.0.1", service.port()};
};

// The client's routes that the demo world does not answer yet: each is an
// error a user of the demo meets. The list only shrinks: a route the world
// comes to answer, or that the client no longer calls, fails the check
// below until it is struck off here.
const std::set<std::string> kNotYetAnswered = {};

// Read from the client's own sources, so a route added to the client and
// left out of the demo world fails here, not in front of a new user.
TEST_F(DemoWorld, EveryRouteTheClientBuildsIsOneTheWorldAnswers) {
  const std::vector<ClientRoute> called = clientRoutes(QUORVEL_APP_SOURCES);
  ASSERT_GT(called.size(), 200u) << "the client's routes were not found in its sources";
  std::set<std::string> unknown;
  std::set<std::string> answeredNow;
  std::set<std::string> listedButNotCalled = kNotYetAnswered;
  for (const ClientRoute& route : called) {
    listedButNotCalled.erase(route.text());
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
  for (const std::string& each : listedButNotCalled)
    ADD_FAILURE() << each << " is called nowhere in the client: strike it off the list";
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

// A tag renamed, recoloured, merged and deleted: the sidebar's counts and
// every paper's tags follow, and a change made from a stale copy is refused.
TEST_F(DemoWorld, TagWritesFollowOnEveryPaperAndCount) {
  const json maths = tagCount("maths");
  ASSERT_TRUE(maths.is_object());
  const std::int64_t id = maths["id"], carried = maths["count"];
  ASSERT_GT(carried, 0);
  const std::string path = "/api/v1/tags/" + std::to_string(id);

  const json renamed = sent("PATCH", path, {{"name", "mathematics"}, {"base_version", maths["version"]}});
  EXPECT_EQ(renamed["name"], "mathematics");
  EXPECT_EQ(renamed["version"], maths["version"].get<std::int64_t>() + 1);
  EXPECT_TRUE(tagCount("maths").is_null());
  EXPECT_EQ(tagCount("mathematics")["count"], carried);
  EXPECT_EQ(papersWhere("&tags=mathematics").size(), std::size_t(carried));
  // The old version no longer holds: another device changed it first.
  const json stale =
      sent("PATCH", path + "/color", {{"color", "red"}, {"base_version", maths["version"]}}, 409);
  EXPECT_EQ(stale["error"]["code"], "version_conflict");
  EXPECT_EQ(sent("PATCH", path + "/color", {{"color", "red"}, {"base_version", renamed["version"]}})["color"],
            "red");
  EXPECT_EQ(papersWhere("&tags=mathematics")[0]["tags"][0]["color"], "red");
  // Renaming onto another tag's name is refused; merging is the road for that.
  sent("PATCH", path, {{"name", "notation"}, {"base_version", renamed["version"].get<int>() + 1}}, 409);

  // Merged into "notation": each paper carries "notation" once.
  const json notation = tagCount("notation");
  const std::size_t either = papersWhere("&tags=mathematics&tags=notation&tag_mode=any").size();
  const json into =
      sent("POST", path + "/merge",
           {{"target_tag_id", notation["id"]}, {"base_version", renamed["version"].get<int>() + 1}});
  EXPECT_EQ(into["id"], notation["id"]);
  EXPECT_TRUE(tagCount("mathematics").is_null());
  EXPECT_EQ(tagCount("notation")["count"], either);
  for (const json& paper : papersWhere("&tags=notation")) {
    std::size_t times = 0;
    for (const json& tag : paper["tags"]) times += tag["id"] == notation["id"];
    EXPECT_EQ(times, 1u) << paper["id"];
  }
  sent("PATCH", path, {{"name", "again"}}, 404);

  // Deleted: gone from the counts and from every paper.
  const std::string notationPath = "/api/v1/tags/" + std::to_string(notation["id"].get<std::int64_t>());
  ASSERT_TRUE(client.Delete(notationPath + "?base_version=" + std::to_string(into["version"].get<int>())));
  EXPECT_TRUE(tagCount("notation").is_null());
  EXPECT_TRUE(papersWhere("&tags=notation").empty());
}

// Each bulk action changes the papers it names and the counts with them; a
// paper the project does not hold is reported, not counted as done.
TEST_F(DemoWorld, BulkActionsChangeThePapersAndTheCounts) {
  const json papers = papersWhere("");
  ASSERT_GE(papers.size(), 4u);
  const json two = json::array({papers[0]["id"], papers[1]["id"]});
  const std::string bulk = "/api/v1/projects/demo-thesis/papers/bulk";
  struct Case {
    json body;
    std::string query;  // the list that must then hold exactly the two papers
  };
  const std::vector<Case> cases = {
      {{{"action", "tag"}, {"tag", {{"name", "shortlist"}}}}, "&tags=shortlist"},
      {{{"action", "mark_read"}}, "&read_state=read"},
      {{{"action", "move"}, {"folder_id", 303}}, "&folder_id=303"},
      {{{"action", "archive"}}, "&shelf=archived"},
      {{{"action", "unarchive"}, {"paper_ids", two}}, ""},
      {{{"action", "delete"}}, "&shelf=deleted"},
  };
  const std::int64_t all = countedAll();
  for (const Case& c : cases) {
    json body = c.body;
    body["paper_ids"] = two;
    const json result = sent("POST", bulk, body);
    EXPECT_EQ(result["done"], 2) << body.dump();
    EXPECT_TRUE(result["failed"].empty()) << body.dump();
    if (c.query.empty()) continue;
    std::set<std::int64_t> found;
    for (const json& paper : papersWhere(c.query)) found.insert(paper["id"].get<std::int64_t>());
    EXPECT_TRUE(found.count(two[0]) && found.count(two[1])) << c.query;
  }
  EXPECT_EQ(tagCount("shortlist")["count"], 0) << "the tagged papers now sit in the bin";
  EXPECT_EQ(countedAll(), all - 2);
  EXPECT_EQ(listedTotal(), all - 2);
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/library/counts")["deleted"], 2);
  const json restored = sent("POST", bulk, {{"action", "restore"}, {"paper_ids", {two[0], 999999}}});
  EXPECT_EQ(restored["done"], 1);
  ASSERT_EQ(restored["failed"].size(), 1u);
  EXPECT_EQ(restored["failed"][0]["paper_id"], 999999);
  EXPECT_EQ(countedAll(), all - 1);
  sent("POST", bulk, {{"action", "shred"}, {"paper_ids", two}}, 422);
}

// Two papers merged are one: the kept paper carries both papers' tags and
// folders, the other is gone from the list, the counts and its own pages.
TEST_F(DemoWorld, MergedPapersLeaveOnePaperWithBothPapersFiling) {
  const json papers = papersWhere("");
  const json& a = papers[0];
  // The first paper filed elsewhere.
  json b;
  for (const json& paper : papers)
    if (b.is_null() && !paper["folder_ids"].empty() && paper["folder_ids"] != a["folder_ids"]) b = paper;
  ASSERT_TRUE(b.is_object());
  const std::int64_t all = countedAll();
  const json merged =
      sent("POST", "/api/v1/projects/demo-thesis/papers/merge", {{"paper_ids", {a["id"], b["id"]}}});
  EXPECT_EQ(merged["kept_paper_id"], a["id"]);
  EXPECT_EQ(merged["merged_paper_id"], b["id"]);
  for (const json& folder : b["folder_ids"])
    EXPECT_NE(std::find(merged["paper"]["folder_ids"].begin(), merged["paper"]["folder_ids"].end(), folder),
              merged["paper"]["folder_ids"].end());
  EXPECT_GE(merged["paper"]["tags"].size(), std::max(a["tags"].size(), b["tags"].size()));
  EXPECT_EQ(countedAll(), all - 1);
  EXPECT_EQ(listedTotal(), all - 1);
  const auto gone = client.Get("/api/v1/papers/" + std::to_string(b["id"].get<std::int64_t>()));
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  sent("POST", "/api/v1/projects/demo-thesis/papers/merge", {{"paper_ids", {a["id"], b["id"]}}}, 404);
  sent("POST", "/api/v1/projects/demo-thesis/papers/merge", {{"paper_ids", {a["id"], a["id"]}}}, 422);
}

// A smart folder counts the papers its rules hold now, as the list narrowed
// by the same rules shows them; changed rules and new papers move the count.
TEST_F(DemoWorld, SmartFoldersCountThePapersTheirRulesHold) {
  const std::string base = "/api/v1/projects/demo-thesis/smart-folders";
  const json rules = {{"op", "and"}, {"rules", {{{"field", "tag"}, {"op", "is"}, {"value", "notation"}}}}};
  const json made =
      sent("POST", base, {{"name", "Notation"}, {"filter", rules}, {"sort", json::object()}}, 201);
  const std::size_t notation = papersWhere("&tags=notation").size();
  ASSERT_GT(notation, 0u);
  EXPECT_EQ(made["paper_count"], notation);
  // Every listed folder's count is the list its own rules give.
  for (const json& folder : get(base))
    EXPECT_EQ(folder["paper_count"],
              papersWhere("&filter=" + httplib::detail::encode_query_param(folder["filter"].dump())).size())
        << folder["name"];
  const std::string one = base + "/" + std::to_string(made["id"].get<std::int64_t>());
  const json starred = {{"op", "and"}, {"rules", {{{"field", "starred"}, {"op", "is"}, {"value", true}}}}};
  const json changed = sent("PATCH", one, {{"filter", starred}, {"name", "Starred"}});
  EXPECT_EQ(changed["name"], "Starred");
  EXPECT_EQ(changed["paper_count"], get("/api/v1/projects/demo-thesis/library/counts")["favourites"]);
  sent("PATCH", one, {{"name", ""}}, 422);
  ASSERT_TRUE(client.Delete(one));
  for (const json& folder : get(base)) EXPECT_NE(folder["id"], made["id"]);
  sent("PATCH", one, {{"name", "Gone"}}, 404);
}

// A project made in the demo is listed and opens with an empty library; a
// project deleted goes to the bin and comes back whole, and one deleted for
// good leaves every tab.
TEST_F(DemoWorld, ProjectsMadeDeletedAndRestoredShowOnTheRightTab) {
  const auto listedIds = [&](const std::string& tab) {
    std::set<std::string> ids;
    const json page = get("/api/v1/projects/page" + tab);
    for (const json& project : page["projects"]) ids.insert(project["id"]);
    return ids;
  };
  sent("POST", "/api/v1/projects", {{"name", "  "}, {"description", ""}}, 422);
  const json made =
      sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", "Trips"}}, 201);
  const std::string id = made["id"];
  EXPECT_EQ(made["role"], "owner");
  EXPECT_TRUE(listedIds("").count(id));
  const json counts = get("/api/v1/projects/page")["counts"];
  EXPECT_EQ(counts["active"], listedIds("").size());
  EXPECT_EQ(counts["archived"], listedIds("?tab=archived").size());
  const std::string base = "/api/v1/projects/" + id;
  EXPECT_EQ(get(base)["name"], "Field notes");
  EXPECT_EQ(get(base + "/library/counts")["all"], 0);
  EXPECT_TRUE(get("/api/v1/papers?project_id=" + id)["papers"].empty());
  EXPECT_EQ(sent("PATCH", base, {{"name", "Field trips"}})["name"], "Field trips");

  const json settings = get("/api/v1/projects/demo-thesis/settings");
  sent("POST", "/api/v1/projects/demo-thesis/restore", json::object(), 409);
  ASSERT_TRUE(client.Delete("/api/v1/projects/demo-thesis"));
  EXPECT_FALSE(listedIds("").count("demo-thesis"));
  EXPECT_TRUE(listedIds("?tab=deleted").count("demo-thesis"));
  EXPECT_EQ(get("/api/v1/projects/page")["counts"]["deleted"], 1);
  const json restored = sent("POST", "/api/v1/projects/demo-thesis/restore", json::object());
  EXPECT_EQ(restored["name"], "Thesis background");
  EXPECT_FALSE(restored.contains("deleted_at"));
  EXPECT_TRUE(listedIds("").count("demo-thesis"));
  EXPECT_FALSE(listedIds("?tab=deleted").count("demo-thesis"));
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/settings"), settings);

  ASSERT_TRUE(client.Delete(base + "?permanent=true"));
  EXPECT_FALSE(listedIds("").count(id));
  EXPECT_FALSE(listedIds("?tab=deleted").count(id));
  sent("POST", base + "/restore", json::object(), 404);
}

// A writing made in the list opens with its main file, a copy holds copies
// of every file as they stand, and a rename shows in the list.
TEST_F(DemoWorld, WritingsMadeCopiedAndRenamedShowInTheList) {
  const std::string list = "/api/v1/projects/demo-thesis/writings";
  const auto titles = [&] {
    std::set<std::string> out;
    const json listed = get(list);
    for (const json& item : listed) out.insert(item["title"]);
    return out;
  };
  sent("POST", list, {{"title", " "}, {"format", "latex"}}, 422);
  sent("POST", list, {{"title", "Slides"}, {"format", "powerpoint"}}, 422);
  const json made =
      sent("POST", list, {{"title", "Chapter two"}, {"format", "latex"}, {"link_library", true}}, 201);
  EXPECT_TRUE(titles().count("Chapter two"));
  const std::string base = "/api/v1/writings/" + made["id"].get<std::string>();
  EXPECT_EQ(get(base)["title"], "Chapter two");
  ASSERT_EQ(made["files"].size(), 1u);
  EXPECT_EQ(made["files"][0]["id"], made["main_file_id"]);
  const json main = get(base + "/files/" + made["main_file_id"].get<std::string>());
  EXPECT_NE(main.value("content", std::string()).find("\\begin{document}"), std::string::npos) << main.dump();

  // The copy's files read as the original's do now, under ids of its own.
  const json original = get("/api/v1/writings/demo-w-poster");
  const json copy = sent("POST", "/api/v1/writings/demo-w-poster/duplicate", json::object(), 201);
  EXPECT_EQ(copy["title"], original["title"].get<std::string>() + " (copy)");
  EXPECT_TRUE(titles().count(copy["title"]));
  ASSERT_EQ(copy["files"].size(), original["files"].size());
  std::size_t read = 0;
  for (std::size_t i = 0; i < copy["files"].size(); ++i) {
    EXPECT_NE(copy["files"][i]["id"], original["files"][i]["id"]);
    EXPECT_EQ(copy["files"][i]["path"], original["files"][i]["path"]);
    if (original["files"][i]["kind"] != "text") continue;
    const auto content = [&](const json& writing, std::size_t at) {
      return get("/api/v1/writings/" + writing["id"].get<std::string>() + "/files/" +
                 writing["files"][at]["id"].get<std::string>())
          .value("content", std::string("(none)"));
    };
    EXPECT_EQ(content(copy, i), content(original, i)) << copy["files"][i]["path"];
    read += content(original, i) != "(none)";
  }
  EXPECT_GT(read, 0u) << "no text file of the original could be read";
  EXPECT_NE(copy["main_file_id"], original["main_file_id"]);

  const json renamed = sent("PATCH", base, {{"title", "Chapter 2"}});
  EXPECT_EQ(renamed["title"], "Chapter 2");
  EXPECT_TRUE(titles().count("Chapter 2"));
  EXPECT_FALSE(titles().count("Chapter two"));
  sent("PATCH", base, {{"main_file_id", "no-such-file"}}, 422);
  sent("PATCH", "/api/v1/writings/demo-w-archive", {{"title", "Renamed"}}, 403);
}

// The citation export renders the papers of its scope as they stand, in
// each format, and counts them.
TEST_F(DemoWorld, CitationExportRendersTheScopesPapers) {
  const std::string path = "/api/v1/projects/demo-thesis/citations/export";
  // The answer, or an empty one when none came.
  const auto exported = [&](const json& body) {
    auto answer = send("POST", path, body);
    EXPECT_TRUE(answer);
    return answer ? answer.value() : httplib::Response{};
  };
  const json folderPapers = papersWhere("&folder_id=302");
  ASSERT_FALSE(folderPapers.empty());
  const json& first = folderPapers[0];
  const std::string firstAuthor = first["authors"][0]["full_name"];
  struct Case {
    std::string format;
    std::string holds;  // a text the file must hold for the folder's first paper
  };
  for (const Case& c : std::vector<Case>{{"bibtex", "author = {" + firstAuthor},
                                         {"ris", "AU  - " + firstAuthor},
                                         {"csljson", "\"container-title\""},
                                         {"text", first["title"].get<std::string>()},
                                         {"markdown", "- " + firstAuthor},
                                         {"docx", "PK"}}) {
    const auto answer =
        exported({{"scope", {{"kind", "folder"}, {"folder_id", 302}, {"include_subfolders", false}}},
                  {"format", c.format},
                  {"style", "apa"}});
    ASSERT_EQ(answer.status, 200) << c.format << ": " << answer.body;
    EXPECT_EQ(answer.get_header_value("x-export-count"), std::to_string(folderPapers.size())) << c.format;
    EXPECT_NE(answer.get_header_value("content-disposition").find("filename="), std::string::npos);
    EXPECT_NE(answer.body.find(c.holds), std::string::npos) << c.format << ":\n" << answer.body;
  }
  // The numbered style numbers the references; chosen papers are those alone.
  const auto two =
      exported({{"scope", {{"kind", "papers"}, {"paper_ids", {first["id"], folderPapers.back()["id"]}}}},
                {"format", "text"},
                {"style", "ieee"}});
  EXPECT_EQ(two.get_header_value("x-export-count"), folderPapers.size() > 1 ? "2" : "1");
  EXPECT_TRUE(two.body.starts_with("[1] ")) << two.body;
  // A paper moved to the bin leaves the project's export.
  const std::int64_t all = countedAll();
  EXPECT_EQ(exported({{"scope", {{"kind", "project"}}}, {"format", "ris"}, {"style", "apa"}})
                .get_header_value("x-export-count"),
            std::to_string(all));
  sent("POST", "/api/v1/projects/demo-thesis/papers/bulk",
       {{"action", "delete"}, {"paper_ids", {first["id"]}}});
  EXPECT_EQ(exported({{"scope", {{"kind", "project"}}}, {"format", "ris"}, {"style", "apa"}})
                .get_header_value("x-export-count"),
            std::to_string(all - 1));
  EXPECT_EQ(exported({{"scope", {{"kind", "project"}}}, {"format", "pdf"}, {"style", "apa"}}).status, 422);
}

// A file attached to a paper is listed with it; made the main file, it is
// the PDF the paper opens with, its pages counted, and the file it replaced
// stays attached. The funding written is the record's.
TEST_F(DemoWorld, PaperFilesAndFundingStickToThePaper) {
  const json papers = papersWhere("");
  // A paper whose files the script leaves to the store (the reader's
  // fixtures script some papers' pages whole).
  const auto scriptedPages = [&](const json& paper) {
    const std::string path =
        "/api/v1/papers/" + std::to_string(paper["id"].get<std::int64_t>()) + "/attachments";
    return std::any_of(routes.begin(), routes.end(),
                       [&](const ScriptRoute& route) { return route.path == path; });
  };
  json withFile, other;
  for (const json& paper : papers) {
    if (!paper.value("has_file", false) || scriptedPages(paper)) continue;
    if (withFile.is_null())
      withFile = paper;
    else if (other.is_null() && paper.value("page_count", 0) != withFile.value("page_count", 0))
      other = paper;
  }
  ASSERT_TRUE(withFile.is_object() && other.is_object());
  const std::string base = "/api/v1/papers/" + std::to_string(withFile["id"].get<std::int64_t>());
  const auto pdf = client.Get("/api/v1/papers/" + std::to_string(other["id"].get<std::int64_t>()) + "/file");
  ASSERT_TRUE(pdf);
  const auto attach = [&](const std::string& role, const std::string& name, const std::string& bytes) {
    const httplib::MultipartFormDataItems form = {{"role", role, "", ""},
                                                  {"file", bytes, name, "application/pdf"}};
    const auto answer = client.Post(base + "/attachments", form);
    EXPECT_TRUE(answer);
    EXPECT_EQ(answer->status, 201) << answer->body;
    return json::parse(answer->body);
  };
  const json poster = attach("poster", "poster.pdf", pdf->body);
  const json revised = attach("supplement", "../../revised.pdf", pdf->body);
  EXPECT_EQ(revised["name"], "revised.pdf");
  EXPECT_EQ(revised["size_bytes"], pdf->body.size());
  EXPECT_EQ(get(base + "/attachments")["attachments"].size(), 2u);

  sent("POST", base + "/attachments/" + poster["id"].get<std::string>() + "/main", json::object(), 422);
  const json made =
      sent("POST", base + "/attachments/" + revised["id"].get<std::string>() + "/main", json::object());
  EXPECT_EQ(made["main"]["name"], "revised.pdf");
  EXPECT_EQ(made["main"]["page_count"], other["page_count"]);
  EXPECT_TRUE(made["reprocess_suggested"].get<bool>());
  ASSERT_EQ(made["attachments"].size(), 2u) << "the poster and the file it replaced";
  EXPECT_EQ(made["attachments"][1]["role"], "previous_main");
  const auto file = client.Get(base + "/file");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->body == pdf->body) << "the paper opens with its new main file";
  EXPECT_EQ(get(base)["page_count"], other["page_count"]);
  sent("POST", base + "/attachments/att-999/main", json::object(), 404);

  const json record =
      sent("PUT", base + "/funding",
           {{"funding", {{{"funder", "Royal Society"}, {"grant", "RS-42"}}, {{"funder", "ERC"}}}}});
  ASSERT_EQ(record["funding"].size(), 2u);
  EXPECT_EQ(get(base + "/record")["funding"][0]["grant"], "RS-42");
  sent("PUT", base + "/funding", {{"funding", {{{"grant", "nobody"}}}}}, 422);
}

// A quote appended from the reader ends the user's note on that paper, made
// the first time, and the project's notes export holds it in every format.
TEST_F(DemoWorld, QuotesAppendedFromTheReaderJoinTheNotesAndTheirExport) {
  const json paper = papersWhere("")[3];
  const std::string append =
      "/api/v1/papers/" + std::to_string(paper["id"].get<std::int64_t>()) + "/notes/append";
  sent("POST", append, {{"quote", "  "}, {"page", 1}}, 422);
  sent("POST", "/api/v1/papers/999999/notes/append", {{"quote", "Lost"}, {"page", 1}}, 404);
  const json first = sent("POST", append, {{"quote", "The first line.\nThe second."}, {"page", 3}}, 201);
  EXPECT_EQ(first["title"], paper["title"]);
  EXPECT_EQ(first["project_id"], "demo-thesis");
  EXPECT_EQ(first["body_md"], "> The first line.\n> The second.\n>\n> (p. 3)\n");
  const json second = sent("POST", append, {{"quote", "Later on."}, {"page", 9}});
  EXPECT_EQ(second["id"], first["id"]) << "the same note grows";
  EXPECT_EQ(second["version"], first["version"].get<int>() + 1);
  EXPECT_TRUE(second["body_md"].get<std::string>().ends_with("\n\n> Later on.\n>\n> (p. 9)\n"));
  EXPECT_EQ(get("/api/v1/notes/" + first["id"].get<std::string>())["body_md"], second["body_md"]);

  const std::string exportPath = "/api/v1/projects/demo-thesis/notes/export?format=";
  const auto markdown = client.Get(exportPath + "markdown");
  ASSERT_TRUE(markdown);
  EXPECT_NE(markdown->body.find("# " + paper["title"].get<std::string>() + "\n\n> The first line."),
            std::string::npos);
  for (const char* zipped : {"docx", "obsidian"}) {
    const auto file = client.Get(exportPath + zipped);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200) << zipped;
    EXPECT_TRUE(file->body.starts_with("PK")) << zipped;
  }
  const auto obsidian = client.Get(exportPath + "obsidian");
  EXPECT_NE(obsidian->body.find(paper["title"].get<std::string>() + ".md"), std::string::npos);
  EXPECT_EQ(client.Get(exportPath + "pdf")->status, 422);
}

// A work added from Discover is a paper of the library, whole, in the
// folder chosen; a reference-only add undone leaves no trace, and a library
// paper deleted goes to the bin.
TEST_F(DemoWorld, DiscoverAddsArePapersOfTheLibrary) {
  const std::int64_t before = countedAll();
  const std::string works = "/api/v1/projects/demo-thesis/discover/works/";
  const json added = sent("POST", works + "W1984TEXBOOK/add", {{"folder_id", 303}});
  const std::int64_t id = added["paper_id"];
  EXPECT_EQ(countedAll(), before + 1);
  EXPECT_EQ(listedTotal(), before + 1);
  const json paper = get("/api/v1/papers/" + std::to_string(id));
  EXPECT_EQ(paper["title"], "The TeXbook");
  EXPECT_EQ(paper["year"], 1984);
  EXPECT_EQ(paper["folder_ids"], json::array({303}));
  EXPECT_EQ(get("/api/v1/papers/" + std::to_string(id) + "/record")["authors"][0]["name"], "Donald E. Knuth");
  // Added again: the library's paper, not a second one.
  EXPECT_EQ(sent("POST", works + "W1984TEXBOOK/add", json::object())["paper_id"], id);
  EXPECT_EQ(countedAll(), before + 1);

  const json listed = get("/api/v1/projects/demo-thesis/discover");
  std::string other;
  for (const json& candidate : listed["candidates"])
    if (!candidate.contains("in_library") && candidate["work_id"] != "W1984TEXBOOK" && other.empty())
      other = candidate["work_id"];
  ASSERT_FALSE(other.empty());
  const json reference = sent("POST", works + other + "/add", {{"reference_only", true}});
  EXPECT_EQ(countedAll(), before + 2);
  ASSERT_TRUE(client.Delete("/api/v1/papers/" + std::to_string(reference["paper_id"].get<std::int64_t>())));
  EXPECT_EQ(countedAll(), before + 1);
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/library/counts")["deleted"], 0)
      << "an undone add is not binned";

  const auto binned = client.Delete("/api/v1/papers/" + std::to_string(id));
  ASSERT_TRUE(binned);
  EXPECT_EQ(binned->status, 204);
  EXPECT_EQ(countedAll(), before);
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/library/counts")["deleted"], 1);
  EXPECT_EQ(client.Delete("/api/v1/papers/999999")->status, 404);
}

// A Zotero import adds the items it settles to the library, whole and filed
// under their collection's path; duplicates and failures add nothing.
TEST_F(DemoWorld, ZoteroImportsAddWholePapersInTheirCollectionsFolders) {
  const std::int64_t before = countedAll();
  const std::string base = "/api/v1/projects/demo-thesis/zotero/imports/";
  const json preview = sent("POST", base + "preview", {{"api_key", "demo-key"}}, 201);
  sent("POST", base + preview["id"].get<std::string>(),
       {{"collection_keys", {"TLFOUND", "TLALGO"}}, {"auto_process", false}});
  const json done = get(base + preview["id"].get<std::string>());
  ASSERT_EQ(done["status"], "partial") << done.dump();
  const std::int64_t imported = done["imported"];
  EXPECT_EQ(imported, 7) << "Knuth's five, Concrete Mathematics and New Directions; the algorithms "
                            "held already or failing";
  EXPECT_EQ(countedAll(), before + imported);
  EXPECT_EQ(listedTotal(), before + imported);
  // Looked at again, nothing is added twice.
  get(base + preview["id"].get<std::string>());
  EXPECT_EQ(countedAll(), before + imported);

  const json concrete = papersWhere("&query=Concrete%20Mathematics");
  ASSERT_EQ(concrete.size(), 1u);
  const json& zotero = concrete[0];
  EXPECT_EQ(zotero["year"], 1994);
  ASSERT_EQ(zotero["authors"].size(), 3u);
  EXPECT_EQ(zotero["authors"][1]["full_name"], "Donald E. Knuth");
  ASSERT_EQ(zotero["folder_ids"].size(), 1u);
  // Filed in TeX Live documentation / Foundations, a folder made for it.
  const json tree = get("/api/v1/projects/demo-thesis/folders/tree");
  bool found = false;
  for (const json& top : tree)
    if (top["name"] == "TeX Live documentation")
      for (const json& child : top["children"])
        found = found || (child["name"] == "Foundations" && child["id"] == zotero["folder_ids"][0]);
  EXPECT_TRUE(found) << tree.dump();
}

// A Dropbox import brings each PDF it counts into the library as a paper
// with its file, in the folder chosen; a folder that fails part way keeps
// what it brought in before.
TEST_F(DemoWorld, DropboxImportsBringTheirPdfsIntoTheLibrary) {
  ASSERT_EQ(client.Post("/api/v1/integrations/dropbox/start", "allow=1", "application/x-www-form-urlencoded")
                    ->status /
                100,
            2);
  const std::int64_t before = countedAll();
  const std::string base = "/api/v1/projects/demo-thesis/integrations/dropbox";
  sent("POST", base + "/imports", {{"source_path", "/Papers/Theses"}, {"folder_id", 301}, {"watch", false}},
       201);
  sent("POST", base + "/imports", {{"source_path", "/Shared/broken"}, {"watch", false}}, 201);
  const json status = get(base);
  std::int64_t counted = 0;
  for (const json& import : status["imports"]) counted += import.value("imported_count", 0);
  ASSERT_GT(counted, 0) << status.dump();
  get(base);
  EXPECT_EQ(countedAll(), before + counted) << status.dump();
  EXPECT_EQ(listedTotal(), before + counted);
  const json added = papersWhere("&query=mhchem");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["folder_ids"], json::array({301}));
  EXPECT_GT(added[0].value("page_count", 0), 0);
  const auto file =
      client.Get("/api/v1/papers/" + std::to_string(added[0]["id"].get<std::int64_t>()) + "/file");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->body.starts_with("%PDF-"));
}

// Colours renamed in the reader keep their new names for the project, and
// their marks' counts; an unknown colour or an empty name is refused whole.
TEST_F(DemoWorld, MarkColoursRenamedStayRenamed) {
  const std::string path = "/api/v1/projects/demo-seminar/annotations/palette";
  const json before = get(path);
  const json renamed = sent("PUT", path, {{"labels", {{{"key", "2"}, {"name", "To check"}}}}});
  EXPECT_EQ(renamed["entries"][1]["name"], "To check");
  EXPECT_EQ(renamed["entries"][1]["count"], before["entries"][1]["count"]);
  EXPECT_EQ(get(path), renamed);
  sent("PUT", path, {{"labels", {{{"key", "1"}, {"name", "Claim"}}, {{"key", "9"}, {"name", "Nine"}}}}}, 422);
  sent("PUT", path, {{"labels", {{{"key", "1"}, {"name", " "}}}}}, 422);
  EXPECT_EQ(get(path), renamed) << "a refused rename changes nothing";
}

// The account's gates answer as the account stands: a confirmed address
// needs no new link, terms accepted ask for nothing, and only a registered
// push device can be forgotten.
TEST_F(DemoWorld, AccountGatesAnswerAsTheAccountStands) {
  EXPECT_EQ(sent("POST", "/api/v1/me/reverification", json::object(), 409)["error"]["code"],
            "verification_not_required");
  EXPECT_FALSE(sent("POST", "/api/v1/me/terms", json::object())["acceptance_required"].get<bool>());
  EXPECT_FALSE(get("/api/v1/me/terms")["acceptance_required"].get<bool>());
  sent("POST", "/api/v1/me/announcements/none/seen", json::object(), 404);
  const json device = sent("POST", "/api/v1/me/push-devices", {{"token", "t-1"}, {"platform", "linux"}}, 201);
  const std::string path = "/api/v1/me/push-devices/" + device["id"].get<std::string>();
  EXPECT_EQ(client.Delete(path)->status, 204);
  EXPECT_EQ(client.Delete(path)->status, 404);
}

// A version restored is the file's text again; the version of a file since
// deleted comes back as a file at its path.
TEST_F(DemoWorld, RestoredVersionsAreTheFilesTextAgain) {
  const std::string base = "/api/v1/writings/demo-w-thesis";
  const json version = get(base + "/versions/demo-v-1");
  const json restored = sent("POST", base + "/versions/demo-v-1/restore", json::object());
  EXPECT_EQ(restored["id"], "demo-f-main");
  EXPECT_EQ(get(base + "/files/demo-f-main")["content"], version["content"]);

  const json old = sent("POST", base + "/versions/demo-v-old/restore", json::object());
  const json detail = get(base);
  bool found = false;
  for (const json& node : detail["files"])
    found = found || (node["id"] == old["id"] && node["path"] == "chapters/outline.tex");
  EXPECT_TRUE(found) << old.dump();
  EXPECT_EQ(get(base + "/files/" + old["id"].get<std::string>())["content"],
            get(base + "/versions/demo-v-old")["content"]);
  sent("POST", base + "/versions/no-such/restore", json::object(), 404);
  sent("POST", base + "/versions/demo-v-1/restore", {{"path", "../outside.tex"}}, 422);
}

// One mark made, changed and deleted on its own lands in the paper's marks
// as the sync's would; a change from a stale version is refused with the
// mark as stored.
TEST_F(DemoWorld, OneMarkWrittenOnItsOwnJoinsThePapersMarks) {
  const std::string marks = "/api/v1/papers/2001/annotations";
  const std::size_t before = get(marks)["annotations"].size();
  const json made =
      sent("POST", marks, {{"kind", "highlight"}, {"page", 1}, {"color", "2"}, {"body", "Check"}}, 201);
  EXPECT_EQ(made["version"], 1);
  EXPECT_EQ(made["author_name"], "Ada Demo");
  EXPECT_EQ(get(marks)["annotations"].size(), before + 1);
  const std::string one = "/api/v1/annotations/" + made["id"].get<std::string>();
  const json changed = sent("PATCH", one, {{"body", "Checked"}, {"base_version", 1}});
  EXPECT_EQ(changed["body"], "Checked");
  EXPECT_EQ(changed["version"], 2);
  const json stale = sent("PATCH", one, {{"body", "Again"}, {"base_version", 1}}, 409);
  EXPECT_EQ(stale["error"]["details"]["current"]["body"], "Checked");
  EXPECT_EQ(client.Delete(one + "?base_version=1")->status, 409);
  EXPECT_EQ(client.Delete(one + "?base_version=2")->status, 204);
  const json after = get(marks);
  EXPECT_EQ(after["annotations"].size(), before);
  EXPECT_NE(std::find(after["removed"].begin(), after["removed"].end(), made["id"]), after["removed"].end());
  EXPECT_EQ(client.Delete(one)->status, 404);
}

// A comparison is priced from the catalogue against the account's one
// balance, and its run is a ledger row titled by what it bought.
TEST_F(DemoWorld, ComparisonsAreChargedToTheOneLedger) {
  const json catalogue = get("/api/v1/billing/credit-catalogue")["actions"];
  const json summary = get("/api/v1/billing/credits/summary");
  const std::string base = "/api/v1/comparisons/cmp-thesis-1/analyses";
  const json quote = sent("POST", base + "/quote", {{"kind", "table"}});
  const std::int64_t perPaper = catalogue["analysis.table"]["credits"];
  const std::int64_t perSummary = catalogue["paper.summarize"];
  const std::int64_t papers = get("/api/v1/comparisons/cmp-thesis-1")["papers"].size();
  EXPECT_EQ(quote["analysis_credits"], perPaper * papers);
  EXPECT_EQ(quote["summary_credits"], perSummary * std::int64_t(quote["missing_summary_paper_ids"].size()));
  const std::int64_t balance = quote["balance"];
  EXPECT_EQ(balance, summary["balance"]) << "the account's balance, not one of the comparison's own";
  ASSERT_GT(quote["credits"].get<std::int64_t>(), 0);

  const json run = sent("POST", base, {{"kind", "table"}});
  EXPECT_EQ(run["credits_charged"], quote["credits"]);
  EXPECT_EQ(sent("POST", base + "/quote", {{"kind", "table"}})["balance"],
            balance - quote["credits"].get<std::int64_t>());
  const json ledger = get("/api/v1/billing/credits/ledger");
  const std::string text = ledger.dump();
  EXPECT_NE(text.find("Comparison table"), std::string::npos) << text.substr(0, 600);
  EXPECT_NE(text.find(get("/api/v1/comparisons/cmp-thesis-1")["title"].get<std::string>()),
            std::string::npos);
  EXPECT_EQ(get("/api/v1/billing/credits/summary")["balance"],
            balance - quote["credits"].get<std::int64_t>());
}

// A summary translated is a running job at the next look, priced from the
// catalogue and paid once to the one ledger; a paper without a summary or a
// language the service does not write is refused and costs nothing.
TEST_F(DemoWorld, SummaryTranslationsArePricedOnceFromTheCatalogue) {
  const std::int64_t price = get("/api/v1/billing/credit-catalogue")["actions"]["paper.summary_translate"];
  ASSERT_GT(price, 0);
  const auto balance = [&] { return get("/api/v1/billing/credits")["available"].get<std::int64_t>(); };
  const std::int64_t before = balance();
  const std::string base = "/api/v1/papers/2002/summaries";
  const std::size_t summaries = get(base)["summaries"].size();
  sent("POST", base + "/it/translate", json::object(), 202);
  sent("POST", base + "/it/translate", json::object(), 202);
  const json after = get(base);
  EXPECT_EQ(after["summaries"].size(), summaries) << "the scripted summaries are kept";
  ASSERT_EQ(after["jobs"].size(), 1u);
  EXPECT_EQ(after["jobs"][0]["language"], "it");
  EXPECT_EQ(balance(), before - price) << "asked twice, paid once";
  const std::string ledger = get("/api/v1/billing/credits/ledger").dump();
  EXPECT_NE(ledger.find("Summary translation"), std::string::npos);
  EXPECT_NE(ledger.find(get("/api/v1/papers/2002")["title"].get<std::string>()), std::string::npos);

  struct Refused {
    std::string path;
    int status;
  } refused[] = {{"/api/v1/papers/2002/summaries/xx/translate", 422},
                 {"/api/v1/papers/2001/summaries/de/translate", 409},
                 {"/api/v1/papers/999999/summaries/de/translate", 404}};
  for (const Refused& each : refused) sent("POST", each.path, json::object(), each.status);
  EXPECT_EQ(balance(), before - price) << "a refused translation costs nothing";
}

// A version imported is a new paper of the library, of the same work as the
// paper it was imported for, which stays the primary; the same version twice
// or one that names nothing is refused.
TEST_F(DemoWorld, ImportedVersionsJoinTheLibraryAsOneWork) {
  const std::int64_t before = listedTotal();
  const json body{{"source", "arxiv"}, {"external_id", "2401.00001"}};
  const json linked = sent("POST", "/api/v1/papers/2002/versions/import", body);
  EXPECT_EQ(linked["primary_paper_id"], 2002);
  ASSERT_EQ(linked["paper"]["versions"].size(), 2u);
  EXPECT_EQ(linked["paper"]["version_count"], 2);
  const std::int64_t added = linked["paper"]["versions"][1]["paper_id"];
  EXPECT_EQ(listedTotal(), before + 1);
  EXPECT_EQ(countedAll(), before + 1);
  const json paper = get("/api/v1/papers/" + std::to_string(added));
  EXPECT_EQ(paper["work_id"], get("/api/v1/papers/2002")["work_id"]);
  EXPECT_EQ(paper["title"], get("/api/v1/papers/2002")["title"]);
  get("/api/v1/papers/" + std::to_string(added) + "/record");
  sent("POST", "/api/v1/papers/2002/versions/import", body, 409);
  sent("POST", "/api/v1/papers/2002/versions/import", {{"source", "arxiv"}}, 422);
  EXPECT_EQ(listedTotal(), before + 1);
}

// A checkpoint restored puts back the files as they stood when it was made:
// a scripted one the files the world began with, one made here those of
// that moment, and a file deleted since comes back at its path.
TEST_F(DemoWorld, CheckpointsRestoreTheFilesAsTheyStood) {
  const std::string base = "/api/v1/writings/demo-w-thesis";
  const auto text = [&](const std::string& file) { return get(base + "/files/" + file)["content"]; };
  const json start = text("demo-f-main");
  sent("POST", base + "/versions/demo-v-1/restore", json::object());
  const json edited = text("demo-f-main");
  ASSERT_NE(edited, start);
  const json made = sent("POST", base + "/checkpoints", {{"name", "Mine"}}, 201);
  EXPECT_EQ(get(base + "/checkpoints")[0]["id"], made["id"]) << "newest first";

  sent("POST", base + "/checkpoints/demo-k-1/restore", json::object());
  EXPECT_EQ(text("demo-f-main"), start);
  sent("POST", base + "/checkpoints/" + made["id"].get<std::string>() + "/restore", json::object());
  EXPECT_EQ(text("demo-f-main"), edited);

  const json intro = text("demo-f-intro");
  ASSERT_EQ(client.Delete(base + "/files/demo-f-intro")->status / 100, 2);
  sent("POST", base + "/checkpoints/demo-k-2/restore", json::object());
  std::string back;
  const json detail = get(base);
  for (const json& node : detail["files"])
    if (node["path"] == "chapters/introduction.tex") back = node["id"].get<std::string>();
  ASSERT_FALSE(back.empty()) << "the deleted file is made again";
  EXPECT_EQ(text(back), intro);
  sent("POST", base + "/checkpoints/no-such/restore", json::object(), 404);
}

// A ZIP imported makes its files at their paths under the folder chosen; an
// entry whose path would leave the writing, or whose path is taken, is
// skipped with its reason and writes nothing.
TEST_F(DemoWorld, ZipImportsMakeTheirFilesInsideTheWriting) {
  const std::string base = "/api/v1/writings/demo-w-thesis";
  const std::string zip = FixtureWritings::zipOf({{"appendix/a.tex", "\\section{A}\n"},
                                                  {"appendix/plot.png", "PNG"},
                                                  {"../escape.tex", "x"},
                                                  {"/etc/passwd.tex", "x"},
                                                  {"appendix/../../up.tex", "x"},
                                                  {"C:/windows.tex", "x"},
                                                  {"main.tex", "taken"}});
  const auto import = [&](const std::string& bytes, const std::string& folder) {
    httplib::MultipartFormDataItems form = {{"file", bytes, "thesis.zip", "application/zip"}};
    if (!folder.empty()) form.push_back({"folder", folder, "", ""});
    return client.Post(base + "/files/import", form);
  };
  const auto answer = import(zip, "");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const json result = json::parse(answer->body);
  EXPECT_EQ(result["imported"], json::array({"appendix/a.tex", "appendix/plot.png"}));
  std::set<std::string> skipped;
  for (const json& entry : result["skipped"]) skipped.insert(entry["path"]);
  EXPECT_EQ(skipped, (std::set<std::string>{"../escape.tex", "/etc/passwd.tex", "appendix/../../up.tex",
                                            "C:/windows.tex", "main.tex"}));
  std::map<std::string, std::string> files;
  const json detail = get(base);
  for (const json& node : detail["files"])
    files[node["path"].get<std::string>()] = node["id"].get<std::string>();
  ASSERT_TRUE(files.count("appendix/a.tex"));
  EXPECT_EQ(get(base + "/files/" + files["appendix/a.tex"])["content"], "\\section{A}\n");
  for (const char* outside : {"escape.tex", "../escape.tex", "up.tex", "etc/passwd.tex", "/etc/passwd.tex"})
    EXPECT_FALSE(files.count(outside)) << outside;
  EXPECT_NE(get(base + "/files/demo-f-main")["content"], "taken");

  const json into = json::parse(import(FixtureWritings::zipOf({{"b.tex", "b"}}), "chapters/")->body);
  EXPECT_EQ(into["imported"], json::array({"chapters/b.tex"}));
  EXPECT_EQ(import("not a zip", "")->status, 422);
}

// The scripted papers are the store's: a file attached, a delete and the
// marks made and deleted in the reader show on them at the next look.
TEST_F(DemoWorld, ScriptedPapersFollowTheWritesSentToThem) {
  const std::string paper = "/api/v1/papers/2002";
  const json files = get(paper + "/attachments");
  ASSERT_TRUE(files["main"].is_object());
  const httplib::MultipartFormDataItems form = {{"file", "a,b\n1,2\n", "data.csv", "text/csv"}};
  const auto attached = client.Post(paper + "/attachments", form);
  ASSERT_TRUE(attached);
  ASSERT_EQ(attached->status, 201) << attached->body;
  const json now = get(paper + "/attachments");
  EXPECT_EQ(now["attachments"].size(), files["attachments"].size() + 1);
  EXPECT_EQ(now["main"], files["main"]);
  EXPECT_EQ(now["attachments"].back()["name"], "data.csv");

  const auto counts = [&](std::int64_t id) {
    for (const json& each : papersWhere(""))
      if (each["id"] == id)
        return std::pair(each["highlight_count"].get<int>(), each["comment_count"].get<int>());
    return std::pair(-1, -1);
  };
  const auto [highlights, comments] = counts(2001);
  const json mark = sent("POST", "/api/v1/papers/2001/annotations",
                         {{"kind", "highlight"}, {"page", 1}, {"color", "2"}, {"body", "Check"}}, 201);
  EXPECT_EQ(counts(2001), std::pair(highlights + 1, comments + 1));
  EXPECT_EQ(get("/api/v1/papers/2001")["highlight_count"], highlights + 1);
  const auto gone = client.Delete("/api/v1/annotations/" + mark["id"].get<std::string>() + "?base_version=1");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status / 100, 2) << gone->body;
  EXPECT_EQ(counts(2001), std::pair(highlights, comments));

  const std::int64_t before = countedAll();
  ASSERT_EQ(client.Delete(paper)->status, 204);
  EXPECT_FALSE(get(paper).value("deleted_at", json()).is_null()) << "the paper page shows it in the bin";
  EXPECT_EQ(countedAll(), before - 1);
}

// The folder tree counts each folder's papers as the library counts do (the
// offline picker and the rail read one or the other), and both follow a
// paper filed into a folder.
TEST_F(DemoWorld, TheFolderTreeCountsThePapersTheLibraryCounts) {
  const auto treeCounts = [&]() {
    std::map<std::string, std::int64_t> out;
    std::function<void(const json&)> walk = [&](const json& nodes) {
      for (const json& node : nodes) {
        out[std::to_string(node["id"].get<std::int64_t>())] = node["paper_count"].get<std::int64_t>();
        walk(node["children"]);
      }
    };
    walk(get("/api/v1/projects/demo-thesis/folders/tree"));
    return out;
  };
  const auto libraryCounts = [&]() {
    std::map<std::string, std::int64_t> out;
    const json folders = get("/api/v1/projects/demo-thesis/library/counts")["folders"];
    for (const auto& [id, count] : folders.items()) out[id] = count["total"].get<std::int64_t>();
    return out;
  };
  const auto before = treeCounts();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, libraryCounts());
  EXPECT_GT(before.at("303"), 0) << "the scripted papers filed in Algorithms";

  json unfiled;
  for (const json& paper : papersWhere(""))
    if (paper["folder_ids"].empty()) unfiled = paper;
  ASSERT_TRUE(unfiled.is_object()) << "a paper in no folder";
  sent("PUT", "/api/v1/papers/" + std::to_string(unfiled["id"].get<std::int64_t>()) + "/folders",
       {{"folder_ids", {303}}});
  const auto after = treeCounts();
  EXPECT_EQ(after.at("303"), before.at("303") + 1);
  EXPECT_EQ(after.at("301"), before.at("301") + 1) << "Algorithms sits in Typesetting";
  EXPECT_EQ(after, libraryCounts());
}

// Every paper of the library takes marks, not only those whose marks were
// scripted: here one of each. A mark
// drawn through the sync is listed again on the next read and counted on the
// paper's card, as the reader and the library show it.
TEST_F(DemoWorld, EveryLibraryPaperTakesMarksAndListsThemAgain) {
  const auto cardCounts = [&](std::int64_t id) {
    for (const json& each : papersWhere(""))
      if (each["id"] == id)
        return std::pair(each["highlight_count"].get<int>(), each["comment_count"].get<int>());
    return std::pair(-1, -1);
  };
  for (const std::int64_t id : {2001, 2018}) {
    SCOPED_TRACE(id);
    const std::string marks = "/api/v1/papers/" + std::to_string(id) + "/annotations";
    const json before = get(marks);
    ASSERT_TRUE(before["annotations"].is_array());
    const auto [highlights, comments] = cardCounts(id);
    ASSERT_GE(highlights, 0) << "the paper is in the library";
    const std::string clientId = "client-mark-" + std::to_string(id);
    const json synced = sent("POST", marks + "/sync",
                             {{"ops",
                               {{{"op", "create"},
                                 {"client_id", clientId},
                                 {"data", {{"kind", "ink"}, {"page", 1}, {"color", "1"}}}}}}},
                             200);
    ASSERT_EQ(synced["results"].size(), 1u);
    EXPECT_EQ(synced["results"][0]["status"], "applied") << synced.dump();
    const json after = get(marks);
    ASSERT_EQ(after["annotations"].size(), before["annotations"].size() + 1);
    EXPECT_EQ(after["annotations"].back()["client_id"], clientId);
    EXPECT_EQ(cardCounts(id), std::pair(highlights + 1, comments));
  }
}

// A paper translation is quoted from the catalogue's price per page band for
// the paper's length, in every language, and starting it is charged the
// quote to the one ledger.
TEST_F(DemoWorld, TranslationQuotesAreTheCataloguesPriceForThePapersLength) {
  const json catalogue = get("/api/v1/billing/credit-catalogue");
  const std::int64_t perBand = catalogue["actions"]["paper.translate"]["credits"];
  const std::int64_t band = catalogue.value("page_band_size", 20);
  for (const std::int64_t id : {2002, 3201, 3202, 3203}) {
    const std::string base = "/api/v1/papers/" + std::to_string(id);
    const std::int64_t pages = get(base)["page_count"];
    const std::int64_t expected = perBand * ((pages + band - 1) / band);
    const std::string query = id == 2002 ? "?language=fr" : "";
    EXPECT_EQ(get(base + "/translations/quote" + query)["credits"], expected)
        << base << ", " << pages << " pages";
  }
  const json german = get("/api/v1/papers/2002/translations/quote?language=de");
  EXPECT_EQ(german["target_language"], "de");
  EXPECT_EQ(german["credits"], get("/api/v1/papers/2002/translations/quote?language=es")["credits"]);

  const std::int64_t before = get("/api/v1/billing/credits")["available"];
  sent("POST", "/api/v1/papers/2002/translations", {{"language", "de"}}, 202);
  EXPECT_EQ(get("/api/v1/billing/credits")["available"], before - german["credits"].get<std::int64_t>());
  EXPECT_EQ(get("/api/v1/papers/2002/translations/quote?language=de")["balance"],
            before - german["credits"].get<std::int64_t>());
  EXPECT_NE(get("/api/v1/billing/credits/ledger").dump().find("Translation"), std::string::npos);
}

// Every project's writings list takes new writings, but for a project only
// to read or archived; a project made in the demo answers its writings and
// its credits, which are the account's own.
TEST_F(DemoWorld, EveryProjectsWritingsListTakesNewWritings) {
  const json made =
      sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", "Trips"}}, 201);
  const std::string fresh = "/api/v1/projects/" + made["id"].get<std::string>();
  struct Case {
    std::string project;
    int status;
  } cases[] = {{"/api/v1/projects/demo-reading", 201},
               {fresh, 201},
               {"/api/v1/projects/demo-seminar", 403},
               {"/api/v1/projects/demo-home-archive", 403}};
  for (const Case& each : cases) {
    const std::size_t before = get(each.project + "/writings").size();
    const json writing = sent("POST", each.project + "/writings",
                              {{"title", "Trip report"}, {"format", "markdown"}}, each.status);
    const json listed = get(each.project + "/writings");
    EXPECT_EQ(listed.size(), before + (each.status == 201 ? 1 : 0)) << each.project;
    if (each.status != 201) continue;
    EXPECT_EQ(listed.back()["id"], writing["id"]) << each.project;
    EXPECT_EQ(get("/api/v1/writings/" + writing["id"].get<std::string>())["title"], "Trip report");
  }
  // Its library's folders and smart folders follow what is made there.
  EXPECT_TRUE(get(fresh + "/folders/tree").empty());
  const json folder = sent("POST", fresh + "/folders", {{"name", "Trips"}}, 201);
  EXPECT_EQ(get(fresh + "/folders/tree").size(), 1u);
  sent("POST", fresh + "/papers", {{"title", "A pond survey"}, {"folder_ids", {folder["id"]}}}, 201);
  EXPECT_EQ(
      get(fresh + "/library/counts")["folders"][std::to_string(folder["id"].get<std::int64_t>())]["direct"],
      1);
  EXPECT_TRUE(get(fresh + "/smart-folders").empty());
  const json credits = get(fresh + "/credits");
  EXPECT_TRUE(credits["is_own"].get<bool>());
  EXPECT_EQ(credits["balance"]["available"], get("/api/v1/billing/credits")["available"]);
}

// A capture or a share lands in the project chosen, by upload or by an
// identifier, and joins its library and counts; a project where the user may
// not add papers refuses it with the reason.
TEST_F(DemoWorld, CapturesAndSharesJoinTheChosenProjectsLibrary) {
  const json made = sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", ""}}, 201);
  const std::string fresh = made["id"];
  std::ifstream in("/usr/share/doc/texlive-doc/latex/algorithms/algorithms.pdf");
  ASSERT_TRUE(in);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& project : {std::string("demo-reading"), fresh}) {
    const std::string base = "/api/v1/projects/" + project;
    const auto total = [&] { return get(base + "/library/counts").value("all", -1); };
    const std::int64_t before = total();
    const auto uploaded =
        client.Post(base + "/papers/upload",
                    httplib::MultipartFormDataItems{{"file", pdf, "Field guide.pdf", "application/pdf"}});
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 201) << project << ": " << uploaded->body;
    const json paper = json::parse(uploaded->body);
    EXPECT_EQ(paper["title"], "Field guide");
    EXPECT_TRUE(paper["has_file"].get<bool>());
    const json shared = sent("POST", base + "/papers/import", {{"input", "10.1145/1273445.1273458"}}, 201);
    EXPECT_EQ(total(), before + 2) << project;
    const json listed = get("/api/v1/papers?project_id=" + project + "&page_size=100&page=1")["papers"];
    std::set<std::int64_t> ids;
    for (const json& each : listed) ids.insert(each["id"].get<std::int64_t>());
    EXPECT_TRUE(ids.count(paper["id"]) && ids.count(shared["id"])) << project;
    const auto file =
        client.Get("/api/v1/papers/" + std::to_string(paper["id"].get<std::int64_t>()) + "/file");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body.size(), pdf.size());
  }
  const std::int64_t seminar = get("/api/v1/projects/demo-seminar/library/counts")["all"];
  const json refused =
      sent("POST", "/api/v1/projects/demo-seminar/papers/import", {{"input", "10.1/x"}}, 403);
  EXPECT_FALSE(refused["error"].value("message", std::string()).empty());
  EXPECT_EQ(get("/api/v1/projects/demo-seminar/library/counts")["all"], seminar);
  sent("POST", "/api/v1/projects/demo-reading/papers/import", {{"input", " "}}, 422);
}

// The projects page's "holding N papers" is the sum of every active
// project, whatever a search leaves of the cards, and each card counts its
// library as it stands, an added paper included.
TEST_F(DemoWorld, TheProjectListCountsEachLibraryAsItStands) {
  const auto page = [&] { return get("/api/v1/projects/page"); };
  const auto cardOf = [](const json& listed, const std::string& id) {
    for (const json& project : listed["projects"])
      if (project["id"] == id) return project;
    return json();
  };
  const auto summed = [](const json& listed) {
    std::int64_t papers = 0;
    for (const json& project : listed["projects"]) papers += project.value("paper_count", std::int64_t{0});
    return papers;
  };
  const json before = page();
  EXPECT_EQ(before["active_paper_count"], summed(before));
  EXPECT_EQ(cardOf(before, "demo-thesis")["paper_count"],
            get("/api/v1/projects/demo-thesis/library/counts")["all"]);
  sent("POST", "/api/v1/projects/demo-thesis/papers/import", {{"input", "10.1145/1273445.1273458"}}, 201);
  const json after = page();
  EXPECT_EQ(cardOf(after, "demo-thesis")["paper_count"],
            cardOf(before, "demo-thesis")["paper_count"].get<std::int64_t>() + 1);
  EXPECT_EQ(after["active_paper_count"], summed(after));

  // A search narrows the cards, not the account's figures; a renamed project
  // is found by its new name.
  sent("PATCH", "/api/v1/projects/demo-thesis", {{"name", "Flow in narrow channels"}});
  const json searched = get("/api/v1/projects/page?search=narrow%20channels");
  ASSERT_EQ(searched["projects"].size(), 1u);
  EXPECT_EQ(searched["projects"][0]["id"], "demo-thesis");
  EXPECT_EQ(searched["total"], 1);
  EXPECT_EQ(searched["active_paper_count"], after["active_paper_count"]);
  EXPECT_EQ(searched["counts"], after["counts"]);
  EXPECT_TRUE(get("/api/v1/projects/page?search=Thesis%20background")["projects"].empty());
}

// A project made in the demo answers every page the scripted ones do, from
// the same stores: empty where it holds nothing yet, its maker its owner in
// People and in presence.
TEST_F(DemoWorld, AProjectMadeInTheDemoAnswersEveryPage) {
  const json made =
      sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", "Ponds and streams"}}, 201);
  const std::string base = "/api/v1/projects/" + made["id"].get<std::string>();
  const auto isEmptyList = [](const json& body) { return body.is_array() && body.empty(); };
  struct Case {
    std::string method;
    std::string tail;
    json body;
    std::function<bool(const json&)> shape;
  };
  const std::vector<Case> cases = {
      {"GET", "/overview", nullptr,
       [](const json& b) {
         return b["attention"].empty() && b["dismissed_count"] == 0 &&
                b["since_last_visit"]["events"].empty();
       }},
      {"GET", "/progress?group_by=topic", nullptr,
       [](const json& b) {
         return b["goals"].empty() && b["summary"]["percent"] == 0 && b["group_by"] == "topic";
       }},
      {"GET", "/analytics", nullptr,
       [](const json& b) {
         return b["summary"]["papers"] == 0 && b["publication_years"].empty() && b["authors"].empty();
       }},
      {"GET", "/ask/conversations?view=active&page=1&page_size=200", nullptr,
       [](const json& b) { return b["data"].empty() && b["total"] == 0; }},
      {"GET", "/ask/quote", nullptr,
       [](const json& b) {
         return b["credits"].get<std::int64_t>() > 0 && b["can_afford"] == true &&
                b["payer_name"] == "Ada Demo";
       }},
      {"GET", "/ask/scope?kind=library&include_subfolders=false", nullptr,
       [](const json& b) { return b["total"] == 0 && b["scope"]["kind"] == "library"; }},
      {"GET", "/ask/scopes", nullptr,
       [](const json& b) { return b["papers"] == 0 && b["paper_options"].empty(); }},
      {"GET", "/discover", nullptr,
       [](const json& b) {
         return b["seeds"][0]["sub"] == "Ponds and streams" && b["candidates"].empty() &&
                b["seed_key"] == "brief" && !b["sources"].empty();
       }},
      {"GET", "/members", nullptr,
       [](const json& b) {
         return b["members"].size() == 1 && b["members"][0]["name"] == "Ada Demo" &&
                b["members"][0]["is_owner"] == true && b["invitations"].empty();
       }},
      {"GET", "/invite-link", nullptr, [](const json& b) { return b.value("enabled", true) == false; }},
      {"GET", "/activity", nullptr, isEmptyList},
      {"GET", "/keywords", nullptr, isEmptyList},
      {"POST",
       "/presence",
       {{"view", "overview"}},
       [](const json& b) {
         return b["members"].size() == 1 && b["members"][0]["user_id"] == "demo-user" &&
                b["members"][0]["name"] == "Ada Demo" && b["members"][0]["view"] == "overview";
       }},
      {"POST", "/visit", json::object(), [](const json& b) { return b.is_object(); }},
      {"GET", "/notes?scope=all&limit=200", nullptr, isEmptyList},
      {"GET", "/comparisons?view=active", nullptr, isEmptyList},
      {"GET", "/papers/duplicates", nullptr,
       [](const json& b) { return b["total"] == 0 && b["pairs"].empty(); }},
      {"GET", "/note-templates", nullptr,
       [](const json& b) {
         return !b.empty() &&
                std::all_of(b.begin(), b.end(), [](const json& t) { return t["built_in"] == true; });
       }},
      {"GET", "/annotations/palette", nullptr, [](const json& b) { return b["entries"].size() == 5; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.method + " " + each.tail);
    const auto answer =
        each.method == "GET" ? client.Get(base + each.tail) : send(each.method, base + each.tail, each.body);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const json body = json::parse(answer->body, nullptr, false);
    EXPECT_TRUE(each.shape(body)) << answer->body.substr(0, 600);
  }
  // Another project made after it starts as empty, and the first's pages
  // are not the second's.
  const json other = sent("POST", "/api/v1/projects", {{"name", "Second"}, {"description", ""}}, 201);
  sent("POST", base + "/keywords", {{"keyword", "hydrology"}}, 201);
  EXPECT_TRUE(get("/api/v1/projects/" + other["id"].get<std::string>() + "/keywords").empty());
  // A scripted project is not answered by a made project's stores.
  EXPECT_EQ(client.Get("/api/v1/projects/no-such-project/overview")->status, 404);
}

// The writes of a project made in the demo work as they do in the scripted
// ones: a note, a keyword, an invitation, a question answered and charged to
// the one ledger, a comparison run and charged, a Discover add that becomes
// a paper of its library.
TEST_F(DemoWorld, AProjectMadeInTheDemoTakesItsWrites) {
  const json made =
      sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", "Ponds"}}, 201);
  const std::string id = made["id"];
  const std::string base = "/api/v1/projects/" + id;

  const json note = sent("POST", base + "/notes", {{"body_md", "# Sampling plan"}}, 201);
  ASSERT_EQ(get(base + "/notes").size(), 1u);
  EXPECT_EQ(get(base + "/notes")[0]["id"], note["id"]);
  EXPECT_EQ(get("/api/v1/notes/" + note["id"].get<std::string>())["body_md"], "# Sampling plan");

  const json keyword = sent("POST", base + "/keywords", {{"keyword", "limnology"}}, 201);
  EXPECT_EQ(get(base + "/keywords"), json::array({keyword}));

  sent("POST", base + "/invitations", {{"emails", {"grace@demo.quorvel.test"}}, {"role", "editor"}});
  const json roster = get(base + "/members");
  ASSERT_EQ(roster["invitations"].size(), 1u);
  EXPECT_EQ(roster["invitations"][0]["email"], "grace@demo.quorvel.test");
  EXPECT_FALSE(get(base + "/activity").empty()) << "the invitation is in the activity";

  // A question asked: its answer streams in and is charged once to the ledger.
  const std::int64_t before = get("/api/v1/billing/credits/summary")["balance"];
  const json thread = sent("POST", base + "/ask/conversations", {{"scope", {{"kind", "library"}}}}, 201);
  EXPECT_EQ(get(base + "/ask/conversations")["total"], 1);
  EXPECT_EQ(get("/api/v1/projects/demo-reading/ask/conversations")["total"], 0)
      << "the thread is the made project's";
  const json posted =
      sent("POST", "/api/v1/ask/conversations/" + thread["id"].get<std::string>() + "/questions",
           {{"question", "Which ponds dry out first?"}}, 201);
  const std::string answerId = posted.value("answer_id", std::string());
  ASSERT_FALSE(answerId.empty()) << posted.dump();
  ASSERT_NE(streamAnswer(client, answerId).find("event: answer"), std::string::npos);
  const json answered = get("/api/v1/ask/answers/" + answerId);
  EXPECT_EQ(answered["status"], "complete");
  EXPECT_TRUE(answered["citations"].empty()) << "none of the scripted project's papers is cited here";
  const std::int64_t price = get("/api/v1/billing/credit-catalogue")["actions"]["ask.question"];
  EXPECT_EQ(get("/api/v1/billing/credits/summary")["balance"], before - price);
  const std::string ledger = get("/api/v1/billing/credits/ledger").dump();
  EXPECT_NE(ledger.find("Which ponds dry out first?"), std::string::npos);
  EXPECT_NE(ledger.find("Field notes"), std::string::npos) << "the row names the project";

  // A comparison of two papers of its library, run and charged.
  const json first = sent("POST", base + "/papers", {{"title", "Pond drying rates"}, {"year", 2019}}, 201);
  const json second = sent("POST", base + "/papers", {{"title", "Stream temperature"}, {"year", 2021}}, 201);
  const json comparison =
      sent("POST", base + "/comparisons", {{"paper_ids", {first["id"], second["id"]}}, {"title", "Water"}});
  EXPECT_EQ(comparison["papers"][0]["title"], "Pond drying rates") << "named from the library";
  ASSERT_EQ(get(base + "/comparisons").size(), 1u);
  EXPECT_TRUE(get("/api/v1/projects/demo-thesis/comparisons").dump().find("Water") == std::string::npos);
  const std::string analyses = "/api/v1/comparisons/" + comparison["id"].get<std::string>() + "/analyses";
  const json quote = sent("POST", analyses + "/quote", {{"kind", "table"}});
  const std::int64_t held = get("/api/v1/billing/credits/summary")["balance"];
  const json run = sent("POST", analyses, {{"kind", "table"}, {"quoted_credits", quote["credits"]}});
  EXPECT_EQ(run["credits_charged"], quote["credits"]);
  EXPECT_EQ(get("/api/v1/billing/credits/summary")["balance"], held - quote["credits"].get<std::int64_t>());

  // The analytics and the Ask scope count the library as it stands.
  EXPECT_EQ(get(base + "/analytics")["summary"]["papers"], 2);
  EXPECT_EQ(get(base + "/analytics")["publication_years"].size(), 2u);
  EXPECT_EQ(get(base + "/ask/scopes")["papers"], 2);
  // A second paper of the same title is a likely duplicate.
  sent("POST", base + "/papers", {{"title", "pond drying rates"}}, 201);
  EXPECT_EQ(get(base + "/papers/duplicates")["total"], 1);

  // A goal set on its progress page stays.
  sent("POST", base + "/goals",
       {{"title", "Read the pond papers"}, {"kind", "papers_read"}, {"target_count", 3}}, 201);
  EXPECT_EQ(get(base + "/progress")["goals"].size(), 1u);
}

// A project made in the demo finds works in Discover as the scripted ones
// do, and a work added into one of its folders is a paper of that folder
// everywhere the project counts it: the folder tree, Ask's scope picker, the
// citation graph and the targets a note can link to.
TEST_F(DemoWorld, AMadeProjectsDiscoverAddsCountInItsFoldersGraphAndLinks) {
  const json made =
      sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", "Ponds"}}, 201);
  const std::string base = "/api/v1/projects/" + made["id"].get<std::string>();
  const json folder = sent("POST", base + "/folders", {{"name", "Ponds"}}, 201);
  const json sub = sent("POST", base + "/folders", {{"name", "Drying"}, {"parent_id", folder["id"]}}, 201);

  const json before = get(base + "/discover");
  EXPECT_TRUE(before["candidates"].empty()) << "nothing before a scan";
  EXPECT_EQ(before["folders"],
            json::array({{{"id", std::to_string(folder["id"].get<std::int64_t>())}, {"name", "Ponds"}},
                         {{"id", std::to_string(sub["id"].get<std::int64_t>())}, {"name", "Ponds/Drying"}}}))
      << "an add can go into the folders made";
  EXPECT_EQ(before["seeds"][2]["sub"], "Pick one of 2");
  EXPECT_EQ(before["seeds"][1]["available"], false) << "no paper to start from yet";
  sent("POST", base + "/discover/scans", {{"seed", "brief"}});
  const json found = get(base + "/discover")["candidates"];
  ASSERT_GE(found.size(), 3u) << "a scan finds the works the world knows";
  for (const json& candidate : found) {
    EXPECT_FALSE(candidate.contains("in_library")) << candidate["work_id"] << " is in no library here";
    EXPECT_FALSE(candidate.contains("links")) << "no ties into another project's papers";
    for (const json& factor : candidate.value("factors", json::array()))
      if (factor.value("label", std::string()) == "Links into your library") {
        EXPECT_EQ(factor["points"], 0) << candidate["work_id"];
      }
  }
  const std::string work = found[0]["work_id"];
  const json added = sent("POST", base + "/discover/works/" + work + "/add", {{"folder_id", sub["id"]}});
  const std::int64_t paperId = added["paper_id"];
  EXPECT_EQ(added["triage"]["folder"]["name"], "Ponds/Drying");
  EXPECT_EQ(get(base + "/library/counts")["all"], 1);
  EXPECT_EQ(get(base + "/discover")["library_count"], 1);

  // Two more papers, one filed by a bulk move into the top folder.
  const json second = sent("POST", base + "/papers", {{"title", "Pond drying rates"}, {"year", 2019}}, 201);
  const json third = sent("POST", base + "/papers", {{"title", "Stream temperature"}, {"year", 2021}}, 201);
  sent("POST", base + "/papers/bulk",
       {{"action", "move"}, {"folder_id", folder["id"]}, {"paper_ids", {second["id"]}}});

  const json tree = get(base + "/folders/tree");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["paper_count"], 2) << "its own paper and its subfolder's";
  ASSERT_EQ(tree[0]["children"].size(), 1u);
  EXPECT_EQ(tree[0]["children"][0]["paper_count"], 1);

  const json scopes = get(base + "/ask/scopes");
  EXPECT_EQ(scopes["papers"], 3);
  ASSERT_EQ(scopes["folders"].size(), 2u) << scopes.dump();
  EXPECT_EQ(scopes["folders"][0]["id"], folder["id"]);
  EXPECT_EQ(scopes["folders"][0]["papers"], 2);
  EXPECT_EQ(scopes["folders"][1]["path"], "Ponds/Drying");
  EXPECT_EQ(scopes["folders"][1]["papers"], 1);

  const json graph = get(base + "/graph");
  EXPECT_EQ(graph["status"], "ready");
  EXPECT_EQ(graph["papers"], 3);
  std::set<std::int64_t> nodes;
  for (const json& node : graph["nodes"]) nodes.insert(node["paper_id"].get<std::int64_t>());
  EXPECT_EQ(nodes, (std::set<std::int64_t>{paperId, second["id"], third["id"]}));

  sent("POST", base + "/notes", {{"body_md", "# Sampling plan\nWhich ponds first."}}, 201);
  const json targets = get(base + "/note-link-targets?q=&limit=12");
  std::set<std::string> titles;
  for (const json& target : targets)
    titles.insert(target["kind"].get<std::string>() + ":" + target["title"].get<std::string>());
  EXPECT_TRUE(titles.count("paper:Pond drying rates")) << targets.dump();
  EXPECT_TRUE(titles.count("note:Sampling plan")) << targets.dump();
  const json searched = get(base + "/note-link-targets?q=STREAM&limit=12");
  ASSERT_EQ(searched.size(), 1u) << searched.dump();
  EXPECT_EQ(searched[0]["id"], std::to_string(third["id"].get<std::int64_t>()));
  EXPECT_EQ(searched[0]["detail"], "2021");
}

// The citation graph and a note's link targets of the scripted projects
// whose script holds none are worked out from their library and notes too;
// the one with a scripted graph keeps it.
TEST_F(DemoWorld, EveryProjectsGraphAndLinkTargetsAnswerFromItsLibrary) {
  const std::string reading = "/api/v1/projects/demo-reading";
  const json empty = get(reading + "/graph");
  EXPECT_EQ(empty["status"], "too_few");
  EXPECT_TRUE(empty["nodes"].empty());
  EXPECT_TRUE(get(reading + "/note-link-targets?q=&limit=12").empty());
  json added = json::array();
  for (const char* title : {"How to Read a Paper", "Reading a proof", "Reading tables"})
    added.push_back(sent("POST", reading + "/papers", {{"title", title}}, 201)["id"]);
  EXPECT_TRUE(get(reading + "/graph")["edges"].empty()) << "nothing ties them yet";
  sent("POST", reading + "/papers/bulk",
       {{"action", "tag"}, {"tag", {{"name", "method"}}}, {"paper_ids", added}});
  const json graph = get(reading + "/graph");
  EXPECT_EQ(graph["status"], "ready");
  EXPECT_EQ(graph["nodes"].size(), 3u);
  EXPECT_EQ(graph["edges"].size(), 3u) << "one tag ties every pair";
  ASSERT_EQ(graph["clusters"].size(), 1u);
  EXPECT_EQ(graph["clusters"][0]["name"], "method");
  EXPECT_EQ(get(reading + "/note-link-targets?q=proof&limit=12").size(), 1u);
  EXPECT_EQ(get(reading + "/note-link-targets?q=reading&limit=2").size(), 2u) << "the limit is kept";
  EXPECT_EQ(get("/api/v1/projects/demo-thesis/graph")["papers"], 29) << "the scripted graph stays";
  EXPECT_EQ(client.Get("/api/v1/projects/no-such-project/graph")->status, 404);
}

// The projects home offers to pick up the project visited last: the
// scripted one until a visit, then each project visited in turn, a made
// one too.
TEST_F(DemoWorld, TheProjectVisitedLastIsTheOneToPickUp) {
  const auto resume = [&] { return get("/api/v1/projects/page")["resume"].value("id", std::string()); };
  EXPECT_EQ(resume(), "demo-reading");
  const json made = sent("POST", "/api/v1/projects", {{"name", "Field notes"}, {"description", ""}}, 201);
  const std::string id = made["id"];
  sent("POST", "/api/v1/projects/" + id + "/visit", json::object());
  EXPECT_EQ(resume(), id);
  const json listed = get("/api/v1/projects/page")["projects"];
  const auto card = std::find_if(listed.begin(), listed.end(), [&](const json& p) { return p["id"] == id; });
  ASSERT_NE(card, listed.end());
  EXPECT_TRUE((*card)["last_opened_at"].is_string()) << card->dump();
  sent("POST", "/api/v1/projects/demo-thesis/visit", json::object());
  EXPECT_EQ(resume(), "demo-thesis");
  EXPECT_EQ(get("/api/v1/projects/page")["resume"]["name"], "Thesis background");
  sent("POST", "/api/v1/projects/" + id + "/visit", json::object());
  EXPECT_EQ(resume(), id);
  // Archived, it is no longer on the active tab to pick up.
  sent("PATCH", "/api/v1/projects/" + id, {{"is_archived", true}});
  EXPECT_EQ(resume(), "demo-thesis");
}

// The demo over a state folder of its own, as `make run` starts it: each
// service started in a test keeps its world there, the next one reads it.
class DemoWorldKept : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir() + "/demo-state-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir + ".unreadable");
    ASSERT_EQ(::setenv("QUORVEL_DEMO_STATE_DIR", dir.c_str(), 1), 0);
  }
  void TearDown() override {
    ::unsetenv("QUORVEL_DEMO_STATE_DIR");
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir + ".unreadable");
  }

  // One run of the demo service.
  struct Run {
    explicit Run(const json& script) { loadScript(service, script); }
    json answered(const httplib::Result& answer, const std::string& path, int status) {
      EXPECT_TRUE(answer) << path;
      if (!answer) return nullptr;
      EXPECT_EQ(answer->status, status) << path << ": " << answer->body;
      return json::parse(answer->body, nullptr, false);
    }
    json get(const std::string& path) { return answered(client.Get(path), path, 200); }
    json post(const std::string& path, const json& body, int status) {
      return answered(client.Post(path, body.dump(), "application/json"), path, status);
    }
    FixtureService service;
    httplib::Client client{"127.0.0.1", service.port()};
  };

  // The thesis project's event stream, which tells its brief's scan, and
  // that brief's Discover.
  inline static const std::string thesisEvents = "/api/v1/projects/demo-thesis/events";
  inline static const std::string thesisBrief = "/api/v1/projects/demo-thesis/discover?seed=brief";

  // The demo with the thesis stream's events `gapMs` apart.
  json withThesisEventsApart(int gapMs) const {
    json apart = script;
    for (json& route : apart["routes"])
      if (route["method"] == "GET" && route["path"] == thesisEvents) route["chunk_gap_ms"] = gapMs;
    return apart;
  }
  // What one connection to the thesis stream is told: up to `until`, or
  // all it sends before it is quiet for 0.7 s.
  static std::string toldOnThesisStream(Run& run, const std::string& until) {
    httplib::Client client("127.0.0.1", run.service.port());
    client.set_read_timeout(0, 700000);
    std::string text;
    client.Get(thesisEvents, [&](const char* data, std::size_t length) {
      text.append(data, length);
      return text.find(until) == std::string::npos;
    });
    return text;
  }

  std::string dir;
  const json script = readScript(QUORVEL_DEMO_SCRIPT);
};

// Given a state folder, the demo keeps what the project settings store was
// written across a restart: a project made in it comes back listed, with
// its keywords, every page answering and its visit, and the next one made
// takes a new id.
TEST_F(DemoWorldKept, ProjectsMadeInTheDemoOutliveARestart) {
  std::string id;
  {
    FixtureService service;
    loadScript(service, script);
    httplib::Client client("127.0.0.1", service.port());
    const auto made = client.Post("/api/v1/projects", R"({"name":"Field notes","description":"Ponds"})",
                                  "application/json");
    ASSERT_TRUE(made && made->status == 201);
    id = json::parse(made->body)["id"];
    ASSERT_EQ(
        client.Post("/api/v1/projects/" + id + "/keywords", R"({"keyword":"limnology"})", "application/json")
            ->status,
        201);
    ASSERT_EQ(client.Post("/api/v1/projects/" + id + "/visit", "{}", "application/json")->status, 200);
  }
  FixtureService service;
  loadScript(service, script);
  httplib::Client client("127.0.0.1", service.port());
  const json page = json::parse(client.Get("/api/v1/projects/page")->body);
  EXPECT_TRUE(std::any_of(page["projects"].begin(), page["projects"].end(), [&](const json& project) {
    return project["id"] == id;
  })) << page.dump().substr(0, 400);
  EXPECT_EQ(page["resume"]["id"], id) << "the project visited last is still the one to pick up";
  const std::string base = "/api/v1/projects/" + id;
  EXPECT_EQ(json::parse(client.Get(base)->body)["name"], "Field notes");
  EXPECT_EQ(json::parse(client.Get(base + "/keywords")->body)[0]["keyword"], "limnology");
  for (const std::string tail :
       {"/overview", "/members", "/library/counts", "/ask/conversations", "/discover"}) {
    const auto answer = client.Get(base + tail);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << tail << ": " << answer->body;
  }
  const auto next =
      client.Post("/api/v1/projects", R"({"name":"Second","description":""})", "application/json");
  ASSERT_TRUE(next && next->status == 201);
  EXPECT_NE(json::parse(next->body)["id"], id);
}

// What a user makes in a made project comes back after a restart as the
// client reads it: the folder tree, the library list and counts, each paper
// with its file, the notes; a paper added to a scripted project too. What is
// made after takes ids the kept things do not hold.
TEST_F(DemoWorldKept, AMadeProjectsFoldersPapersAndNotesOutliveARestart) {
  const std::string pdf = readKeptBytes(
      (std::filesystem::path(QUORVEL_DEMO_SCRIPT).parent_path() / "demo_files/field-notes.pdf").string());
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  std::string base;
  std::int64_t ponds = 0, algae = 0, byDoi = 0, uploaded = 0, scripted = 0;
  {
    Run run(script);
    const json made = run.post("/api/v1/projects", {{"name", "Field notes"}, {"description", "Ponds"}}, 201);
    base = "/api/v1/projects/" + made["id"].get<std::string>();
    ponds = run.post(base + "/folders", {{"name", "Ponds"}}, 201)["id"];
    algae = run.post(base + "/folders", {{"name", "Algae"}, {"parent_id", ponds}}, 201)["id"];
    byDoi =
        run.post(base + "/papers/import", {{"input", "10.1000/pond.7"}, {"folder_ids", {algae}}}, 201)["id"];
    const httplib::MultipartFormDataItems form = {{"folder_ids", std::to_string(ponds), "", ""},
                                                  {"file", pdf, "paper.pdf", "application/pdf"}};
    const std::string upload = base + "/papers/upload";
    uploaded = run.answered(run.client.Post(upload, form), upload, 201)["id"];
    run.post(base + "/papers/bulk", {{"paper_ids", {byDoi}}, {"action", "tag"}, {"tag", {{"name", "algae"}}}},
             200);
    run.post("/api/v1/projects/demo-thesis/papers/bulk", {{"paper_ids", {2001}}, {"action", "mark_read"}},
             200);
    run.post(base + "/smart-folders", {{"name", "Unread"}, {"filter", {{"read_state", "unread"}}}}, 201);
    run.post(base + "/notes", {{"title", "Sampling plan"}, {"body_md", "Dip at dawn."}}, 201);
    scripted =
        run.post("/api/v1/projects/demo-thesis/papers/import", {{"input", "10.1000/thesis.9"}}, 201)["id"];
  }
  Run run(script);
  const json tree = run.get(base + "/folders/tree");
  ASSERT_EQ(tree.size(), 1u) << tree.dump();
  EXPECT_EQ(tree[0]["name"], "Ponds");
  EXPECT_EQ(tree[0]["paper_count"], 2) << "its own paper and its subfolder's";
  ASSERT_EQ(tree[0]["children"].size(), 1u) << tree.dump();
  EXPECT_EQ(tree[0]["children"][0]["id"], algae);
  EXPECT_EQ(tree[0]["children"][0]["paper_count"], 1);

  const json listed = run.get("/api/v1/papers?project_id=" + base.substr(base.rfind('/') + 1));
  std::set<std::int64_t> ids;
  for (const json& paper : listed["papers"]) ids.insert(paper["id"].get<std::int64_t>());
  EXPECT_EQ(ids, (std::set<std::int64_t>{byDoi, uploaded})) << listed.dump().substr(0, 600);
  const json inAlgae = run.get("/api/v1/papers?project_id=" + base.substr(base.rfind('/') + 1) +
                               "&folder_id=" + std::to_string(algae));
  ASSERT_EQ(inAlgae["papers"].size(), 1u) << inAlgae.dump().substr(0, 600);
  EXPECT_EQ(inAlgae["papers"][0]["id"], byDoi);
  const json counts = run.get(base + "/library/counts");
  EXPECT_EQ(counts["all"], 2);
  ASSERT_EQ(counts["tags"].size(), 1u) << counts.dump();
  EXPECT_EQ(counts["tags"][0]["name"], "algae");
  const json doi = run.get("/api/v1/papers/" + std::to_string(byDoi));
  EXPECT_EQ(doi["title"], "10.1000/pond.7");
  EXPECT_EQ(doi["tags"].size(), 1u) << doi.dump();
  EXPECT_EQ(run.get("/api/v1/papers/2001")["read_state"], "read") << "a scripted paper as it was changed";
  const json smart = run.get(base + "/smart-folders");
  ASSERT_EQ(smart.size(), 1u) << smart.dump();
  EXPECT_EQ(smart[0]["name"], "Unread");
  const auto file = run.client.Get("/api/v1/papers/" + std::to_string(uploaded) + "/file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_TRUE(file->body == pdf) << "the uploaded file comes back whole";
  const json notes = run.get(base + "/notes");
  EXPECT_NE(notes.dump().find("Sampling plan"), std::string::npos) << notes.dump().substr(0, 400);
  EXPECT_EQ(run.get("/api/v1/papers/" + std::to_string(scripted))["project_id"], "demo-thesis");

  // Made after the restart: new ids, and the kept things still in place.
  const std::int64_t reeds = run.post(base + "/folders", {{"name", "Reeds"}}, 201)["id"];
  EXPECT_GT(reeds, algae);
  const std::int64_t next = run.post(base + "/papers/import", {{"input", "10.1000/pond.8"}}, 201)["id"];
  EXPECT_GT(next, std::max({byDoi, uploaded, scripted}));
  EXPECT_EQ(run.get(base + "/library/counts")["all"], 3);
  EXPECT_EQ(run.get(base + "/folders/tree").size(), 2u);
}

// A state file that cannot be read does not keep the demo from starting:
// the service says so in its log and starts from its script, the folder
// as it was moved aside; a file of the wrong shape leaves its own store as
// scripted.
TEST_F(DemoWorldKept, AStateFileThatCannotBeReadStartsTheDemoFresh) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    // The made project's papers when it is still there (only its store's file was refused).
    std::optional<int> papers;
    bool movedAside;
  };
  const Case cases[] = {
      {"not JSON", "project-settings.json", "{\"project-1\": {\"rec", std::nullopt, true},
      {"papers cut short", "papers.json", "{\"next_id\": 4", std::nullopt, true},
      {"papers of the wrong shape", "papers.json", R"({"next_id": "many", "papers": 3})", 0, false},
      {"marks cut short", "annotations.json", R"({"next_mark": 3, "papers": [{"paper_id": 20)", std::nullopt,
       true},
      {"credits of the wrong shape", "credits.json", R"({"charges": {"when": 3}})", 1, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(dir + ".unreadable");
    std::string id;
    {
      Run run(script);
      id = run.post("/api/v1/projects", {{"name", "Field notes"}, {"description", ""}}, 201)["id"];
      run.post("/api/v1/projects/" + id + "/papers/import", {{"input", "10.1000/pond.7"}}, 201);
    }
    { std::ofstream(dir + "/" + each.file, std::ios::trunc) << each.text; }
    std::ostringstream log;
    std::streambuf* const was = std::cerr.rdbuf(log.rdbuf());
    std::optional<Run> run;
    EXPECT_NO_THROW(run.emplace(script));
    std::cerr.rdbuf(was);
    ASSERT_TRUE(run);
    EXPECT_NE(log.str().find(each.file), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("cannot be read"), std::string::npos) << log.str();
    const json page = run->get("/api/v1/projects/page");
    const bool listed = std::any_of(page["projects"].begin(), page["projects"].end(),
                                    [&](const json& project) { return project["id"] == id; });
    EXPECT_EQ(listed, each.papers.has_value());
    EXPECT_EQ(std::filesystem::exists(dir + ".unreadable/" + each.file), each.movedAside);
    if (each.papers) {
      EXPECT_EQ(run->get("/api/v1/projects/" + id + "/library/counts")["all"], *each.papers);
    }
    // The fresh world is kept from here on.
    run->post("/api/v1/projects", {{"name", "Again"}, {"description", ""}}, 201);
    EXPECT_TRUE(readKeptFile(dir + "/project-settings.json").is_object());
  }
}

// The marks made, replied to, resolved and deleted on any paper come back
// after a restart as the reader lists them, with the paper's counts; the
// service's own rules hold across it: a kept mark still refuses its delete,
// and the busy first reply and another device's edit, met before the
// restart, are not met again.
TEST_F(DemoWorldKept, MarksTheirRepliesAndDeletesOutliveARestart) {
  const auto idsOf = [](const json& listing) {
    std::set<std::string> ids;
    for (const json& mark : listing["annotations"]) ids.insert(mark["id"].get<std::string>());
    return ids;
  };
  std::string onChem, onThesis, reply;
  {
    Run run(script);
    onChem = run.post("/api/v1/papers/2018/annotations",
                      {{"client_id", "tablet-1"}, {"kind", "highlight"}, {"page", 1}, {"quote", "chemcono"}},
                      201)["id"];
    const json synced = run.post(
        "/api/v1/papers/2001/annotations/sync",
        {{"ops",
          {{{"op", "create"}, {"client_id", "tablet-2"}, {"data", {{"kind", "underline"}, {"page", 2}}}},
           {{"op", "delete"}, {"annotation_id", "demo-mark-3"}, {"base_version", 1}}}}},
        200);
    ASSERT_EQ(synced["results"].size(), 2u) << synced.dump();
    EXPECT_EQ(synced["results"][1]["status"], "applied") << synced.dump();
    onThesis = synced["results"][0]["annotation"]["id"];
    run.post("/api/v1/annotations/demo-mark-1/replies", {{"body", "Checked."}}, 503);
    reply = run.post("/api/v1/annotations/demo-mark-1/replies", {{"body", "Checked."}}, 201)["id"];
    const std::string edit = "/api/v1/annotation-replies/" + reply;
    run.answered(run.client.Patch(edit, json{{"body", "Checked twice."}}.dump(), "application/json"), edit,
                 200);
    run.post("/api/v1/annotations/demo-mark-1/resolve", {{"resolved", true}}, 200);
    const std::string first = "/api/v1/annotations/demo-mark-1";
    run.answered(
        run.client.Patch(first, json{{"color", "green"}, {"base_version", 1}}.dump(), "application/json"),
        first, 409);
    run.answered(run.client.Delete("/api/v1/annotations/demo-mark-4"), "demo-mark-4", 403);
  }
  Run run(script);
  const json chem = run.get("/api/v1/papers/2018/annotations");
  ASSERT_EQ(idsOf(chem), std::set<std::string>{onChem}) << chem.dump();
  EXPECT_EQ(chem["annotations"][0]["quote"], "chemcono");
  EXPECT_EQ(run.get("/api/v1/papers/2018")["highlight_count"], 1);
  const json thesis = run.get("/api/v1/papers/2001/annotations");
  EXPECT_EQ(idsOf(thesis), (std::set<std::string>{"demo-mark-1", "demo-mark-2", "demo-mark-4", onThesis}))
      << thesis.dump().substr(0, 600);
  EXPECT_EQ(thesis["removed"], json::array({"demo-mark-3"}));
  for (const json& mark : thesis["annotations"]) {
    if (mark["id"] != "demo-mark-1") continue;
    ASSERT_EQ(mark["replies"].size(), 1u) << mark.dump();
    EXPECT_EQ(mark["replies"][0]["id"], reply);
    EXPECT_EQ(mark["replies"][0]["body"], "Checked twice.");
    EXPECT_TRUE(mark.contains("resolved_at")) << mark.dump();
    EXPECT_EQ(mark["version"], 2) << "the other device's edit, once";
  }
  EXPECT_EQ(idsOf(run.get("/api/v1/papers/2101/annotations")),
            (std::set<std::string>{"demo-seminar-mark-1", "demo-seminar-mark-2"}));

  // After the restart: the busy reply and the other device's edit are not
  // met again, the kept mark still refuses, and what is made takes new ids.
  EXPECT_NE(run.post("/api/v1/annotations/demo-mark-2/replies", {{"body", "Agreed."}}, 201)["id"], reply);
  const std::string first = "/api/v1/annotations/demo-mark-1";
  EXPECT_EQ(run.answered(run.client.Patch(first, json{{"color", "green"}, {"base_version", 2}}.dump(),
                                          "application/json"),
                         first, 200)["version"],
            3);
  run.answered(run.client.Delete("/api/v1/annotations/demo-mark-4"), "demo-mark-4", 403);
  const json next =
      run.post("/api/v1/papers/2018/annotations", {{"client_id", "tablet-3"}, {"kind", "highlight"}}, 201);
  EXPECT_NE(next["id"], onChem);
  EXPECT_NE(next["id"], onThesis);
}

// A marks file of the wrong shape leaves the marks as scripted, as the log
// says, and is written whole again at the next write.
TEST_F(DemoWorldKept, AMarksFileOfTheWrongShapeStartsTheMarksFromTheScript) {
  {
    Run run(script);
    run.post("/api/v1/papers/2018/annotations", {{"client_id", "tablet-1"}, {"kind", "highlight"}}, 201);
  }
  {
    std::ofstream(dir + "/annotations.json", std::ios::trunc) << R"({"next_mark": 2, "papers": {"2018": 1}})";
  }
  std::ostringstream log;
  std::streambuf* const was = std::cerr.rdbuf(log.rdbuf());
  std::optional<Run> run;
  EXPECT_NO_THROW(run.emplace(script));
  std::cerr.rdbuf(was);
  ASSERT_TRUE(run);
  EXPECT_NE(log.str().find("annotations.json cannot be read"), std::string::npos) << log.str();
  EXPECT_EQ(run->get("/api/v1/papers/2018/annotations")["annotations"].size(), 0u);
  EXPECT_EQ(run->get("/api/v1/papers/2001/annotations")["annotations"].size(), 4u);
  run->post("/api/v1/papers/2018/annotations", {{"client_id", "tablet-2"}, {"kind", "highlight"}}, 201);
  const json written = readKeptFile(dir + "/annotations.json");
  std::map<std::int64_t, std::size_t> kept;
  for (const json& paper : written["papers"])
    kept[paper["paper_id"].get<std::int64_t>()] = paper["marks"].size();
  EXPECT_EQ(kept[2018], 1u) << "only the mark made since";
  EXPECT_EQ(kept[2001], 4u);
}

// Without a state folder every service starts from the script and writes
// nothing: a mark made and one deleted are as scripted the next time.
TEST_F(DemoWorldKept, WithoutAStateFolderTheMarksStartFromTheScript) {
  ::unsetenv("QUORVEL_DEMO_STATE_DIR");
  for (int restart = 0; restart < 2; ++restart) {
    SCOPED_TRACE(restart);
    Run run(script);
    EXPECT_EQ(run.get("/api/v1/papers/2018/annotations")["annotations"].size(), 0u);
    EXPECT_EQ(run.get("/api/v1/papers/2001/annotations")["annotations"].size(), 4u);
    run.post("/api/v1/papers/2018/annotations", {{"client_id", "tablet-1"}, {"kind", "highlight"}}, 201);
    run.answered(run.client.Delete("/api/v1/annotations/demo-mark-3"), "demo-mark-3", 204);
    run.post("/api/v1/annotations/demo-mark-1/replies", {{"body", "Checked."}}, 503);
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// A question asked comes back after a restart with its thread and finished
// answer, in a scripted project and in one made in the demo; a scripted
// thread keeps its new title and a deleted one stays deleted.
TEST_F(DemoWorldKept, AskThreadsAndTheirAnswersOutliveARestart) {
  json quick = script;
  quick["ask_store"]["reply"]["chunk_gap_ms"] = 1;
  const auto titles = [](const json& listed) {
    std::map<std::string, std::string> out;
    for (const json& thread : listed["data"]) out[thread["id"]] = thread["title"];
    return out;
  };
  std::string made, asked, answerId, elsewhere;
  {
    Run run(quick);
    made = run.post("/api/v1/projects", {{"name", "Field notes"}, {"description", ""}}, 201)["id"];
    asked = run.post("/api/v1/projects/demo-thesis/ask/conversations", {{"scope", {{"kind", "library"}}}},
                     201)["id"];
    answerId = run.post("/api/v1/ask/conversations/" + asked + "/questions",
                        {{"question", "Which packages typeset units?"}}, 201)["answer_id"];
    ASSERT_NE(streamAnswer(run.client, answerId).find("event: answer"), std::string::npos);
    elsewhere = run.post("/api/v1/projects/" + made + "/ask/conversations", json::object(), 201)["id"];
    run.post("/api/v1/ask/conversations/" + elsewhere + "/questions", {{"question", "Which ponds dry out?"}},
             201);
    const std::string renamed = "/api/v1/ask/conversations/demo-ask-1";
    run.answered(run.client.Patch(renamed, json{{"title", "Vectors"}}.dump(), "application/json"), renamed,
                 200);
    run.answered(run.client.Delete("/api/v1/ask/conversations/demo-ask-2"), "demo-ask-2", 204);
  }
  Run run(quick);
  const auto listed = titles(run.get("/api/v1/projects/demo-thesis/ask/conversations"));
  EXPECT_EQ(listed.count(asked), 1u) << run.get("/api/v1/projects/demo-thesis/ask/conversations").dump();
  EXPECT_EQ(listed.count("demo-ask-2"), 0u);
  EXPECT_EQ(listed.count("demo-ask-3"), 1u) << "the scripted threads stay";
  EXPECT_EQ(
      titles(run.get("/api/v1/projects/demo-thesis/ask/conversations?view=deleted")).count("demo-ask-2"), 1u);
  EXPECT_EQ(run.get("/api/v1/ask/conversations/demo-ask-1")["title"], "Vectors");
  const json thread = run.get("/api/v1/ask/conversations/" + asked);
  EXPECT_EQ(thread["title"], "Which packages typeset units?");
  ASSERT_EQ(thread["questions"].size(), 1u) << thread.dump().substr(0, 400);
  const json answered = run.get("/api/v1/ask/answers/" + answerId);
  EXPECT_EQ(answered["status"], "complete");
  EXPECT_FALSE(answered["text"].get<std::string>().empty());
  EXPECT_EQ(titles(run.get("/api/v1/projects/" + made + "/ask/conversations")),
            (std::map<std::string, std::string>{{elsewhere, "Which ponds dry out?"}}));
  const std::string next =
      run.post("/api/v1/projects/demo-thesis/ask/conversations", json::object(), 201)["id"];
  EXPECT_NE(next, asked);
  EXPECT_NE(next, elsewhere);
}

// What is sent to a Discover comes back after a restart: triage, an add
// with the paper it made (added again, it is the same paper), the undo of a
// reference-only add, the digest and a scan started before it.
TEST_F(DemoWorldKept, DiscoverTriageAndAddsOutliveARestart) {
  const std::string discover = "/api/v1/projects/demo-thesis/discover";
  const auto triageOf = [](const json& view) {
    std::map<std::string, json> out;
    for (const json& candidate : view["candidates"])
      if (candidate.contains("triage")) out[candidate["work_id"]] = candidate["triage"];
    return out;
  };
  std::int64_t added = 0, reference = 0;
  std::string made;
  {
    Run run(script);
    made = "/api/v1/projects/" +
           run.post("/api/v1/projects", {{"name", "Field notes"}, {"description", "Ponds"}}, 201)["id"]
               .get<std::string>() +
           "/discover";
    run.answered(
        run.client.Put(made + "/digest", json{{"seed", "brief"}, {"on", true}}.dump(), "application/json"),
        "digest", 200);
    const std::string works = discover + "/works/";
    run.answered(run.client.Put(works + "W1984TEXBOOK/triage", json{{"state", "shortlisted"}}.dump(),
                                "application/json"),
                 "triage", 200);
    run.answered(
        run.client.Put(works + "W1979STRUNK/triage", json{{"state", "dismissed"}}.dump(), "application/json"),
        "triage", 200);
    added = run.post(works + "W1986LAMPORT/add", json::object(), 200)["paper_id"];
    reference = run.post(works + "W2009CLRS/add", {{"reference_only", true}}, 200)["paper_id"];
    run.answered(run.client.Put(discover + "/digest", json{{"seed", "brief"}, {"on", true}}.dump(),
                                "application/json"),
                 "digest", 200);
    run.post(discover + "/scans", {{"seed", "words"}, {"q", "units"}, {"sources", {"openalex"}}}, 200);
  }
  Run run(script);
  const json view = run.get(discover);
  const auto triage = triageOf(view);
  ASSERT_EQ(triage.count("W1984TEXBOOK"), 1u) << view.dump().substr(0, 600);
  EXPECT_EQ(triage.at("W1984TEXBOOK")["state"], "shortlisted");
  ASSERT_EQ(triage.count("W1979STRUNK"), 1u);
  EXPECT_EQ(triage.at("W1979STRUNK")["state"], "dismissed");
  ASSERT_EQ(triage.count("W1986LAMPORT"), 1u);
  EXPECT_EQ(triage.at("W1986LAMPORT")["paper_id"], added);
  EXPECT_EQ(triage.at("W2009CLRS")["state"], "reference_only");
  EXPECT_EQ(view["digest"], true);
  EXPECT_EQ(run.get(made)["digest"], true) << "a made project's Discover too";
  EXPECT_EQ(run.get("/api/v1/papers/" + std::to_string(added))["external_id"], "W1986LAMPORT");
  const json again = run.post(discover + "/works/W1986LAMPORT/add", json::object(), 200);
  EXPECT_EQ(again["paper_id"], added);
  EXPECT_EQ(again["duplicate_reason"], "already_in_library");
  const json scanned = run.get(discover + "?seed=words&q=units");
  EXPECT_TRUE(scanned.contains("scan")) << "the scan started before the restart";
  EXPECT_EQ(scanned["scan"]["sources"], json::array({"openalex"}));
  // The reference-only add is undone after the restart as before it.
  const std::string undo = "/api/v1/papers/" + std::to_string(reference);
  run.answered(run.client.Delete(undo), undo, 204);
  const json fresh = run.post(discover + "/works/W2009CLRS/add", json::object(), 200);
  EXPECT_FALSE(fresh.contains("duplicate_reason")) << fresh.dump();
  EXPECT_GT(fresh["paper_id"].get<std::int64_t>(), std::max(added, reference));
}

// The credits spent in the demo stay spent after a restart: the balance,
// the ledger's rows and the usage export are as they were left, and what is
// spent after goes on from there, kept again.
TEST_F(DemoWorldKept, CreditsSpentOutliveARestart) {
  json quick = script;
  quick["ask_store"]["reply"]["chunk_gap_ms"] = 1;
  const auto ask = [](Run& run, const std::string& question) {
    const std::string thread = run.post("/api/v1/projects/demo-thesis/ask/conversations",
                                        {{"scope", {{"kind", "library"}}}}, 201)["id"];
    const std::string answerId = run.post("/api/v1/ask/conversations/" + thread + "/questions",
                                          {{"question", question}}, 201)["answer_id"];
    streamAnswer(run.client, answerId);
  };
  const auto available = [](Run& run) {
    return run.get("/api/v1/billing/credits")["available"].get<std::int64_t>();
  };
  std::int64_t scripted = 0, spent = 0;
  {
    Run run(quick);
    scripted = available(run);
    ask(run, "Which packages typeset units?");
    spent = available(run);
    ASSERT_LT(spent, scripted) << "a question is charged";
  }
  {
    Run run(quick);
    EXPECT_EQ(available(run), spent);
    EXPECT_EQ(run.get("/api/v1/billing/credits/summary")["balance"], spent);
    const json ledger = run.get("/api/v1/billing/credits/ledger?limit=3");
    ASSERT_FALSE(ledger["entries"].empty()) << ledger.dump();
    const json& newest = ledger["entries"][0];
    EXPECT_EQ(newest["task"], "Question");
    EXPECT_EQ(newest["target"], "Which packages typeset units?");
    EXPECT_EQ(newest["amount"], spent - scripted);
    EXPECT_EQ(newest["balance_after"], spent);
    EXPECT_EQ(newest["project_name"], "Thesis background");
    const auto usage = run.client.Get("/api/v1/billing/credits/usage.csv");
    ASSERT_TRUE(usage);
    EXPECT_NE(usage->body.find("Which packages typeset units?"), std::string::npos);
    ask(run, "Which packages draw trees?");
  }
  Run run(quick);
  EXPECT_EQ(available(run), spent - (scripted - spent)) << "both questions, each charged once";
  const json ledger = run.get("/api/v1/billing/credits/ledger?limit=2");
  ASSERT_EQ(ledger["entries"].size(), 2u) << ledger.dump();
  EXPECT_EQ(ledger["entries"][0]["target"], "Which packages draw trees?");
  EXPECT_EQ(ledger["entries"][1]["target"], "Which packages typeset units?");
  EXPECT_GT(ledger["entries"][0]["when"].get<std::string>(), ledger["entries"][1]["when"].get<std::string>());
}

// The thesis brief's scan, which the project's stream tells, once told to
// its end is done: opened again, the project is not told it a second time,
// and after a restart it is done before the stream connects, with what it
// found and the time it finished, and is not told again either.
TEST_F(DemoWorldKept, TheBriefsScanToldToItsEndStaysDoneAfterARestart) {
  const std::string& brief = thesisBrief;
  const json quick = withThesisEventsApart(5);
  const auto told = [](Run& run) { return toldOnThesisStream(run, R"("status": "done")"); };
  const auto found = [](const json& view) {
    return std::any_of(view["candidates"].begin(), view["candidates"].end(),
                       [](const json& candidate) { return candidate["work_id"] == "W2016SEDGEWICK"; });
  };
  std::string finished;
  {
    Run run(quick);
    EXPECT_EQ(run.get(brief)["scan"]["status"], "running");
    const std::string first = told(run);
    ASSERT_NE(first.find(R"("status": "done")"), std::string::npos) << first;
    const json done = run.get(brief);
    EXPECT_EQ(done["scan"]["status"], "done") << done["scan"].dump();
    EXPECT_TRUE(found(done)) << "what the scan found is listed";
    finished = done["scan"].value("finished_at", std::string());
    ASSERT_FALSE(finished.empty()) << done["scan"].dump();
    const std::string again = told(run);
    EXPECT_NE(again.find("event: connected"), std::string::npos) << again;
    EXPECT_EQ(again.find("event: discover"), std::string::npos)
        << "opened again, it is not told twice: " << again;
    EXPECT_EQ(run.get(brief)["scan"]["status"], "done");
  }
  Run run(quick);
  const json view = run.get(brief);
  EXPECT_EQ(view["scan"]["status"], "done") << view["scan"].dump();
  EXPECT_EQ(view["scan"]["progress"], 100);
  EXPECT_TRUE(found(view));
  const auto seconds = [](const std::string& at) {
    std::tm parts{};
    std::sscanf(at.c_str(), "%d-%d-%dT%d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                &parts.tm_hour, &parts.tm_min, &parts.tm_sec);
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return static_cast<std::int64_t>(timegm(&parts));
  };
  EXPECT_LE(std::abs(seconds(view["scan"].value("finished_at", std::string())) - seconds(finished)), 1)
      << "it finished when it did, not at the restart: " << view["scan"].dump() << " against " << finished;
  const std::string after = told(run);
  EXPECT_NE(after.find("event: connected"), std::string::npos) << after;
  EXPECT_EQ(after.find("event: discover"), std::string::npos) << after;
  EXPECT_EQ(run.get(brief)["scan"]["status"], "done");
}

// A restart before the stream has told the scan to its end starts it over:
// the next connection is told it from the start.
TEST_F(DemoWorldKept, TheBriefsScanCutShortByARestartIsToldAgain) {
  // Told over 2.4 s, far longer than a restart takes.
  const json slow = withThesisEventsApart(300);
  {
    Run run(slow);
    ASSERT_NE(toldOnThesisStream(run, "event: connected").find("event: connected"), std::string::npos);
  }
  Run run(slow);
  const json view = run.get(thesisBrief);
  EXPECT_EQ(view["scan"]["status"], "running") << view["scan"].dump();
  EXPECT_EQ(view["scan"]["progress"], 10) << "as scripted, until the stream connects";
  EXPECT_NE(toldOnThesisStream(run, "event: discover").find(R"("progress": 20)"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
