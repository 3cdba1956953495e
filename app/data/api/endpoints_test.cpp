// Every endpoint operation against the scripted service: the request it sends
// (method, encoded target with its query, body, headers) and how it reads a
// realistic answer.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/citation_graph.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/library_counts.h"
#include "models/paper.h"
#include "models/paper_summaries.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// The reply is scripted under the decoded path, while the sent target is compared in its encoded
// form with the query. A row whose id needs escaping therefore spells it twice: `/projects/p
// 1/search` for the script and `/projects/p%201/search?...` for the check.
TEST_P(EndpointTable, SendsItsRequestAndReadsTheAnswer) {
  const EndpointCase& row = GetParam();
  // This has to come before the call, which needs an answer waiting for it.
  service.on(row.method, api(row.path), row.reply);
  QuorvelApi quorvel(client);

  // The row's lambda is a coroutine that holds a reference to `quorvel`. The local outlives it
  // because `await` runs the task to its end here, and the request is recorded by the time it is
  // looked up below.
  const std::string read = test::await(row.call(quorvel));

  // Just the last request is compared, so an operation that sent several would be judged by its
  // final one.
  const auto sent = service.lastRequest();
  EXPECT_EQ(sent.method, row.method);
  EXPECT_EQ(sent.target, api(row.target));
  // An empty `body` in the row means no bytes at all, which is not the same as `{}`: `setArchived`
  // must send nothing, `restorePaper` must send an empty object.
  if (row.body.empty()) {
    EXPECT_TRUE(sent.body.empty()) << sent.body;
  } else {
    // Both sides are parsed and dumped again, so a row's spacing need not match what was sent.
    // Keys and values must.
    EXPECT_EQ(Json::parse(sent.body).dump(), Json::parse(row.body).dump());
  }
  // A missing key is checked too: an operation that begins to send one fails its row until the row
  // names the key.
  if (row.idempotencyKey.empty()) {
    EXPECT_FALSE(sent.hasHeader("idempotency-key"));
  } else {
    EXPECT_EQ(sent.header("idempotency-key"), row.idempotencyKey);
  }
  // Each row turns its result into text, which lets operations with quite different return types
  // share one table.
  EXPECT_EQ(read, row.read);
}

// Must stay above the table. Globals of one file are initialised in the order they are defined,
// and `ok(paperJson)` copies this string while the table is being built. The rows that answer with
// it expect `12:On graphs`, so a change here changes them too.
const std::string paperJson = R"({"id": 12, "title": "On graphs"})";

// Gives `id:title`, which tells a paper read from the answer (`12:On graphs`) from one built out
// of nothing (`0:Untitled paper`).
std::string titleOf(const Paper& paper) { return std::to_string(paper.id()) + ":" + str(paper.title()); }

