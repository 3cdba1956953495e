/*
 * Checks the import routes and the bibliography reader by sending whole requests to FixtureImports
 * and FixturePapers in process, without a server. Helpers build a ZIP byte by byte, wrap it with a
 * bibliography into a multipart request, and read back papers or a run. The import tests share one
 * pattern: a store seeded with one paper, an imports object holding that same store, then a start
 * followed by a poll with a run time of 0. What was imported is then read through the store's own
 * routes, so both sides are tested together. The bibliography tests call readBibliography directly
 * and compare names, years and error lines.
 */
#include "fixture_imports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fixture_folder_tree.h"

namespace quorvel::test {
namespace {

using nlohmann::json;

// A ZIP's local file header for `name` with `content` stored as it is.
std::string zipEntry(const std::string& name, const std::string& content = {}) {
  // Writes a number as four bytes, lowest first, as ZIP headers hold them: 300 becomes 2c 01 00
  // 00.
  const auto u32 = [](std::size_t value) {
    return std::string{char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                       char((value >> 24) & 0xff)};
  };
  std::string header("PK\x03\x04", 4);
  // These 14 bytes are the version, flags, compression method, time, date and CRC. Method 0 means
  // stored, so the content can follow unpacked; the CRC stays 0 as well, so these entries suit
  // only a reader that does not check it.
  header += std::string(14, '\0');
  // Compressed and uncompressed size, equal because nothing is packed. A reader needs them to find
  // the next entry, since the tests simply join entries one after another with no central
  // directory at the end.
  header += u32(content.size()) + u32(content.size());
  // The name's length takes two bytes, lowest first. The two zero bytes after it say there is no
  // extra field, which completes the 30 fixed bytes before the name.
  header += char(name.size() & 0xff);
  header += char(name.size() >> 8);
  header += std::string(2, '\0');
  return header + name + content;
}

// The format sent is always BibTeX. An empty `zip` leaves out the archive part altogether, and an
// empty `key` leaves out the Idempotency-Key header, so previews can be sent without one.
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

// The seeded paper has id 1, so the first paper imported is expected at /papers/2.
std::shared_ptr<FixturePapers> storeWith(const std::string& keptTitle) {
  auto papers = std::make_shared<FixturePapers>("/api/v1", "Ada Demo");
  papers->addScripted({{"id", 1}, {"project_id", "p1"}, {"title", keptTitle}}, nullptr, nullptr);
  papers->countProject("p1", json::object());
  return papers;
}

// A status other than 200 is recorded as a failure with the path and body, but the test goes on.
// The parse does not throw on a body that is not JSON; it gives a discarded value, on which a
// later at() throws.
json answered(FixturePapers& papers, const std::string& method, const std::string& path) {
  RecordedRequest request;
  request.method = method;
  request.path = path;
  const FixtureReply reply = papers.answer(request);
  EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
  return json::parse(reply.body, nullptr, false);
}

// Polls once and does not wait, so the status is "done" only for imports built with "run_ms" 0.
json finishedRun(FixtureImports& imports, const std::string& runId) {
  RecordedRequest poll;
  poll.method = "GET";
  poll.path = "/api/v1/projects/p1/papers/library-imports/" + runId;
  return json::parse(imports.answer("/api/v1", poll).body);
}

TEST(FixtureImports, APreviewSortsReferencesAndMatchesPdfsAndAStartReplaysItsKey) {
  auto papers = storeWith("Already kept");
  FixtureImports imports({{"project_id", "p1"}, {"run_ms", 0}}, papers);
  // The entries have no content: matching goes by name alone. The first lies in a folder, yet the
  // report is expected to give its base name.
  const std::string zip = zipEntry("docs/algorithms.pdf") + zipEntry("hepthesis.pdf");
  const json report = json::parse(imports.answer("/api/v1", importRequest("preview", kBib, zip)).body);
  // Ready is Cormen:2009; duplicates are Cormen:2022 and Known; the error is hepthesis. "pdfs" is
  // 1 although the ZIP holds two, the other being named after the reference in error. The objects
  // are compared whole, so a further count in the report would fail here.
  EXPECT_EQ(report.at("counts"), json::parse(R"({"ready":1,"pdfs":1,"duplicate":2,"error":1})"));
  const json& entries = report.at("entries");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].at("title"), "Introduction to Algorithms");
  EXPECT_EQ(entries[0].at("pdf"), "algorithms.pdf");
  EXPECT_EQ(entries[1].at("status"), "duplicate") << "the same title earlier in the file";
  EXPECT_EQ(entries[2].at("status"), "error") << "no year";
  EXPECT_EQ(entries[2].at("reason"),
            "Line 4: this reference has no year, so it cannot be told apart from others.");
  EXPECT_EQ(entries[3].at("status"), "duplicate") << "already in the library";

