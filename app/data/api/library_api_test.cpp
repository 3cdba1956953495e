// The library calls with logic of their own: the paper-list query, the
// reading of a page, ensureFolder's recovery and the summary's 404.

#include <gtest/gtest.h>

#include <string>

#include "data/api/library_api.h"
#include "data/service_test_fixture.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// One row of the query table: the options handed to papers() and the exact text they must produce
// for project "p1" with a page size of 25.
struct QueryCase {
  std::string name;
  PapersOptions options;
  std::string query;  // the query text as sent, after the base address
};

// Joins the service fixture, which provides the fake service and the client, with a table row as
// the test parameter.
class PapersQuery : public test::ServiceTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PapersQuery, SendsTheFiltersInOrder) {
  // An empty object is a valid page without papers, so the await succeeds and the request alone is
  // under test.
  service.on("GET", api("/papers"), FixtureReply::json(200, "{}"));
  LibraryApi library(client);
  (void)test::await(library.papers("p1", 25, GetParam().options));
  // Compares the whole target, so a changed order, an extra key or a different percent-encoding
  // fails the row.
  EXPECT_EQ(service.lastRequest().target, api("/papers?" + GetParam().query));
}

// The rows override only the fields they are about; the rest keep the defaults of PapersOptions,
// which is why sort=relevance, direction=desc and page=1 recur. A changed default therefore shows
// up in many rows at once. Where a row sets something that its expected text lacks, the drop is
// the point: page 3 under cursor paging, a blank query, an empty language, or the dates beside a
// named range.
const QueryCase queryCases[] = {
    {"onlyPageSize", {}, "project_id=p1&sort=relevance&direction=desc&page=1&page_size=25"},
    {"blankQueryDropped",
     {.query = "   "},
     "project_id=p1&sort=relevance&direction=desc&page=1&page_size=25"},
    {"queryTrimmedWithFolder",
     {.folderId = 4, .includeChildFolders = false, .query = "  deep nets "},
     "project_id=p1&folder_id=4&include_child_folders=false&query=deep%20nets&sort=relevance&direction=desc&"
     "page=1&"
     "page_size=25"},
    {"thenEqualToSortDropped",
     {.sort = "year", .then = "year", .thenDirection = "asc"},
     "project_id=p1&sort=year&direction=desc&page=1&page_size=25"},
    {"thenWithDirection",
     {.sort = "year", .then = "title", .thenDirection = "asc"},
     "project_id=p1&sort=year&direction=desc&then=title&then_direction=asc&page=1&page_size=25"},
    {"cursorPagingFirstPage",
     {.cursorPaging = true, .page = 3},
     "project_id=p1&sort=relevance&direction=desc&pagination=cursor&page_size=25"},
    {"cursorPagingNextPage",
     {.cursor = "c2", .cursorPaging = true},
     "project_id=p1&sort=relevance&direction=desc&pagination=cursor&cursor=c2&include_total=false&page_size="
     "25"},
    {"onlyDateFrom",
     {.dateFrom = "2020-01-01", .includeUndated = true},
     "project_id=p1&sort=relevance&direction=desc&page=1&page_size=25&date_field=published&date_range=custom&"
     "date_from=2020-01-01&include_undated=true"},
    {"namedRangeDropsDates",
     {.dateField = "added", .dateFrom = "2020", .dateRange = "last_year", .includeUndated = true},
     "project_id=p1&sort=relevance&direction=desc&page=1&page_size=25&date_field=added&date_range=last_year"},
    {"tagsShelfFilterAndFacets",
     {.filter = Json{{"op", "and"}},
      .hasNotes = true,
      .language = "",
      .readState = "unread",
      .shelf = "starred",
      .tagMode = "all",
      .tags = {"a", "b"},
      .topic = "ml"},
     "project_id=p1&sort=relevance&direction=desc&page=1&page_size=25&shelf=starred&filter=%7B%22op%22%3A%"
     "22and%22%7D&"
     "tags=a&tags=b&tag_mode=all&read_state=unread&topic=ml&has_notes=true"},
};

// The last argument names the instances. GoogleTest needs these names to be unique within the
// suite and built from letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Library, PapersQuery, ::testing::ValuesIn(queryCases), test::CaseName());

TEST(PaperPageReading, PaginationDecidesTotalAndMore) {
  // The entry 2 is not an object and is skipped, which leaves two papers. Without a paging object
  // the total falls back to that count, not to the three entries received.
  const PaperPage bare = PaperPage::fromJson(Json::parse(R"({"papers": [{"id": 1}, 2, {"id": 3}]})"));
  EXPECT_EQ(bare.papers.size(), 2);
  EXPECT_EQ(bare.total, 2);
  EXPECT_FALSE(bare.hasMore);
  EXPECT_FALSE(bare.nextCursor);

  // has_more is overruled when no cursor comes with it, as there would be nothing to ask the next
  // page with. The total 9.7 is cut to 9, not rounded to 10.
  const PaperPage noCursor =
      PaperPage::fromJson(Json::parse(R"({"pagination": {"has_more": true, "total": 9.7}})"));
  EXPECT_FALSE(noCursor.hasMore);
  EXPECT_EQ(noCursor.total, 9);

  // Only the flag and a cursor together announce another page.
  const PaperPage more =
      PaperPage::fromJson(Json::parse(R"({"pagination": {"has_more": true, "next_cursor": "n"}})"));
  EXPECT_TRUE(more.hasMore);
  EXPECT_EQ(more.nextCursor, QStringLiteral("n"));

  // A cursor of the wrong type is an error, not a quiet end of the list.
  EXPECT_THROW(PaperPage::fromJson(Json::parse(R"({"pagination": {"next_cursor": 5}})")), JsonTypeError);
}