// The fields are positional, in the order of `EndpointCase`. No row here fills the last one, so
// these operations must all send no `Idempotency-Key`. Replies that are empty or oddly shaped are
// there on purpose: they fix the defaults an operation falls back to.
const EndpointCase endpointCases[] = {
    {"paper", "GET", "/papers/12", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return titleOf(co_await a.library.paper(12)); },
     "/papers/12", "", "12:On graphs"},
    {"searchWithOptions", "GET", "/projects/p 1/search", ok(R"({"hits": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An option reaches the query when it is set. The expected target holds the three set here,
       // after the `q` and `scope` that come from the plain arguments.
       SearchOptions options;
       options.paperId = 3;
       // A list becomes one `tags` pair per element in list order, `tags=a&tags=b`, not a single
       // joined value.
       options.tags = QStringList() << "a"
                                    << "b";
       options.yearTo = 2020;
       // The space in the project id must come out as `%20` in the path.
       co_return (co_await a.library.search("p 1", "graph", "all", options)).dump();
     },
     "/projects/p%201/search?q=graph&scope=all&paper_id=3&tags=a&tags=b&year_to=2020", "", R"({"hits":[]})"},
    {"searchExternal", "GET", "/external/search", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The call passes the search text alone, yet `page_size=10` is expected, so the operation
       // supplies that value itself. The space in the query is sent as `%20`, not as `+`.
       co_return (co_await a.library.searchExternal("x y")).dump();
     },
     "/external/search?query=x%20y&page_size=10", "", "{}"},
    {"createManualLeavesOutAbsentKeys", "POST", "/projects/p/papers", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The three `nullopt` arguments must leave no key behind, not even a null one. The 204
       // carries no paper, and the operation then gives a default one instead of failing.
       co_return titleOf(co_await a.library.createManual("p", "T", std::nullopt, 2021, std::nullopt,
                                                         std::nullopt, QList<qint64>() << 4));
     },
     "/projects/p/papers", R"({"title":"T","year":2021,"folder_ids":[4]})", "0:Untitled paper"},
    {"importExternal", "POST", "/projects/p/papers/import", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Unlike `createManual`, this sends its defaults: `folder_ids` as an empty list and
       // `process` as true, though the call names neither.
       co_return titleOf(co_await a.library.importExternal("p", "2101.1", "arxiv"));
     },
     "/projects/p/papers/import",
     R"({"source":"arxiv","external_id":"2101.1","folder_ids":[],"process":true})", "12:On graphs"},
    {"deletePaper", "DELETE", "/papers/12", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // There is no result to read, so `done` stands for having got here without an exception.
       co_await a.library.deletePaper(12);
       co_return "done";
     },
     "/papers/12", "", "done"},
    {"restorePaper", "POST", "/papers/12/restore", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The operation takes no data but still posts `{}`; an empty body would fail the row.
       co_return titleOf(co_await a.library.restorePaper(12));
     },
     "/papers/12/restore", "{}", "12:On graphs"},
    {"setArchived", "PUT", "/papers/12/archived", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The new state travels in the query, and the PUT has no body.
       co_return titleOf(co_await a.library.setArchived(12, true));
     },
     "/papers/12/archived?archived=true", "", "12:On graphs"},
    {"setFolders", "PUT", "/papers/12/folders", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The 5 is the version the change is based on. Here it goes into the body beside the
       // folders, whereas `star` puts it in the query.
       co_return titleOf(co_await a.library.setFolders(12, 5, QList<qint64>() << 1 << 2));
     },
     "/papers/12/folders", R"({"folder_ids":[1,2],"base_version":5})", "12:On graphs"},
    {"star", "PUT", "/papers/12/star", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // False has to be written out as `starred=false`; leaving it off would not say which way to
       // change the star.
       co_return titleOf(co_await a.library.star(12, 5, false));
     },
     "/papers/12/star?starred=false&base_version=5", "", "12:On graphs"},
    {"setReadState", "PUT", "/papers/12/read-state", ok(R"({"state":"read"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The state object is passed through as it is in both directions, with no model in between.
       co_return (co_await a.library.setReadState(12, Json::parse(R"({"state":"read"})"))).dump();
     },
     "/papers/12/read-state", R"({"state":"read"})", R"({"state":"read"})"},
    {"passageIdIsOneSegment", "GET", "/papers/12/passages/a/b", ok(R"({"text":"x"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The slash belongs to the id, so it must be sent as `%2F`. Sent bare it would split the id
       // into two path segments. The scripted path shows it decoded.
       co_return (co_await a.library.passage(12, "a/b")).dump();
     },
     "/papers/12/passages/a%2Fb", "", R"({"text":"x"})"},
    {"summarizeWithPreset", "POST", "/papers/12/summarize", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // `force=true` is expected although the call gives just the preset, so the operation adds
       // it.
       co_await a.library.summarize(12, QStringLiteral("short"));
       co_return "done";
     },
     "/papers/12/summarize?force=true&preset=short", "", "done"},
    {"process", "POST", "/papers/12/process", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // No body at all is expected here, in contrast to the `{}` that `restorePaper` posts.
       co_await a.library.process(12);
       co_return "done";
     },
     "/papers/12/process", "", "done"},
    {"duplicates", "GET", "/projects/p/papers/duplicates",
     ok(R"({"total": 3, "pairs": [{"id": 7, "reason": "doi", "recommended_paper_id": 2.9,
           "version_candidate": true, "papers": [{"id": 2}, 5]}, {"id": "d2"}, 4]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer mixes good and bad values to fix how each is read. The number 7 as `id` gives
       // empty text, 2.9 as the recommended paper gives 2, and the pair that is just 4 is dropped.
       const DuplicatePage page = co_await a.library.duplicates("p");
       // The total is the service's own 3, not a count of the pairs, of which two are kept.
       std::string out = std::to_string(page.total);
       for (const auto& pair : page.pairs) {
         // Appended piece by piece: g++ 12 at -O3 stops on a false
         // -Wstringop-overflow in `"literal" + std::string`.
         out.append("|").append(str(pair.id)).append(",").append(str(pair.reason)).append(",");
         out.append(std::to_string(pair.recommendedPaperId)).append(",");
         // Elements of `papers` that are not objects are dropped as well: `[{"id": 2}, 5]` counts
         // as 1. The second pair has nothing but an id and shows the defaults, `d2,,0,-,0`.
         out.append(pair.versionCandidate ? "v" : "-").append(",").append(std::to_string(pair.papers.size()));
       }
       co_return out;
     },
     "/projects/p/papers/duplicates", "", "3|,doi,2,v,1|d2,,0,-,0"},
    {"bulkMoveWithoutFolderSendsNull", "POST", "/projects/p/papers/bulk",
     ok(R"({"done": 1, "failed": [{"paper_id": 9, "reason": "locked"}, {"paper_id": 8}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A move without a folder must send `folder_id` as null; a body without the key would not
       // match.
       const BulkResult r = co_await a.library.bulk("p", "move", QList<qint64>() << 8 << 9);
       // The second failure has no reason and reads as empty text, hence the bare `8` at the end.
       // Indexing relies on the scripted answer holding two failures.
       co_return std::to_string(r.done) + "|" + std::to_string(r.failed[0].id) + str(r.failed[0].reason) +
           "|" + std::to_string(r.failed[1].id) + str(r.failed[1].reason);
     },
     "/projects/p/papers/bulk", R"({"paper_ids":[8,9],"action":"move","folder_id":null})", "1|9locked|8"},
    {"bulkTagHasNoFolderKey", "POST", "/projects/p/papers/bulk", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The 3 is given but must not show up in the body, because the action is `tag` and not
       // `move`. The empty answer counts as 0 done.
       co_return std::to_string(
           (co_await a.library.bulk("p", "tag", QList<qint64>() << 8, 3, Json::parse(R"({"name":"x"})")))
               .done);
     },
     "/projects/p/papers/bulk", R"({"paper_ids":[8],"action":"tag","tag":{"name":"x"}})", "0"},
    {"linkVersionsAnsweredEmpty", "POST", "/projects/p/papers/versions/link", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer names no primary paper, so the first id passed, 3, takes its place. The paper
       // itself falls back to the default one.
       const VersionLink link = co_await a.library.linkVersions("p", 3, 4);
       co_return std::to_string(link.primaryId) + "|" + titleOf(link.paper);
     },
     "/projects/p/papers/versions/link", R"({"paper_ids":[3,4]})", "3|0:Untitled paper"},
    {"mergePapers", "POST", "/projects/p/papers/merge", ok(R"({"kept_paper_id": 4, "paper": {"id": 4}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ids are sent as one list in argument order, 3 before 4. The kept id and the paper are
       // read from the answer.
       const MergeResult merged = co_await a.library.mergePapers("p", 3, 4);
       co_return std::to_string(merged.keptId) + "," + std::to_string(merged.mergedId) + "," +
           std::to_string(merged.paper.id());
     },
     "/projects/p/papers/merge", R"({"paper_ids":[3,4]})", "4,4,4"},
    {"importVersion", "POST", "/papers/3/versions/import",
     ok(R"({"primary_paper_id": 3, "paper": {"id": 9}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The call takes the external id first and the source second. The slash in `10.1/x` needs
       // no escaping because the id travels in the body.
       const VersionLink link = co_await a.library.importVersion(3, "10.1/x", "doi");
       co_return std::to_string(link.primaryId) + "," + std::to_string(link.paper.id());
     },
     "/papers/3/versions/import", R"({"source":"doi","external_id":"10.1/x"})", "3,9"},
    {"folderTree", "GET", "/projects/p/folders/tree",
     ok(R"([{"id": 1, "name": "A", "children": [{"id": 2}]}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The child folder has no name in the answer and reads as `Untitled folder`. The root has
       // one, which is kept.
       const auto tree = co_await a.library.folderTree("p");
       co_return str(tree[0].name()) + "/" + str(tree[0].children()[0].name());
     },
     "/projects/p/folders/tree", "", "A/Untitled folder"},
    {"moveFolderToTopLevel", "PATCH", "/projects/p/folders/5/move", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // No parent means the top level and has to be sent as null, so that it differs from a body
       // that says nothing about the parent. An empty answer reads as `{}`.
       co_return (co_await a.library.moveFolder("p", 5, 2, std::nullopt)).dump();
     },
     "/projects/p/folders/5/move", R"({"parent_id":null,"base_version":2})", "{}"},
    {"deleteFolder", "DELETE", "/projects/p/folders/5", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The base version goes into the query and the DELETE has no body, as with `deleteTag`.
       co_await a.library.deleteFolder("p", 5, 2);
       co_return "done";
     },
     "/projects/p/folders/5?base_version=2", "", "done"},
    {"smartFoldersWithDefaults", "GET", "/projects/p/smart-folders",
     ok(R"([{"id": 3, "filter": [1], "paper_count": 4, "sort": {"by": "year"}}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Three defaults meet here: the missing name becomes `Smart folder`, the `filter` that is a
       // list is replaced by `{}`, and the `sort` that is a proper object is kept.
       const auto folders = co_await a.library.smartFolders("p");
       const SmartFolder& f = folders[0];
       co_return std::to_string(f.id) + "," + str(f.name) + "," + f.filter.dump() + "," +
           std::to_string(f.paperCount) + "," + f.sort.dump();
     },
     "/projects/p/smart-folders", "", R"(3,Smart folder,{},4,{"by":"year"})"},
    {"updateSmartFolderNameOnly", "PATCH", "/projects/p/smart-folders/3", ok(R"({"id": 3, "name": "N"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A `nullopt` leaves its key out, so the PATCH names just what should change.
       co_return str((co_await a.library.updateSmartFolder("p", 3, std::nullopt, QStringLiteral("N"))).name);
     },
     "/projects/p/smart-folders/3", R"({"name":"N"})", "N"},
    {"updateSmartFolderNothing", "PATCH", "/projects/p/smart-folders/3", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With nothing to change the request is still sent, with `{}` as its body. The empty answer
       // gives a folder with id 0.
       co_return std::to_string((co_await a.library.updateSmartFolder("p", 3)).id);
     },
     "/projects/p/smart-folders/3", "{}", "0"},
    {"exportCitationsReadsHeaders", "POST", "/projects/p/citations/export",
     [] {
       // The headers are set after the reply is built, so a lambda called on the spot makes the
       // value for this field.
       FixtureReply reply = FixtureReply::bytes(200, "@article{x}", "application/x-bibtex");
       // The file name comes with a directory part, and the operation must keep the last piece:
       // `../refs.bib` is read as `refs.bib`. Otherwise a name from the service could point
       // outside the folder it is saved in.
       reply.headers = {{"Content-Disposition", "attachment; filename=\"../refs.bib\""},
                        {"X-Export-Count", "7"}};
       return reply;
     }(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The empty include object and the false preview must both be missing from the body. The
       // `ris` row below sends the two of them filled.
       const ExportedBibliography e = co_await a.library.exportCitations(
           "p", "bibtex", Json::object(), false, Json::parse(R"({"kind":"project"})"), "apa");
       // The fallbacks `-` and `-1` make an absent name or count visible in the text.
       co_return e.bytes.toStdString() + "|" + str(e.filename.value_or("-")) + "|" +
           std::to_string(e.exportCount.value_or(-1));
     },
     "/projects/p/citations/export", R"({"scope":{"kind":"project"},"format":"bibtex","style":"apa"})",
     "@article{x}|refs.bib|7"},
    {"exportCitationsCountWithTrailingText", "POST", "/projects/p/citations/export",
     [] {
       FixtureReply reply = FixtureReply::bytes(200, "x", "text/plain");
       // The count must be a number as a whole. `7 items` is treated as no count rather than as 7,
       // so the row expects `-1`.
       reply.headers = {{"X-Export-Count", "7 items"}};
       return reply;
     }(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With something to include and a preview wanted, `include` and `preview` join the body.
       const ExportedBibliography e = co_await a.library.exportCitations(
           "p", "ris", Json::parse(R"({"dois":true})"), true, Json::parse(R"({"kind":"project"})"), "apa");
       co_return std::to_string(e.exportCount.value_or(-1));
     },
     "/projects/p/citations/export",
     R"({"scope":{"kind":"project"},"format":"ris","style":"apa","include":{"dois":true},"preview":true})",
     "-1"},
    {"exportBibliographyPapersWin", "POST", "/projects/p/citations/export",
     FixtureReply::bytes(200, "A.", "text/plain"),
     [](QuorvelApi& a) -> QCoro::
                           Task<std::string> {
                             // Both a folder and papers are passed, and the papers win: the scope
                             // is `papers`, with neither the folder id 4 nor the subfolder flag in
                             // it.
                             co_return (co_await a.library.exportBibliography(
                                            "p", 4, true, QList<qint64>() << 1 << 2, "apa"))
                                 .toStdString();
                           },
     "/projects/p/citations/export",
     R"({"scope":{"kind":"papers","paper_ids":[1,2]},"format":"text","style":"apa"})", "A."},
    {"exportBibliographyFolder", "POST", "/projects/p/citations/export",
     FixtureReply::bytes(200, "", "text/plain"),
     [](QuorvelApi& a)
         -> QCoro::
             Task<std::string> {
               // Without papers the folder becomes the scope, and its flag is sent even when
               // false. An empty file is a valid answer of size 0.
               co_return std::to_string(
                   (co_await a.library.exportBibliography("p", 4, false, std::nullopt, "apa")).size());
             },
     "/projects/p/citations/export",
     R"({"scope":{"kind":"folder","folder_id":4,"include_subfolders":false},"format":"text","style":"apa"})",
     "0"},
    {"graphView", "GET", "/projects/p/graph", ok(R"({"nodes": [{"id": "n1"}], "edges": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Counting the nodes is enough to show that the answer was read into a `GraphView`.
       co_return std::to_string((co_await a.graph.view("p")).nodes().size());
     },
     "/projects/p/graph", "", "1"},
    {"graphRecomputeEmpty", "POST", "/projects/p/graph/recompute", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer has no `job_id`, which `recompute` reports as 0.
       co_return std::to_string(co_await a.graph.recompute("p"));
     },
     "/projects/p/graph/recompute", "{}", "0"},
    {"tagAddAnsweredEmpty", "POST", "/papers/12/tags", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The 204 gives a default paper here, while `removeFromPaper` throws on the same answer.
       co_return titleOf(co_await a.tags.addToPaper(12, "ml"));
     },
     "/papers/12/tags", R"({"name":"ml"})", "0:Untitled paper"},
    {"tagAcceptSuggestion", "POST", "/papers/12/tag-suggestions/4/accept", ok(paperJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Both ids sit in the path and no data goes with them, yet `{}` is posted.
       co_return titleOf(co_await a.tags.acceptSuggestion(12, 4));
     },
     "/papers/12/tag-suggestions/4/accept", "{}", "12:On graphs"},
    {"tagSetColor", "PATCH", "/tags/4/color", ok(R"({"id": 4, "name": "ml", "color": "red"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The colour comes before the version in the call; the two land under their own keys in the
       // body.
       const PaperTag tag = co_await a.tags.setColor(4, "red", 2);
       co_return str(tag.name()) + "," + str(tag.color().value_or("-"));
     },
     "/tags/4/color", R"({"color":"red","base_version":2})", "ml,red"},
    {"tagMerge", "POST", "/tags/4/merge", ok(R"({"id": 5})"),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return std::to_string((co_await a.tags.merge(4, 5, 2)).id()); },
     "/tags/4/merge", R"({"target_tag_id":5,"base_version":2})", "5"},
    {"tagDeleteSendsVersionInQuery", "DELETE", "/tags/4", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The version is the second argument and must reach the query, since this request carries
       // no body.
       co_await a.tags.deleteTag(4, 2);
       co_return "done";
     },
     "/tags/4?base_version=2", "", "done"},
    {"paletteRename", "PUT", "/projects/p/annotations/palette", ok(R"({"labels": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The caller passes the bare list, and the operation wraps it in an object under `labels`.
       co_return (co_await a.annotations.renamePalette(
                      "p", QList<Json>() << Json::parse(R"({"key":"yellow","name":"Key"})")))
           .dump();
     },
     "/projects/p/annotations/palette", R"({"labels":[{"key":"yellow","name":"Key"}]})", R"({"labels":[]})"},
    {"resolveFalse", "POST", "/annotations/a1/resolve", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The same endpoint resolves and reopens, so false has to be sent and not left out.
       co_return (co_await a.annotations.resolve("a1", false)).dump();
     },
     "/annotations/a1/resolve", R"({"resolved":false})", "{}"},
    {"editReply", "PATCH", "/annotation-replies/r1", ok(R"({"id": "r1"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The reply is returned as the service wrote it, as plain JSON.
       co_return (co_await a.annotations.editReply("r1", "b")).dump();
     },
     "/annotation-replies/r1", R"({"body":"b"})", R"({"id":"r1"})"},
    {"exportFileEmpty", "POST", "/annotations/export", FixtureReply::bytes(200, "", "application/pdf"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A 200 without bytes is an empty file, not a failure.
       co_return std::to_string(
           (co_await a.annotations.exportFile(Json::parse(R"({"format":"pdf"})"))).size());
     },
     "/annotations/export", R"({"format":"pdf"})", "0"},
    {"devicesEmpty", "GET", "/annotations/devices", FixtureReply::json(200, ""),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An empty body reads as no devices. A list with an element that is not an object fails
       // instead, as `DevicesWithANonObjectElementFail` shows.
       co_return std::to_string((co_await a.annotations.devices()).size());
     },
     "/annotations/devices", "", "0"},
    {"translationQuote", "GET", "/papers/12/translations/quote", ok(R"({"language": "de"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The quote keeps the answer it was read from, and dumping that shows nothing was lost on
       // the way. The pointer is dereferenced unchecked, so this row also needs it to be set.
       co_return (*(co_await a.translations.quote(12, "de")).raw()).dump();
     },
     "/papers/12/translations/quote?language=de", "", R"({"language":"de"})"},
    {"translationStart", "POST", "/papers/12/translations", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The language goes into the body here, while the quote puts it in the query.
       co_await a.translations.start(12, "de");
       co_return "done";
     },
     "/papers/12/translations", R"({"language":"de"})", "done"},
};