  // The same key sent twice must give the same run, while a new key with the same content must
  // give another one.
  const json first = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k1")).body);
  const json replay = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k1")).body);
  EXPECT_EQ(first.at("run_id"), replay.at("run_id"));
  const json other = json::parse(imports.answer("/api/v1", importRequest("start", kBib, zip, "k2")).body);
  EXPECT_NE(other.at("run_id"), first.at("run_id"));

  const json done = finishedRun(imports, first.at("run_id").get<std::string>());
  EXPECT_EQ(done.at("status"), "done");
  EXPECT_EQ(done.at("report").at("counts").at("imported"), 1);
  EXPECT_EQ(
      finishedRun(imports, first.at("run_id").get<std::string>()).at("report").at("counts").at("imported"), 1)
      << "a run polled again adds nothing more";
  // Two papers are the seeded one and one import. Two runs were started, but only the first has
  // been polled by now.
  const json listed = answered(*papers, "GET", "/api/v1/papers");
  ASSERT_EQ(listed.at("papers").size(), 2u) << "the imported paper joins the one store";
  EXPECT_EQ(listed.at("papers")[1].at("title"), "Introduction to Algorithms");
  EXPECT_EQ(answered(*papers, "GET", "/api/v1/projects/p1/library/counts").at("all"), 2);

  RecordedRequest poll;
  poll.method = "GET";
  poll.path = "/api/v1/projects/p1/papers/library-imports/nonsense";
  EXPECT_EQ(imports.answer("/api/v1", poll).status, 404);
}

// The TeX Live bibliographies on the machine, read as the service reads them.
struct BibliographyCase {
  const char* file;
  std::size_t entries;
  const char* key;
  const char* title;
  const char* year;
  // Left empty where the names are written too freely to list; the test then checks them loosely.
  std::vector<std::string> authors;
};

// Needs the TeX Live documentation installed: a missing file fails the test rather than skipping
// it, and the message names the package.
TEST(FixtureBibliography, TeXLiveBibliographiesGiveTheirAuthorsYearsAndTitles) {
  const std::string docs = "/usr/share/texlive/texmf-dist/doc/latex/";
  const BibliographyCase cases[] = {
      {"hepthesis/example/mythesis.bib",
       6,
       "Phys.Rev.D2.1285",
       "WEAK INTERACTIONS WITH LEPTON - HADRON SYMMETRY",
       "1970",
       {"S L Glashow", "J Iliopoulos", "L Maiani"}},
      {"hepthesis/example/mythesis.bib",
       6,
       "Brianti:2004qq",
       "The Large Hadron Collider project: Historical account",
       "2004",
       {"G Brianti"}},
      {"pseudo/doc/pseudo.bib",
       5,
       "Graham:1994",
       "Concrete Mathematics: A Foundation for Computer Science",
       "1994",
       {"Ronald L. Graham", "Donald E. Knuth", "Oren Patashnik"}},
      {"biocon/literature.bib", 5, "Plants", "International Code of Botanical Nomenclature", "1993", {}},
  };
  for (const auto& each : cases) {
    std::ifstream in(docs + each.file);
    ASSERT_TRUE(in) << each.file << " (texlive-science-doc)";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const json read = readBibliography("bibtex", text);
    // Counts the entries of the whole file, not just the one looked up, so an entry lost or split
    // in two shows up even when the one named by the key reads well.
    ASSERT_EQ(read.size(), each.entries) << each.file;
    const auto found =
        std::find_if(read.begin(), read.end(), [&](const json& r) { return r.at("key") == each.key; });
    // Must stop the test here, because `found` is dereferenced right below.
    ASSERT_NE(found, read.end()) << each.key;
    EXPECT_EQ(found->at("title"), each.title) << each.key;
    EXPECT_EQ(found->at("year"), each.year) << each.key;
    EXPECT_EQ(found->at("error"), "") << each.key;
    std::vector<std::string> authors;
    for (const json& author : found->at("authors")) authors.push_back(author.at("full_name"));
    if (!each.authors.empty()) {
      EXPECT_EQ(authors, each.authors) << each.key;
    } else {
      // This branch holds the first name of the one case without authors, so a second case with an
      // empty list would be compared with W. Greuter too.
      EXPECT_GE(authors.size(), 5u) << each.key << ": the names written as they are";
      EXPECT_EQ(authors.front(), "W. Greuter");
    }
  }
}

