/*
 * Tests the annotation store in two ways: by calling answer() directly with hand-built requests,
 * and over HTTP through a service loaded from a script. The fixture starts with one mark, m1 at
 * version 2, and its helpers send a request, check its status and return the parsed answer. Steps
 * within a test build on one another, as versions and reply counts carry over from one request to
 * the next, so their order matters.
 */
#include "fixture_annotations.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "fixture_script.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Put before paths by request() and also passed to answer(), which strips it; the two must agree
// or requests get a 404.
const char* const kApi = "/api/v1";

// The version of 2 lets a test send both a current and a stale base version. Reply r1 belongs to
// someone else, which the test of refused reply edits relies on.
json startMarks() {
  return json::parse(R"({"annotations": [
    {"id": "m1", "paper_id": 5, "page": 1, "kind": "highlight", "colour_key": "1", "version": 2,
     "author_id": "u1", "is_mine": true, "replies": [
       {"id": "r1", "author_name": "Grace", "is_mine": false, "body": "Why?"}]}]})");
}

RecordedRequest request(std::string method, const std::string& path, std::string body = {}) {
  RecordedRequest out;
  out.method = std::move(method);
  out.path = kApi + path;
  out.body = std::move(body);
  return out;
}

// GoogleTest builds a new fixture object for each test, so each starts with m1 at version 2 and
// with its one scripted refusal unused.
class FixtureAnnotationsTest : public ::testing::Test {
 protected:
  void SetUp() override { marks.addPaper(5, "p1", startMarks()); }
  // Checks the status with EXPECT because GoogleTest's ASSERT macros cannot be used in a function
  // that returns a value; a mismatch is reported and the test goes on. Parsing does not throw, so
  // a body that is not JSON comes back as a discarded value.
  json send(const std::string& method, const std::string& path, const std::string& body = {},
            int status = 200) {
    const FixtureReply reply = marks.answer(kApi, request(method, path, body));
    EXPECT_EQ(reply.status, status) << method << ' ' << path << ": " << reply.body;
    return json::parse(reply.body, nullptr, false);
  }
  // Sends one op as a batch of one and returns its result. The sync is expected to be 200 even
  // when the op conflicts or is rejected, so tests look at the result's "status" instead.
  json result(const std::string& op) {
    const json answer = send("POST", "/papers/5/annotations/sync", R"({"ops": [)" + op + "]}");
    return answer.at("results").at(0);
  }
  // The listed marks as "id:version", in order.
  std::string listed() {
    std::string out;
    const json listing = send("GET", "/papers/5/annotations");
    for (const json& mark : listing.at("annotations")) {
      if (!out.empty()) out += ' ';
      out += mark.at("id").get<std::string>() + ':' + std::to_string(mark.at("version").get<int>());
    }
    return out;
  }

  // The author given here is what new marks and replies should carry. The single 503 answers the
  // first reply post, so a test of replies must use it up first.
  FixtureAnnotations marks{json{{"author_id", "u1"}, {"author_name", "Ada"}},
                           {FixtureReply::json(503, R"({"detail": "busy"})")}};
};

// Follows two marks through create, repeat, update, stale update and delete. m1 goes from version
// 2 to 3 and is then removed, while the new mark stays at version 1.
TEST_F(FixtureAnnotationsTest, SyncedWritesSettleAndTheListingFollowsThem) {
  const json made = result(
      R"({"client_id": "c1", "op": "create", "data": {"kind": "note", "page": 2, "body": "Hm", "visibility": "private"}})");
  EXPECT_EQ(made.at("status"), "applied");
  const json mark = made.at("annotation");
  const std::string id = mark.at("id");
  EXPECT_NE(id, "c1") << "the service names the mark";
  EXPECT_EQ(mark.at("client_id"), "c1");
  EXPECT_EQ(mark.at("paper_id"), 5);
  EXPECT_EQ(mark.at("project_id"), "p1");
  EXPECT_EQ(mark.at("author_name"), "Ada");
  EXPECT_EQ(mark.at("is_mine"), true);
  EXPECT_EQ(mark.at("body"), "Hm");
  EXPECT_FALSE(mark.contains("queued"));
  EXPECT_EQ(listed(), "m1:2 " + id + ":1");

  // Sends the same client id with different data. The mark made earlier comes back, and the
  // listing shows that no second one was added.
  const json again = result(R"({"client_id": "c1", "op": "create", "data": {"kind": "note"}})");
  EXPECT_EQ(again.at("annotation").at("id"), id) << "a repeated create is the same mark";
  EXPECT_EQ(listed(), "m1:2 " + id + ":1");

  const json changed = result(
      R"({"client_id": "c2", "annotation_id": "m1", "base_version": 2, "op": "update", "data": {"colour_key": "3"}})");
  EXPECT_EQ(changed.at("status"), "applied");
  EXPECT_EQ(changed.at("annotation").at("colour_key"), "3");
  EXPECT_EQ(changed.at("annotation").at("version"), 3);

  // Repeats the base version 2 that worked a moment ago. The update before it moved m1 to 3, so
  // this one must conflict and leave the colour at "3".
  const json stale = result(
      R"({"client_id": "c3", "annotation_id": "m1", "base_version": 2, "op": "update", "data": {"colour_key": "4"}})");
  EXPECT_EQ(stale.at("status"), "conflict");
  EXPECT_EQ(stale.at("annotation").at("colour_key"), "3") << "the stored mark, unchanged";

  const json gone =
      result(R"({"client_id": "c4", "annotation_id": "m1", "base_version": 3, "op": "delete"})");
  EXPECT_EQ(gone.at("status"), "applied");
  const json listing = send("GET", "/papers/5/annotations");
  EXPECT_EQ(listing.at("removed"), json::array({"m1"}));
  EXPECT_EQ(listed(), id + ":1");
  // No base version is sent, so the failure comes from the mark being gone and not from a version
  // conflict.
  EXPECT_NE(result(R"({"client_id": "c5", "annotation_id": "m1", "op": "delete"})").at("status"), "applied");
}