// `ValuesIn` copies the rows, and the table must be defined above this line to be filled by then.
INSTANTIATE_TEST_SUITE_P(Endpoints, EndpointTable, ::testing::ValuesIn(endpointCases), test::CaseName());

// Strict object operations refuse an answer that is not an object, where the
// lenient ones build defaults.
class StrictAnswers : public test::ServiceTest {};

// The first two answers have no body and the third is valid JSON of the wrong kind, so both ways
// of not being an object are covered. All three scripts are for different addresses and can be set
// up together.
TEST_F(StrictAnswers, EmptyAnswerFailsStrictOperations) {
  service.on("DELETE", api("/papers/12/tags/4"), FixtureReply::text(204, ""));
  service.on("DELETE", api("/annotation-replies/r1"), FixtureReply::text(204, ""));
  service.on("PUT", api("/papers/12/star"), FixtureReply::json(200, "[1]"));
  QuorvelApi quorvel(client);
  EXPECT_THROW((void)test::await(quorvel.tags.removeFromPaper(12, 4)), JsonTypeError);
  EXPECT_THROW((void)test::await(quorvel.annotations.deleteReply("r1")), JsonTypeError);
  // The table's `star` row shows the same operation accepting a paper; a list must not turn into a
  // default paper.
  EXPECT_THROW((void)test::await(quorvel.library.star(12, 1, true)), JsonTypeError);
}

// One bad element fails the whole list. Compare `duplicates`, which drops such elements and keeps
// the rest.
TEST_F(StrictAnswers, DevicesWithANonObjectElementFail) {
  service.on("GET", api("/annotations/devices"), FixtureReply::json(200, R"([{"id": "d"}, 3])"));
  QuorvelApi quorvel(client);
  EXPECT_THROW((void)test::await(quorvel.annotations.devices()), JsonTypeError);
}

}  // namespace
}  // namespace quorvel
