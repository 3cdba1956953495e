/*
 * Checks the Discover fixture by sending it requests directly and reading its JSON replies, with
 * no server or socket involved. The test class builds a Discover from a small scripted view and
 * stream and gives it a clock that moves only through wait(), so scans of many seconds are tested
 * without sleeping. Tests change state with a request and then fetch the view to see the effect.
 * Ids are handed out from a counter, so the order of adds within a test decides which paper ids
 * come back.
 */
#include "fixture_discover.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace quorvel::test {
namespace {

using nlohmann::json;

const std::string kBase = "/api/v1/projects/p1";

// Paper deletes lie outside the project, so those paths are sent as given and others get the
// project's base in front.
RecordedRequest request(std::string method, const std::string& path, std::string body = {},
                        std::multimap<std::string, std::string> params = {}) {
  RecordedRequest out;
  out.method = std::move(method);
  out.path = path.rfind("/api/v1/papers", 0) == 0 ? path : kBase + path;
  out.body = std::move(body);
  out.params = std::move(params);
  return out;
}

// Each candidate stands for one case: "a" is open access and can be added, "b" is already held as
// paper 7, and "c" is hidden until the scan is done. The folder id is a string here although
// requests send it as a number.
json startView() {
  return json::parse(R"({"folders": [{"id": "10", "name": "Methods"}], "summary": "Brief",
    "scan": {"status": "running", "progress": 10, "events": true},
    "candidates": [{"work_id": "a", "title": "A", "open_access": true},
                   {"work_id": "b", "title": "B", "in_library": {"paper_id": 7}},
                   {"work_id": "c", "title": "C", "after_scan": true}]})");
}

// With a gap of 4000 ms the events fall due at 4000 and 8000, because the "connected" chunk takes
// position 0 and goes out at once.
FixtureReply stream(std::chrono::milliseconds gap) {
  FixtureReply reply;
  reply.chunks = {
      "event: connected\ndata: {}\n\n",
      "event: discover\ndata: {\"seed_key\":\"brief\",\"status\":\"running\",\"progress\":50}\n\n",
      "event: discover\ndata: {\"seed_key\":\"brief\",\"status\":\"done\",\"progress\":100}\n\n"};
  reply.chunkGap = gap;
  reply.end = FixtureReply::End::hold;
  return reply;
}

class FixtureDiscoverTest : public ::testing::Test {
 protected:
  // Checks the status and hands back the parsed body. A 204 has an empty body, which would not
  // parse, so it becomes null.
  json send(RecordedRequest sent, int status = 200) {
    const FixtureReply reply = discover.answer(kBase, sent);
    EXPECT_EQ(reply.status, status) << sent.method << " " << sent.path << ": " << reply.body;
    return reply.body.empty() ? json() : json::parse(reply.body);
  }
  json view(std::multimap<std::string, std::string> params = {{"seed", "brief"}}) {
    return send(request("GET", "/discover", {}, std::move(params)));
  }
  static std::vector<std::string> ids(const json& v) {
    std::vector<std::string> out;
    for (const auto& c : v.at("candidates")) out.push_back(c.at("work_id"));
    return out;
  }

  // Moves the test's clock only. Times written from the wall clock, such as "finished_at", still
  // start from the real present.
  void wait(std::chrono::milliseconds by) { now += by; }

  // The lambda given to `discover` reads this member on each call, so a change made by wait() is
  // seen at once.
  FixtureDiscover::Clock::time_point now{};
  // No paper store is connected, so added works take ids from the counter starting at 3601. The
  // 20000 ms run time makes each 200 ms one percent of a started scan.
  FixtureDiscover discover{
      startView(),
      json::parse(R"({"paper": {"summary": "Like one paper", "scan": {"status": "done"}}})"),
      stream(std::chrono::milliseconds(4000)),
      3601,
      std::chrono::milliseconds(20000),
      [this] { return now; }};
};