TEST_F(FixtureAnnotationsTest, RepliesAfterTheRefusalsJoinTheDiscussion) {
  // Gets the scripted 503, and its text is not stored. That is why the listing below has two
  // replies, r1 and "Because.", and not three.
  send("POST", "/annotations/m1/replies", R"({"body": "First"})", 503);
  const json reply = send("POST", "/annotations/m1/replies", R"({"body": "Because."})", 201);
  EXPECT_EQ(reply.at("body"), "Because.");
  EXPECT_EQ(reply.at("is_mine"), true);
  EXPECT_EQ(reply.at("author_name"), "Ada");
  const std::string replyId = reply.at("id");
  const json mark = send("GET", "/papers/5/annotations").at("annotations").at(0);
  ASSERT_EQ(mark.at("replies").size(), 2);
  EXPECT_EQ(mark.at("replies").at(1).at("id"), replyId);

  const json edited = send("PATCH", "/annotation-replies/" + replyId, R"({"body": "Because of 4."})");
  EXPECT_EQ(edited.at("id"), "m1") << "the whole mark comes back";
  EXPECT_EQ(edited.at("replies").at(1).at("body"), "Because of 4.");
  // r1 is marked as not ours, so editing it is refused with 403.
  send("PATCH", "/annotation-replies/r1", R"({"body": "Mine now"})", 403);
  // Text of nothing but blanks counts as empty. The check comes after the reply is found and its
  // owner tested, so this must use a reply of our own to reach the 422.
  send("PATCH", "/annotation-replies/" + replyId, R"({"body": "  "})", 422);
  // The answer is the whole mark, whose discussion is down to r1. Deleting the same reply again
  // then finds nothing and gives 404.
  EXPECT_EQ(send("DELETE", "/annotation-replies/" + replyId).at("replies").size(), 1);
  send("DELETE", "/annotation-replies/" + replyId, {}, 404);
  send("POST", "/annotations/nope/replies", R"({"body": "Hello"})", 404);

  EXPECT_TRUE(send("POST", "/annotations/m1/resolve", R"({"resolved": true})").contains("resolved_at"));
  EXPECT_FALSE(send("POST", "/annotations/m1/resolve", R"({"resolved": false})").contains("resolved_at"));
}