// In the broken entry the last brace closes the title instead of the entry, so the entry is still
// open when the next @article begins. The reader has to notice that and start afresh there. The
// raw string ends at the first closing parenthesis followed by a quote, so entries added here must
// not contain that pair.
TEST(FixtureBibliography, LaTeXIsDecodedAndABrokenEntryIsAnErrorOnItsLine) {
  const std::string bib = R"(@string{mh = "Monatshefte f{\"u}r Mathematik und Physik"}
@article{goedel1931,
  author = {G\"odel, Kurt},
  title = {\"Uber formal unentscheidbare S\"atze der {P}rincipia {M}athematica},
  journal = mh,
  year = 1931,
}
@book{knuth1984,
  author = "Donald E. Knuth",
  title = {The \TeXbook},
  year = {1984},
}
@article{broken,
  author = {A. Broken},
  title = {Missing its closing brace,
  year = {2001}
}
@article{after,
  author = {Lamport, Leslie and Knuth, Donald E.},
  title = {After the broken one},
  year = {2002}
})";
  const json read = readBibliography("bibtex", bib);
  // Four, not five: the @string line defines a macro and is not a reference.
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].at("title"), "Über formal unentscheidbare Sätze der Principia Mathematica");
  // A name written family first is turned round, after its accent is decoded.
  EXPECT_EQ(read[0].at("authors")[0].at("full_name"), "Kurt Gödel");
  EXPECT_EQ(read[0].at("venue"), "Monatshefte für Mathematik und Physik") << "a @string macro";
  EXPECT_EQ(read[1].at("title"), "The TeXbook");
  EXPECT_EQ(read[2].at("error"), "Line 13: this entry's braces do not close before the next entry begins.");
  EXPECT_EQ(read[3].at("error"), "");
  EXPECT_EQ(read[3].at("title"), "After the broken one") << "the entry after a broken one reads whole";
  EXPECT_EQ(read[3].at("authors").size(), 2u);

  // The seeded title matches none of the entries, so the three readable ones all count as ready.
  auto papers = storeWith("Nothing alike");
  FixtureImports imports({{"project_id", "p1"}, {"run_ms", 0}}, papers);
  const json report = json::parse(imports.answer("/api/v1", importRequest("preview", bib, "")).body);
  EXPECT_EQ(report.at("counts"), json::parse(R"({"ready":3,"pdfs":0,"duplicate":0,"error":1})"));
  EXPECT_EQ(report.at("entries")[2].at("status"), "error");
}

TEST(FixtureBibliography, RisAndCslJsonGiveTheirAuthors) {
  const std::string ris =
      "TY  - JOUR\nAU  - Turing, Alan M.\nTI  - On computable numbers\nPY  - 1936\nER  - \n"
      "TY  - BOOK\nAU  - Hopper, Grace\nTI  - Unfinished\nPY  - 1952\n";
  const json fromRis = readBibliography("ris", ris);
  ASSERT_EQ(fromRis.size(), 2u);
  EXPECT_EQ(fromRis[0].at("title"), "On computable numbers");
  EXPECT_EQ(fromRis[0].at("year"), "1936");
  EXPECT_EQ(fromRis[0].at("authors")[0].at("full_name"), "Alan M. Turing");
  EXPECT_EQ(fromRis[1].at("error"), "Line 6: this reference has no \"ER\" line before the next one begins.");

  const json csl = readBibliography(
      "csljson", R"([{"id":"noether","title":"Invariante Variationsprobleme","issued":{"date-parts":[[1918]]},
                      "author":[{"family":"Noether","given":"Emmy"}]}])");
  ASSERT_EQ(csl.size(), 1u);
  EXPECT_EQ(csl[0].at("authors")[0].at("full_name"), "Emmy Noether");
  EXPECT_EQ(csl[0].at("year"), "1918");
  // Broken JSON gives a single entry carrying the error, not an empty list, so the preview has
  // something to show. The value is missing after "title", on the third line.
  const json broken = readBibliography("csljson", "[\n{\"id\": \"a\",\n \"title\": }\n]");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].at("error"), "Line 3: this is not valid JSON.");
}

