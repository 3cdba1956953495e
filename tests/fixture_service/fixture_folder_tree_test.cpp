/*
 * Sends folder requests to a FixtureFolderTree and checks the replies together with the tree and
 * counts it answers afterwards. Most of the tests call answer() directly through a small fixture
 * that starts from one scripted tree; the last one loads the same tree from a script and reaches
 * it over HTTP. Trees and counts are boiled down to short strings, so one comparison covers
 * nesting, order and totals. In the long write test each step builds on the folder versions and
 * ids left by the step before it, so its steps can't be reordered.
 */
#include "fixture_folder_tree.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "fixture_script.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

const char* const kBase = "/api/v1/projects/p1";

// Alpha holds Child, which holds Grandchild; Beta stands beside Alpha.
json startTree() {
  // Alpha and Beta start at versions 2 and 5, so a stale "base_version" can be told from the
  // current one. Grandchild is scripted without "children", yet shape() reads that field on each
  // folder, so the tree has to add an empty list in its answer.
  return json::parse(R"([
    {"id": 1, "project_id": "p1", "name": "Alpha", "version": 2, "children": [
      {"id": 3, "project_id": "p1", "name": "Child", "parent_id": 1, "version": 1, "children": [
        {"id": 4, "project_id": "p1", "name": "Grandchild", "parent_id": 3, "version": 1}]}]},
    {"id": 2, "project_id": "p1", "name": "Beta", "version": 5, "children": []}])");
}

// The totals agree with the direct counts summed down the tree: Child has 3 + 4 = 7 and Alpha 2 +
// 7 = 9. Keep them so when changing a number, because the refusal cases expect these same figures
// back from the tree.
json startCounts() {
  return json::parse(R"({"all": 12, "favourites": 1, "folders": {
    "1": {"direct": 2, "total": 9}, "2": {"direct": 1, "total": 1},
    "3": {"direct": 3, "total": 7}, "4": {"direct": 4, "total": 4}}})");
}

// The tree as names, children in brackets: "Alpha[Child[Grandchild]] Beta".
std::string shape(const json& folders) {
  // Siblings stay in the order of the answer, so a comparison also checks how they are sorted. A
  // folder without a "children" field makes at() throw and fails the test.
  std::string out;
  for (const auto& folder : folders) {
    if (!out.empty()) out += ' ';
    out += folder.at("name").get<std::string>();
    if (!folder.at("children").empty()) out += '[' + shape(folder.at("children")) + ']';
  }
  return out;
}

// Each folder's "direct/total" papers, by id: "1=2/9 2=1/1".
std::string totals(const json& counts) {
  // The ids are object keys and come out in text order, not by number, which is why folder 10
  // stands before folder 2 in the expected strings.
  std::string out;
  for (const auto& [id, counted] : counts.at("folders").items()) {
    if (!out.empty()) out += ' ';
    out += id + '=' + std::to_string(counted.at("direct").get<int>()) + '/' +
           std::to_string(counted.at("total").get<int>());
  }
  return out;
}

RecordedRequest request(std::string method, const std::string& path, std::string body = {},
                        std::multimap<std::string, std::string> params = {}) {
  RecordedRequest out;
  out.method = std::move(method);
  // Query parameters go in `params`, as they do in a request already parsed; a "?" written into
  // the path would become part of it.
  out.path = kBase + path;
  out.body = std::move(body);
  out.params = std::move(params);
  return out;
}

class FixtureFolderTreeTest : public ::testing::Test {
 protected:
  FixtureReply send(RecordedRequest sent) { return tree.answer(kBase, sent); }
  json read(const std::string& path) {
    const FixtureReply reply = send(request("GET", path));
    // EXPECT rather than ASSERT, since ASSERT returns from the function without a value and can't
    // be used in one that gives a result.
    EXPECT_EQ(reply.status, 200) << path;
    return json::parse(reply.body);
  }

  // GoogleTest builds a new fixture object for each test, so no test sees another's writes. The
  // first folder made gets id 10, clear of the scripted 1 to 4.
  FixtureFolderTree tree{startTree(), startCounts(), 10};
};