// A conflict met by an edit sent here, settled by the strategy chosen: the
// newest edit wins by its time, keep both adds the edit as a second mark.
TEST_F(FixtureAnnotationsTest, AConflictSettlesByTheStrategyChosen) {
  // The edit waits until the update below arrives. It then lands first and raises m1 from 2 to 3,
  // so the update based on 2 conflicts and the cases start from version 3.
  marks.editElsewhere("m1", json{{"body", "From the laptop"}, {"edited_at", "2026-12-18T09:30:00Z"}});
  EXPECT_EQ(
      result(
          R"({"client_id": "c1", "annotation_id": "m1", "base_version": 2, "op": "update", "data": {"body": "Here"}})")
          .at("status"),
      "conflict");
  struct Case {
    const char* name;
    const char* body;
    int status;
    const char* bodies;  // the marks answered, by their text
    const char* listing;
  };
  // The cases share one store and run in this order. The first four leave m1 at version 3, the
  // newer edit makes it 4, and keep_both adds a mark at version 1. Moving a case would change the
  // versions expected of those after it. The times lie one millisecond either side of the stored
  // 09:30:00, plus one equal to it, to pin down that a tie keeps the stored mark.
  const Case cases[] = {
      {"OlderEditKeepsTheStoredMark",
       R"({"strategy": "keep_newest", "client_id": "c1", "data": {"body": "Here"}, "edited_at": "2026-12-18T09:29:59.999Z"})",
       200, "From the laptop", "m1:3"},
      {"SameSecondWithoutMillisecondsIsNotNewer",
       R"({"strategy": "keep_newest", "client_id": "c1", "data": {"body": "Here"}, "edited_at": "2026-12-18T09:30:00.000Z"})",
       200, "From the laptop", "m1:3"},
      {"UnreadableTimeIsRefused",
       R"({"strategy": "keep_newest", "client_id": "c1", "data": {"body": "Here"}, "edited_at": "yesterday"})",
       422, "", "m1:3"},
      {"UnknownStrategyIsRefused", R"({"strategy": "mine", "client_id": "c1", "data": {"body": "Here"}})",
       422, "", "m1:3"},
      {"NewerEditWins",
       R"({"strategy": "keep_newest", "client_id": "c1", "data": {"body": "Here"}, "edited_at": "2026-12-18T09:30:00.001Z"})",
       200, "Here", "m1:4"},
      {"KeepBothAddsTheEditAsItsOwnMark",
       R"({"strategy": "keep_both", "client_id": "c2", "data": {"body": "Also here"}, "edited_at": "2026-12-19T08:00:00Z"})",
       200, "Here|Also here", "m1:4 demo-mark-new-1:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = send("POST", "/annotations/m1/conflict", c.body, c.status);
    // Refusals answer with an error object and not a list of marks, so the texts are compared just
    // for a 200.
    if (c.status == 200) {
      std::string bodies;
      for (const json& mark : answer)
        bodies += (bodies.empty() ? "" : "|") + mark.at("body").get<std::string>();
      EXPECT_EQ(bodies, c.bodies);
    }
    // Checked after refusals as well, to show that they changed nothing.
    EXPECT_EQ(listed(), c.listing);
  }
  // The second mark is the one keep_both added. Its page was not in the edit sent, so the 1 can
  // have come just from the stored mark.
  const json both = send("GET", "/papers/5/annotations").at("annotations").at(1);
  EXPECT_EQ(both.at("client_id"), "c2");
  EXPECT_EQ(both.at("page"), 1) << "over the same place as the stored mark";
  EXPECT_EQ(both.at("paper_id"), 5);
  EXPECT_EQ(both.at("replies"), json::array()) << "the discussion stays with the stored mark";
  send("POST", "/annotations/nope/conflict", R"({"strategy": "keep_newest"})", 404);
}

// Loaded from a script, the store answers its routes over HTTP, and the
// export's own routes under the same prefix keep their scripted answers.
TEST(FixtureAnnotationsScript, ServesTheKeptPapersBesideTheExportRoutes) {
  // The script gives paper 5 both a store entry and a listing route with no marks. The mark count
  // checked further down shows that the store follows the writes and does not repeat that scripted
  // body.
  const json script = json::parse(R"({
    "annotation_store": {"author": {"author_name": "Ada"}, "papers": [{"paper_id": 5, "project_id": "p1"}]},
    "routes": [
      {"method": "GET", "path": "/api/v1/papers/5/annotations", "body": {"annotations": []}},
      {"method": "POST", "path": "/api/v1/annotations/export", "content_type": "text/markdown", "body": "# Notes"}
    ]})");
  FixtureService service;
  const std::vector<ScriptRoute> routes = loadScript(service, script);
  // No mark m9 exists; what matters is that the wildcard route covers its path.
  EXPECT_TRUE(scripted(routes, "POST", "/api/v1/annotations/m9/replies"));
  httplib::Client client("127.0.0.1", service.port());
  const auto synced = client.Post(
      "/api/v1/papers/5/annotations/sync",
      R"({"ops": [{"client_id": "c1", "op": "create", "data": {"kind": "area"}}]})", "application/json");
  // The client's result holds no response when the connection fails, so this must stop the test
  // before the result is dereferenced.
  ASSERT_TRUE(synced);
  EXPECT_EQ(json::parse(synced->body).at("results").at(0).at("status"), "applied");
  const auto listing = client.Get("/api/v1/papers/5/annotations");
  ASSERT_TRUE(listing);
  EXPECT_EQ(json::parse(listing->body).at("annotations").size(), 1);
  // This path also fits the store's POST wildcard, and the store would answer 404 for it. A 200
  // with the scripted text shows that the exact route was chosen.
  const auto exported = client.Post("/api/v1/annotations/export", "{}", "application/json");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->status, 200);
  EXPECT_EQ(exported->body, "# Notes");
}

}  // namespace
}  // namespace quorvel::test