// Papers imported into a folder path are filed there, the folders made, and
// each is a whole paper that opens: its record, its PDF, its counts.
TEST(FixtureImports, ImportedPapersAreWholeAndFiledInTheFolderChosen) {
  auto papers = storeWith("Already kept");
  // The tree starts with folder 7 at the top; 10 is the id the next folder made is expected to
  // get.
  auto tree = std::make_shared<FixtureFolderTree>(json::parse(R"([{"id":7,"name":"Thesis","version":1}])"),
                                                  json::object(), 10);
  // Both callbacks hold the tree by shared pointer, so it lives as long as the store uses it. They
  // ignore the project, as there is one tree for all.
  papers->setFolders([tree](const std::string&) { return tree->layout(); },
                     [tree](const std::string&, const std::string& path) { return tree->folderAt(path); });
  FixtureImports imports({{"project_id", "p1"}, {"run_ms", 0}}, papers);
  // The page count expected below, 3, is the /Count of this PDF's page tree.
  const std::string pdf = "%PDF-1.4\n1 0 obj << /Type /Pages /Kids [] /Count 3 >> endobj\n%%EOF\n";
  const std::string zip = zipEntry("knuth1984.pdf", pdf);
  RecordedRequest start =
      importRequest("start",
                    "@book{knuth1984, author = {Knuth, Donald E.}, title = {The \\TeXbook}, "
                    "year = 1984}",
                    zip, "k1");
  // Thesis exists and Imported does not, so the path tests both finding a folder and making one.
  start.parts.push_back({"folder", "", "", "Thesis/Imported"});
  const json run = json::parse(imports.answer("/api/v1", start).body);
  ASSERT_EQ(finishedRun(imports, run.at("run_id").get<std::string>()).at("status"), "done");

  ASSERT_EQ(papers->size(), 2u);
  const json paper = answered(*papers, "GET", "/api/v1/papers/2");
  EXPECT_EQ(paper.at("title"), "The TeXbook");
  EXPECT_EQ(paper.at("year"), 1984);
  EXPECT_EQ(paper.at("authors")[0].at("full_name"), "Donald E. Knuth");
  EXPECT_EQ(paper.at("added_by").at("name"), "Ada Demo");
  EXPECT_EQ(paper.at("page_count"), 3);
  EXPECT_EQ(paper.at("has_file"), true);
  const auto layout = tree->layout();
  ASSERT_EQ(layout.size(), 2u) << "the folder Imported made inside Thesis";
  // The layout maps a folder's id to its parent's: 10 lies inside 7.
  EXPECT_EQ(layout.at(10), std::optional<std::int64_t>(7));
  EXPECT_EQ(paper.at("folder_ids"), json::array({10}));
  const json record = answered(*papers, "GET", "/api/v1/papers/2/record");
  EXPECT_EQ(record.at("authors")[0].at("name"), "Donald E. Knuth");
  RecordedRequest file;
  file.method = "GET";
  file.path = "/api/v1/papers/2/file";
  EXPECT_EQ(papers->answer(file).body, pdf);
  const json counts = answered(*papers, "GET", "/api/v1/projects/p1/library/counts");
  EXPECT_EQ(counts.at("all"), 2);
  // The paper is filed in folder 10 only, so its parent 7 has none directly but one in total.
  EXPECT_EQ(counts.at("folders").at("7"), json::parse(R"({"direct":0,"total":1})"));
  EXPECT_EQ(counts.at("folders").at("10"), json::parse(R"({"direct":1,"total":1})"));
  file.path = "/api/v1/papers/99/record";
  EXPECT_EQ(papers->answer(file).status, 404) << "a paper the library does not hold";
}

}  // namespace
}  // namespace quorvel::test