TEST_F(FixtureFolderTreeTest, WritesChangeWhatTheTreeAndItsCountsAnswerNext) {
  ASSERT_EQ(shape(read("/folders/tree")), "Alpha[Child[Grandchild]] Beta");

  FixtureReply made = send(request("POST", "/folders", R"({"name": "  Gamma ", "parent_id": 2})"));
  ASSERT_EQ(made.status, 201) << made.body;
  const json gamma = json::parse(made.body);
  EXPECT_EQ(gamma.at("id"), 10);
  EXPECT_EQ(gamma.at("name"), "Gamma");
  EXPECT_EQ(gamma.at("parent_id"), 2);
  EXPECT_EQ(gamma.at("project_id"), "p1");

  // The rename takes Child from version 1 to 2, and the move below must send that 2 to be
  // accepted.
  FixtureReply renamed = send(request("PATCH", "/folders/3", R"({"name": "Kid", "base_version": 1})"));
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(json::parse(renamed.body).at("version"), 2);

  // Kid goes under Beta with its own child; the totals follow it.
  FixtureReply moved = send(request("PATCH", "/folders/3/move", R"({"parent_id": 2, "base_version": 2})"));
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Kid (3) is listed before Gamma (10) because siblings go by id, not by when they arrived.
  EXPECT_EQ(shape(read("/folders/tree")), "Alpha Beta[Kid[Grandchild] Gamma]");
  // Kid's subtree carries 3 + 4 = 7 papers: Alpha drops from 9 to 2 and Beta rises from 1 to 8.
  EXPECT_EQ(totals(read("/library/counts")), "1=2/2 10=0/0 2=1/8 3=3/7 4=4/4");

  // Grandchild still answers to version 1 although its parent was renamed and moved, as those
  // writes touch the version of the folder they name and not of those below. Lifting it to the top
  // here is what lets it outlive Beta's deletion.
  FixtureReply top = send(request("PATCH", "/folders/4/move", R"({"parent_id": null, "base_version": 1})"));
  ASSERT_EQ(top.status, 200) << top.body;
  EXPECT_FALSE(json::parse(top.body).contains("parent_id"));

  // Deleting Beta takes Kid and Gamma with it; the library keeps its papers.
  FixtureReply gone = send(request("DELETE", "/folders/2", {}, {{"base_version", "5"}}));
  EXPECT_EQ(gone.status, 204);
  EXPECT_EQ(shape(read("/folders/tree")), "Alpha Grandchild");
  const json counts = read("/library/counts");
  EXPECT_EQ(totals(counts), "1=2/2 4=4/4");
  EXPECT_EQ(counts.at("all"), 12);
  EXPECT_EQ(counts.at("favourites"), 1);

  // Gamma's id 10 is free again after the deletion, but the next folder gets 11.
  made = send(request("POST", "/folders", R"({"name": "Delta"})"));
  EXPECT_EQ(json::parse(made.body).at("id"), 11) << "ids are not given twice";
}

// One refused request and the error expected for it. `name` becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct Refusal {
  const char* name;
  const char* method;
  const char* path;
  const char* body;
  std::multimap<std::string, std::string> params;
  int status;
  const char* code;    // the error's code
  const char* reason;  // its details' reason, or ""
};

class FixtureFolderTreeRefusals : public FixtureFolderTreeTest,
                                  public ::testing::WithParamInterface<Refusal> {};

// Besides the error, each case reads the tree and counts again, so a refusal that had already
// changed part of the tree would show up.
TEST_P(FixtureFolderTreeRefusals, LeaveTheTreeAsItWas) {
  const Refusal& c = GetParam();
  const FixtureReply reply = send(request(c.method, c.path, c.body, c.params));
  EXPECT_EQ(reply.status, c.status) << reply.body;
  const json error = json::parse(reply.body).at("error");
  EXPECT_EQ(error.at("code"), c.code);
  // Errors without "details" or without a "reason" both read as "", which is what those cases
  // expect.
  EXPECT_EQ(error.value("details", json::object()).value("reason", std::string()), c.reason);
  EXPECT_EQ(shape(read("/folders/tree")), "Alpha[Child[Grandchild]] Beta");
  EXPECT_EQ(totals(read("/library/counts")), "1=2/9 2=1/1 3=3/7 4=4/4");
}