TEST_F(FixtureDiscoverTest, TheBriefsScanFollowsTheStreamFromWhenItConnected) {
  json v = view();
  EXPECT_EQ(v.at("seed_key"), "brief");
  EXPECT_EQ(v.at("scan").at("status"), "running") << "before the stream connects, as scripted";
  EXPECT_FALSE(v.at("scan").contains("events"));
  EXPECT_EQ(ids(v), (std::vector<std::string>{"a", "b"})) << "C comes with the finished scan";
  const FixtureReply events = discover.answer(kBase, request("GET", "/events"));
  EXPECT_EQ(events.chunks.size(), 3u);
  // One millisecond short of the first event, to pin down that an event applies exactly when its
  // time is reached.
  wait(std::chrono::milliseconds(3999));
  EXPECT_EQ(view().at("scan").at("progress"), 10) << "the first event comes a gap after the connection";
  wait(std::chrono::milliseconds(1));
  EXPECT_EQ(view().at("scan").at("progress"), 50);
  // 8000 ms after the connection the second event is due, which finishes the scan and brings out
  // "c".
  wait(std::chrono::milliseconds(4000));
  v = view();
  EXPECT_EQ(v.at("scan").at("status"), "done");
  EXPECT_EQ(ids(v), (std::vector<std::string>{"a", "b", "c"}));

  // Another seed: its own fields and key; the paper id from the query.
  v = view({{"seed", "paper"}, {"paper_id", "17"}});
  // The query carries "17" as text; the key joins it as text while the view's seed gives it back
  // as a number.
  EXPECT_EQ(v.at("seed_key"), "paper:17");
  EXPECT_EQ(v.at("seed").at("paper_id"), 17);
  EXPECT_EQ(v.at("summary"), "Like one paper");
  // A seed never scanned lists nothing.
  EXPECT_TRUE(view({{"seed", "reading"}}).at("candidates").empty());
}