// Shared set-up for the calls that go beyond one plain request, with helpers that script the
// service's answers.
class LibraryService : public test::ServiceTest {
 protected:
  // Base classes are constructed before members, so client exists by the time this initializer
  // uses it.
  LibraryApi library{client};

  // Scripts a failed folder creation. The reason is pasted into the JSON text unescaped, so pass
  // only plain words without quotes or backslashes.
  void answerCreateWith(int status, const std::string& reason) {
    service.on("POST", api("/projects/p/folders"),
               FixtureReply::json(
                   status, R"({"error": {"code": "conflict", "message": "Taken", "details": {"reason": ")" +
                               reason + R"("}}})"));
  }
  // Takes the tree as the JSON text of an array of nodes, whose nested folders sit under
  // "children".
  void treeIs(const std::string& tree) {
    service.on("GET", api("/projects/p/folders/tree"), FixtureReply::json(200, tree));
  }
};

// A successful creation gives its id directly. The body check also pins the compact JSON and the
// parent sent as parent_id.
TEST_F(LibraryService, EnsureFolderGivesTheCreatedId) {
  service.on("POST", api("/projects/p/folders"), FixtureReply::json(201, R"({"id": 31})"));
  EXPECT_EQ(test::await(library.ensureFolder("p", "Inbox", 4)), 31);
  EXPECT_EQ(service.lastRequest().body, R"({"name":"Inbox","parent_id":4})");
}

TEST_F(LibraryService, EnsureFolderFindsTheTakenNameIgnoringCaseAndBlanks) {
  answerCreateWith(409, "folder_name_taken");
  // " inbox " must match "Inbox" once blanks and case are set aside, so the answer is 2.
  treeIs(R"([{"id": 1, "name": "Other"}, {"id": 2, "name": " inbox "}])");
  EXPECT_EQ(test::await(library.ensureFolder("p", "Inbox")), 2);
}

TEST_F(LibraryService, EnsureFolderSearchesUnderTheParentDepthFirst) {
  answerCreateWith(409, "folder_name_taken");
  // Folder 1 bears the wanted name too but does not lie below folder 5, so a search that ignored
  // the parent would give 1 instead of 6.
  treeIs(
      R"([{"id": 1, "name": "Inbox", "children": [{"id": 5, "children": [{"id": 6, "name": "INBOX"}]}]}])");
  EXPECT_EQ(test::await(library.ensureFolder("p", "inbox", 5)), 6);
  // A folder whose name is missing is named "Untitled folder".
  EXPECT_EQ(test::await(library.ensureFolder("p", "untitled folder", 1)), 5);
}

// Parent 99 is not in the tree. The top-level "Inbox" must not be taken in its place, and the
// caller gets the first 409 back.
TEST_F(LibraryService, EnsureFolderPassesTheConflictOnWhenNothingMatches) {
  answerCreateWith(409, "folder_name_taken");
  treeIs(R"([{"id": 1, "name": "Inbox"}])");
  const RequestFailure failure = test::failureOf(library.ensureFolder("p", "Inbox", 99));
  EXPECT_EQ(failure.statusCode(), 409);
}

// Recovery needs both the status 409 and the reason folder_name_taken; each half of this test
// supplies just one of them.
TEST_F(LibraryService, EnsureFolderReadsNoTreeForOtherFailures) {
  answerCreateWith(409, "folder_locked");
  EXPECT_EQ(test::failureOf(library.ensureFolder("p", "Inbox")).statusCode(), 409);
  // Scripting the same route again replaces the earlier answer, so the second call meets the 500.
  answerCreateWith(500, "folder_name_taken");
  EXPECT_EQ(test::failureOf(library.ensureFolder("p", "Inbox")).statusCode(), 500);
  // Covers both calls above: neither failure may cost a tree request.
  EXPECT_TRUE(service.requestsTo(api("/projects/p/folders/tree")).empty());
}

// Only a 404 means "no summary". The 500 must surface, or an outage would look like a paper
// without one.
TEST_F(LibraryService, SummaryIsAbsentOn404Only) {
  service.on("GET", api("/papers/3/summary"), FixtureReply::json(404, R"({"error": {"message": "none"}})"));
  EXPECT_FALSE(test::await(library.summary(3)).has_value());
  service.on("GET", api("/papers/3/summary"), FixtureReply::json(500, "{}"));
  EXPECT_EQ(test::failureOf(library.summary(3)).statusCode(), 500);
}

// The HTTP status is 200, yet a primary id of 0 counts as missing. The failure is found in the
// answer itself and so carries no status code.
TEST_F(LibraryService, ImportVersionWithoutAPrimaryIdFails) {
  service.on("POST", api("/papers/3/versions/import"), FixtureReply::json(200, R"({"primary_paper_id": 0})"));
  try {
    (void)test::await(library.importVersion(3, "x", "doi"));
    // By default FAIL records the failure and returns from the test; it does not throw, so the
    // handler below cannot swallow it.
    FAIL() << "no failure";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), QStringLiteral("The service did not return the new version."));
    EXPECT_FALSE(error.statusCode());
  }
}

}  // namespace
}  // namespace quorvel
