#include "fixture_imports.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::test {
namespace {

using nlohmann::json;

// A ZIP's local file header for `name` (no data), enough for zipNames.
std::string zipEntry(const std::string& name) {
  std::string header("PK\x03\x04", 4);
  header += std::string(22, '\0');
  header += char(name.size() & 0xff);
  header += char(name.size() >> 8);
  header += std::string(2, '\0');
  return header + name;
}

RecordedRequest importRequest(const std::string& mode, const std::string& bib, const std::string& zip,
                              const std::string& key = {}) {
  RecordedRequest out;
  out.method = "POST";
  out.path = "/api/v1/projects/p1/papers/library-import";
  out.parts = {{"mode", "", "", mode}, {"format", "", "", "bibtex"}, {"references", "", "", bib}};
  if (!zip.empty()) out.parts.push_back({"archive", "pdfs.zip", "application/zip", zip});
  if (!key.empty()) out.headers.emplace("idempotency-key", key);
  return out;
}

const char* kBib = R"(@book{Cormen:2009, title={Introduction to {A}lgorithms}, year={2009}}
@book{Cormen:2022,
    title={Introduction to Algorithms}, year = 2022}
@Misc{hepthesis, author = "Buckley, Andy", title = "The hepthesis {\LaTeX} class"}
@article{Known, title = "Already kept", year = "2001"})";

TEST(FixtureImports, APreviewSortsReferencesAndMatchesPdfsAndAStartReplaysItsKey) {
  FixtureImports imports({{"project_id", "p1"}, {"run_ms", 0}},
                         json::parse(R"({"papers":[{"id":1,"project_id":"p1","title":"Already kept"}]})"));
  const std::string zip = zipEntry("docs/algorithms.pdf") + zipEntry("hepthesis.pdf");
  const json report = json::parse(imports.answer("/api/v1", importRequest("preview", kBib, zip)).body);
  EXPECT_EQ(report.at("counts"), json::parse(R"({"ready":1,"pdfs":1,"duplicate":2,"error":1})"));
  const json& entries = report.at("entries");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].at("title"), "Introduction to Algorithms");
  EXPECT_EQ(entries[0].at("pdf"), "algorithms.pdf");
  EXPECT_EQ(entries[1].at("status"), "duplicate") << "the same title earlier in the file";
  EXPECT_EQ(entries[2].at("status"), "error") << "no year";
  EXPECT_EQ(entries[3].at("status"), "duplicate") << "already in the library";

  const json first = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k1")).body);
  const json replay = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k1")).body);
  EXPECT_EQ(first.at("run_id"), replay.at("run_id"));
  const json other = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k2")).body);
  EXPECT_NE(other.at("run_id"), first.at("run_id"));

  RecordedRequest poll;
  poll.method = "GET";
  poll.path = "/api/v1/projects/p1/papers/library-imports/" + first.at("run_id").get<std::string>();
  const json done = json::parse(imports.answer("/api/v1", poll).body);
  EXPECT_EQ(done.at("status"), "done");
  EXPECT_EQ(done.at("report").at("counts").at("imported"), 1);
  RecordedRequest papers;
  papers.method = "GET";
  papers.path = "/api/v1/papers";
  const json listed = json::parse(imports.answer("/api/v1", papers).body);
  ASSERT_EQ(listed.at("papers").size(), 2u) << "the imported paper joins the list";
  EXPECT_EQ(listed.at("papers")[1].at("title"), "Introduction to Algorithms");

  poll.path = "/api/v1/projects/p1/papers/library-imports/nonsense";
  EXPECT_EQ(imports.answer("/api/v1", poll).status, 404);
}

}  // namespace
}  // namespace quorvel::test
