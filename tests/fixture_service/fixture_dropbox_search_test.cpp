/*
 * Checks the Dropbox and search fixtures by handing requests straight to answer(), with no server
 * or network between. Each test builds its fixture from a small JSON store, so tests share no
 * state. The Dropbox test is one sequence in which each step relies on the connection or import
 * made before it. The search tests compare paper ids and mark positions for given queries.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture_dropbox.h"
#include "fixture_search.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// Puts "/api/v1" before the path, which must match the base the tests pass to answer(); otherwise
// a fixture sees a path outside its base.
RecordedRequest request(std::string method, std::string path,
                        std::multimap<std::string, std::string> params = {}, std::string body = {},
                        std::multimap<std::string, std::string> headers = {}) {
  RecordedRequest out;
  out.method = std::move(method);
  out.path = "/api/v1" + path;
  out.params = std::move(params);
  out.body = std::move(body);
  out.headers = std::move(headers);
  return out;
}

TEST(FixtureDropbox, ConnectsThroughItsPageAndReplaysAStartByItsKey) {
  // The store sets no timings, so the defaults apply and the 3 PDFs need 1 + 3 × 1.5 = 5.5
  // seconds. The 409 further down relies on the import still being under way by then.
  FixtureDropbox dropbox(json::parse(R"({"projects":["p1"],"folders":{"":["A"],"/A":[]},"pdfs":{"/A":3}})"));
  EXPECT_EQ(dropbox.answer("/api/v1", request("GET", "/integrations/dropbox/folders")).status, 401);
  // rfind with position 0 can match only at the start, so this asks whether the type begins with
  // text/html and lets a charset follow.
  EXPECT_EQ(dropbox.answer("/api/v1", request("GET", "/integrations/dropbox/start"))
                .contentType.rfind("text/html", 0),
            0u);
  dropbox.answer("/api/v1", request("POST", "/integrations/dropbox/start"));
  const auto listed =
      json::parse(dropbox.answer("/api/v1", request("GET", "/integrations/dropbox/folders")).body);
  EXPECT_EQ(listed["folders"], json::parse(R"([{"name":"A","path":"/A"}])"));

  const std::string body = R"({"source_path":"/A","folder_id":null,"watch":false})";
  // The header name is in lower case while the fixture asks for "Idempotency-Key", so the replay
  // below also depends on the lookup ignoring case.
  const auto first = dropbox.answer("/api/v1", request("POST", "/projects/p1/integrations/dropbox/imports",
                                                       {}, body, {{"idempotency-key", "k"}}));
  const auto again = dropbox.answer("/api/v1", request("POST", "/projects/p1/integrations/dropbox/imports",
                                                       {}, body, {{"idempotency-key", "k"}}));
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(json::parse(first.body)["id"], json::parse(again.body)["id"]);
  // A new key is no replay, so the same folder now meets the duplicate rule.
  const auto other = dropbox.answer("/api/v1", request("POST", "/projects/p1/integrations/dropbox/imports",
                                                       {}, body, {{"idempotency-key", "k2"}}));
  EXPECT_EQ(other.status, 409) << "the folder is still importing";
  const auto status =
      json::parse(dropbox.answer("/api/v1", request("GET", "/projects/p1/integrations/dropbox")).body);
  // One import after three starts: neither the replay nor the refused start left a record.
  ASSERT_EQ(status["imports"].size(), 1u);

  EXPECT_EQ(dropbox.answer("/api/v1", request("DELETE", "/integrations/dropbox")).status, 204);
  EXPECT_FALSE(json::parse(
      dropbox.answer("/api/v1", request("GET", "/projects/p1/integrations/dropbox")).body)["connected"]);
}

TEST(FixtureSearch, ReadsWordsPhrasesNotAndFilters) {
  // Folder 11 has 10 as its parent. Paper 1 is filed only in 11, so the folder_id 10 case passes
  // only if the filter takes in subfolders.
  FixtureSearch search(json::parse(R"({"projects":{"p1":{"folders":{"11":10},"papers":[
    {"paper_id":1,"title":"Spectral graph cuts","year":2019,"tags":["ml"],"folder_ids":[11],"authors":["Ada"]},
    {"paper_id":2,"title":"Graph drawing by force","year":2021,"tags":["vis"],"folder_ids":[]}]}}})"));
  struct Case {
    std::multimap<std::string, std::string> params;
    std::vector<int> papers;
  };
  // Expected ids stand in ascending order because the results are sorted before the comparison;
  // ranking is not tested here. The third case is a phrase in curly quotes, written as UTF-8
  // bytes.
  const Case cases[] = {
      {{{"q", "graph"}}, {1, 2}},
      {{{"q", "\"graph cuts\""}}, {1}},
      {{{"q",
         "\xE2\x80\x9C"
         "graph drawing"
         "\xE2\x80\x9D"}},
       {2}},
      {{{"q", "graph NOT spectral"}}, {2}},
      {{{"q", "graph AND force"}}, {2}},
      {{{"q", "graph"}, {"folder_id", "10"}}, {1}},
      {{{"q", "graph"}, {"tags", "vis"}}, {2}},
      {{{"q", "graph"}, {"year_from", "2020"}}, {2}},
      {{{"q", "graph"}, {"year_to", "2019"}}, {1}},
      {{{"q", "graph"}, {"scope", "text"}}, {}},
      {{{"q", ""}}, {}},
  };
  for (const Case& c : cases) {
    const auto answer =
        json::parse(search.answer("/api/v1", request("GET", "/projects/p1/search", c.params)).body);
    std::vector<int> ids;
    for (const auto& row : answer["results"]) ids.push_back(row["paper_id"].get<int>());
    std::sort(ids.begin(), ids.end());
    // The message shows the first parameter by key order. That is the query in most cases, but the
    // folder id in the folder_id case, as "folder_id" sorts before "q".
    EXPECT_EQ(ids, c.papers) << c.params.begin()->second;
    // Holds for every case, including the empty query and the filtered ones: the tags come from
    // the whole project and not from the results.
    EXPECT_EQ(answer["facets"]["tags"].size(), 2u) << "the project's tags, for the chips";
  }
}

TEST(FixtureSearch, HitsMarkTheTermInUtf16Units) {
  FixtureSearch search(json::parse(R"({"projects":{"p1":{"papers":[
    {"paper_id":1,"title":"Ünïcode graph cuts"}]}}})"));
  const auto answer =
      json::parse(search.answer("/api/v1", request("GET", "/projects/p1/search", {{"q", "graph"}})).body);
  // Stops the test here if nothing was found, since the next line indexes the first result.
  ASSERT_EQ(answer["results"].size(), 1u);
  const json& hit = answer["results"][0]["hits"][0];
  // "Ünïcode " is 8 UTF-16 units, so "graph" covers 8 up to, but not including, 13. Counted in
  // UTF-8 bytes it would be 10 to 15, as Ü and ï take two bytes each.
  EXPECT_EQ(hit["marks"], json::parse("[[8, 13]]")) << hit.dump();
}

}  // namespace
}  // namespace quorvel::test