// The project opened again connects again: a stream that told its scan to
// the end does not tell it twice, and the scan stays done; one that
// connects again before the end tells it from the start.
TEST_F(FixtureDiscoverTest, AScanToldToItsEndIsNotToldAgain) {
  // Both the first connection and the later ones use the same request, so any difference in the
  // reply comes from the time that has passed.
  const auto connect = [this] { return discover.answer(kBase, request("GET", "/events")); };
  ASSERT_EQ(connect().chunks.size(), 3u);
  wait(std::chrono::milliseconds(4000));
  EXPECT_EQ(view().at("scan").at("progress"), 50);
  EXPECT_EQ(connect().chunks.size(), 3u) << "connected again before the end: told from the start";
  // The second connection restarted the clock at 4000, so at 8000 overall only the first event has
  // been told again and the scan is not yet done.
  wait(std::chrono::milliseconds(4000));
  EXPECT_EQ(view().at("scan").at("progress"), 50) << "a gap after the second connection";
  wait(std::chrono::milliseconds(4000));
  EXPECT_EQ(view().at("scan").at("status"), "done");
  const FixtureReply again = connect();
  // What remains is the chunk that is not a "discover" event, so a client connecting now is not
  // told about the scan again.
  ASSERT_EQ(again.chunks.size(), 1u);
  EXPECT_EQ(again.chunks[0].find("event: connected"), 0u);
  // A long wait after the quiet connection shows that connecting then did not restart the event
  // clock.
  wait(std::chrono::milliseconds(60000));
  const json v = view();
  EXPECT_EQ(v.at("scan").at("status"), "done");
  EXPECT_EQ(ids(v), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FixtureDiscoverTest, TriageAddsAndDigestsStickAndAReferenceCanBeDeleted) {
  // Folder 10 in the request matches the view's folder "10", and the reply gives the id back as
  // the number that was sent.
  EXPECT_EQ(send(request("PUT", "/discover/works/a/triage", R"({"state":"shortlisted","folder_id":10})")),
            json::parse(R"({"state":"shortlisted","folder":{"id":10,"name":"Methods"}})"));
  EXPECT_EQ(view().at("candidates").at(0).at("triage").at("state"), "shortlisted");
  // A client cannot claim a work as added through triage, since no paper would stand behind it.
  send(request("PUT", "/discover/works/a/triage", R"({"state":"added"})"), 422);
  send(request("PUT", "/discover/works/zz/triage", R"({"state":"none"})"), 404);

  const json added =
      send(request("POST", "/discover/works/a/add", R"({"folder_id":null,"reference_only":true})"));
  // The first id of the counter, which shows that the triage requests before it used none.
  EXPECT_EQ(added.at("paper_id"), 3601);
  EXPECT_EQ(added.at("triage").at("state"), "reference_only");
  // "a" is open access, yet a reference-only add has no text to process.
  EXPECT_FALSE(added.at("processing"));
  send(request("DELETE", "/api/v1/papers/3601"), 204);
  // The first delete forgot the reference, so the same id is now unknown.
  send(request("DELETE", "/api/v1/papers/3601"), 404);
  // Only the papers added here.
  send(request("DELETE", "/api/v1/papers/2001"), 404);

  // "b" is listed as in the library from the start, so it is a duplicate without having been added
  // here.
  const json duplicate =
      send(request("POST", "/discover/add-all", R"({"items":[{"work_id":"b","folder_id":null}]})"));
  EXPECT_EQ(duplicate.at("added").at(0).at("duplicate_reason"), "already_in_library");

  EXPECT_EQ(send(request("PUT", "/discover/digest", R"({"seed":"brief","on":true,"sources":["openalex"]})")),
            json::parse(R"({"on":true})"));
  EXPECT_TRUE(view().at("digest").get<bool>());
  EXPECT_FALSE(view({{"seed", "paper"}, {"paper_id", "17"}}).contains("digest")) << "per seed key";
}

// A work the library holds because it was added here is a duplicate however
// it is added again: the paper that holds it, its triage as it was, nothing
// new to process.
TEST_F(FixtureDiscoverTest, AWorkAddedBeforeIsADuplicateWhenAddedAgain) {
  discover.alsoKnow(json::parse(R"([{"work_id": "w-graph", "title": "Suggested by the graph"}])"));
  // An open-access work added in full is the case where "processing" is true, which sets it apart
  // from the repeat below.
  const json first =
      send(request("POST", "/discover/works/a/add", R"({"folder_id":10,"reference_only":false})"));
  ASSERT_FALSE(first.contains("duplicate_reason"));
  ASSERT_TRUE(first.at("processing").get<bool>());
  // Sent without a folder on purpose: the reply must keep the triage of the first add, with its
  // folder, rather than build one from this request.
  const json again =
      send(request("POST", "/discover/works/a/add", R"({"folder_id":null,"reference_only":false})"));
  EXPECT_EQ(again.at("duplicate_reason"), "already_in_library");
  EXPECT_EQ(again.at("paper_id"), first.at("paper_id"));
  EXPECT_EQ(again.at("triage"), first.at("triage")) << "the folder it went to stays";
  // A duplicate's reply has no "processing" field at all, so the default of false is what gets
  // checked.
  EXPECT_FALSE(again.value("processing", false));

  // In a batch too, and for a work that only another view suggests.
  send(request("POST", "/discover/works/w-graph/add", R"({"folder_id":null,"reference_only":false})"));
  // The second item leaves out its folder id, which is handled like null.
  const json batch = send(request("POST", "/discover/add-all",
                                  R"({"items":[{"work_id":"a","folder_id":null},{"work_id":"w-graph"}]})"));
  ASSERT_EQ(batch.at("added").size(), 2u);
  for (const json& added : batch.at("added"))
    EXPECT_EQ(added.value("duplicate_reason", ""), "already_in_library") << added.at("work_id");

  // A reference whose paper was deleted is held no longer: adding it adds it.
  const json reference =
      send(request("POST", "/discover/works/c/add", R"({"folder_id":null,"reference_only":true})"));
  send(request("DELETE", "/api/v1/papers/" + std::to_string(reference.at("paper_id").get<std::int64_t>())),
       204);
  const json readded =
      send(request("POST", "/discover/works/c/add", R"({"folder_id":null,"reference_only":false})"));
  EXPECT_FALSE(readded.contains("duplicate_reason"));
  // The counter does not go back after a delete: "a" took 3601, "w-graph" 3602 and the reference
  // 3603, so the new paper is 3604.
  EXPECT_NE(readded.at("paper_id"), reference.at("paper_id"));
}

TEST_F(FixtureDiscoverTest, AWorkAnotherViewSuggestsCanBeAddedWithoutBeingListed) {
  // The same request is refused before alsoKnow() and accepted after it, which shows that the
  // added list makes the difference.
  send(request("POST", "/discover/works/w-graph/add", R"({"folder_id":null,"reference_only":false})"), 404);
  discover.alsoKnow(json::parse(R"([{"work_id": "w-graph", "title": "Suggested by the graph"}])"));
  const json added =
      send(request("POST", "/discover/works/w-graph/add", R"({"folder_id":null,"reference_only":false})"));
  EXPECT_EQ(added.at("work_id"), "w-graph");
  EXPECT_EQ(added.at("triage").at("state"), "added");
  EXPECT_FALSE(added.contains("duplicate_reason"));
  // Knowing a work makes it possible to add it but does not put it among the candidates.
  for (const json& listed : view().at("candidates")) EXPECT_NE(listed.at("work_id"), "w-graph");
  send(request("POST", "/discover/works/w-other/add", R"({"folder_id":null,"reference_only":false})"), 404);
}

TEST_F(FixtureDiscoverTest, AScanStartedHereRunsItsTimeAndIsThenDone) {
  // The body's seed and text and the query used below must lead to the same key, "words:kerning",
  // or the view would not find this scan.
  const json started =
      send(request("POST", "/discover/scans", R"({"seed":"words","q":"kerning","sources":["arxiv"]})"));
  EXPECT_EQ(started.at("status"), "queued");
  const std::multimap<std::string, std::string> words = {{"seed", "words"}, {"q", "kerning"}};
  json v = view(words);
  EXPECT_EQ(v.at("seed_key"), "words:kerning");
  EXPECT_TRUE(v.at("scan").at("status") == "queued" || v.at("scan").at("status") == "running");
  wait(std::chrono::milliseconds(10000));
  // Half of the 20000 ms run gives 50 percent, and 50 / 25 picks the third stage.
  EXPECT_EQ(view(words).at("scan").at("progress"), 50);
  EXPECT_EQ(view(words).at("scan").at("stage"), "FOLLOWING CITATIONS");
  wait(std::chrono::milliseconds(10000));
  v = view(words);
  EXPECT_EQ(v.at("scan").at("status"), "done");
  EXPECT_EQ(v.at("scan").at("sources"), json::parse(R"(["arxiv"])"));
  // It reads as finished when its time ran out, a minute ago now, on the
  // calendar's day rather than a day fixed in the service.
  wait(std::chrono::milliseconds(60000));
  const std::string finished = view(words).at("scan").value("finished_at", std::string());
  std::tm parts{};
  // The six conversions are the date and time parts; the closing "Z" in the format does not add to
  // the count.
  ASSERT_EQ(std::sscanf(finished.c_str(), "%d-%d-%dT%d:%d:%dZ", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                        &parts.tm_hour, &parts.tm_min, &parts.tm_sec),
            6)
      << finished;
  // std::tm counts years from 1900 and months from 0, unlike the text just read.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // timegm() reads the parts as UTC, which the "Z" calls for, so the result does not depend on the
  // machine's time zone. The tolerance of three seconds covers whole-second rounding and the time
  // the test itself takes.
  const double ago = std::difftime(std::time(nullptr), timegm(&parts));
  EXPECT_NEAR(ago, 60.0, 3.0) << finished;
}

}  // namespace
}  // namespace quorvel::test