// Each request is wrong in one respect and otherwise valid, so the error can be put down to that
// one. The move under Grandchild, for example, sends Alpha's current version 2; with a stale one
// it could be refused as a conflict without reaching the check for loops.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureFolderTreeRefusals,
    ::testing::Values(
        Refusal{"RenameFromAnOldVersion",
                "PATCH",
                "/folders/1",
                R"({"name": "A", "base_version": 1})",
                {},
                409,
                "version_conflict",
                ""},
        Refusal{"RenameToASiblingsNameInAnotherCase",
                "PATCH",
                "/folders/1",
                R"({"name": " beta", "base_version": 2})",
                {},
                409,
                "conflict",
                "folder_name_taken"},
        Refusal{"RenameToBlank",
                "PATCH",
                "/folders/1",
                R"({"name": "  ", "base_version": 2})",
                {},
                422,
                "validation_error",
                ""},
        Refusal{"RenameAnUnknownFolder",
                "PATCH",
                "/folders/99",
                R"({"name": "A", "base_version": 1})",
                {},
                404,
                "not_found",
                ""},
        Refusal{"MoveUnderItsOwnGrandchild",
                "PATCH",
                "/folders/1/move",
                R"({"parent_id": 4, "base_version": 2})",
                {},
                422,
                "validation_error",
                ""},
        Refusal{"MoveUnderItself",
                "PATCH",
                "/folders/2/move",
                R"({"parent_id": 2, "base_version": 5})",
                {},
                422,
                "validation_error",
                ""},
        Refusal{"MoveUnderAnUnknownParent",
                "PATCH",
                "/folders/2/move",
                R"({"parent_id": 99, "base_version": 5})",
                {},
                404,
                "not_found",
                ""},
        Refusal{"MoveFromAnOldVersion",
                "PATCH",
                "/folders/2/move",
                R"({"parent_id": 1, "base_version": 4})",
                {},
                409,
                "version_conflict",
                ""},
        Refusal{"CreateBesideAFolderOfTheSameName",
                "POST",
                "/folders",
                R"({"name": " alpha "})",
                {},
                409,
                "conflict",
                "folder_name_taken"},
        Refusal{"CreateUnderAnUnknownParent",
                "POST",
                "/folders",
                R"({"name": "New", "parent_id": 99})",
                {},
                404,
                "not_found",
                ""},
        Refusal{"CreateFromABodyThatIsNoObject", "POST", "/folders", "[1", {}, 400, "bad_request", ""},
        Refusal{"DeleteFromAnOldVersion",
                "DELETE",
                "/folders/3",
                "",
                {{"base_version", "2"}},
                409,
                "version_conflict",
                ""},
        Refusal{"DeleteWithoutAVersion", "DELETE", "/folders/3", "", {}, 409, "version_conflict", ""},
        Refusal{"AnActionTheServiceHasNot",
                "PATCH",
                "/folders/1/copy",
                R"({"base_version": 2})",
                {},
                404,
                "not_found",
                ""}),
    [](const ::testing::TestParamInfo<Refusal>& each) { return std::string(each.param.name); });

// The script form: the tree route's body is the first state, the counts route
// it names is answered from it, and the writes reach it over HTTP.
TEST(FixtureFolderTreeScript, AKeptTreeRouteFollowsWritesSentToTheService) {
  // The p2 route has a plain body and no "folder_tree", so it stands for an ordinary route that
  // stays fixed and brings no write routes with it.
  const json script = {
      {"routes",
       {{{"method", "GET"},
         {"path", std::string(kBase) + "/folders/tree"},
         {"folder_tree", {{"next_id", 40}, {"counts", std::string(kBase) + "/library/counts"}}},
         {"body", startTree()}},
        {{"method", "GET"}, {"path", std::string(kBase) + "/library/counts"}, {"body", startCounts()}},
        {{"method", "GET"}, {"path", "/api/v1/projects/p2/folders/tree"}, {"body", json::array()}}}}};
  FixtureService service;
  const auto routes = loadScript(service, script);
  EXPECT_TRUE(scripted(routes, "PATCH", std::string(kBase) + "/folders/3/move"));
  EXPECT_TRUE(scripted(routes, "DELETE", std::string(kBase) + "/folders/3"));
  EXPECT_FALSE(scripted(routes, "POST", "/api/v1/projects/p2/folders")) << "only the kept tree takes writes";

  httplib::Client client("127.0.0.1", service.port());
  const auto made = client.Post(std::string(kBase) + "/folders", R"({"name": "Inbox"})", "application/json");
  // The result is empty when no response came, so it has to be checked before it is dereferenced.
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 201);
  // Over HTTP the version travels in the query string. Child and Grandchild go with Alpha, leaving
  // Beta and the new folder, which took id 40 from "next_id".
  const auto gone = client.Delete(std::string(kBase) + "/folders/1?base_version=2");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 204);
  const auto tree = client.Get(std::string(kBase) + "/folders/tree");
  ASSERT_TRUE(tree);
  EXPECT_EQ(shape(json::parse(tree->body)), "Beta Inbox");
  const auto counts = client.Get(std::string(kBase) + "/library/counts");
  ASSERT_TRUE(counts);
  EXPECT_EQ(totals(json::parse(counts->body)), "2=1/1 40=0/0");
  EXPECT_EQ(service.requestsTo(std::string(kBase) + "/folders").at(0).body, R"({"name": "Inbox"})");
}

}  // namespace
}  // namespace quorvel::test
