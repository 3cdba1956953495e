/*
 * Checks narrowedPaperList on a small fixed library by comparing the ids it answers, in order,
 * with those expected. Tables of cases run the narrowing and the sorting, each case as a request
 * of its own built by request and read back by ids. The last test walks pages by number and by
 * cursor. The expected ids follow from the records and the folder tree at the top, so a change to
 * either can shift many cases.
 */
#include "fixture_paper_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel::test {
namespace {

using json = nlohmann::json;

// Folder 1 holds folder 2; paper 10 is filed in 1, 11 in 2, 12 nowhere; 13
// is archived and 14 deleted; 15 belongs to another project.
const json kPapers = json::parse(R"([
  {"id": 10, "project_id": "p1", "title": "Beta", "year": 2010, "folder_ids": [1], "is_starred": true,
   "read_state": "unread", "language": "en", "has_file": true, "created_at": "2026-01-03T00:00:00Z",
   "authors": [{"full_name": "Zoe Quill"}], "tags": [{"name": "Maths"}, {"name": "notation"}]},
  {"id": 11, "project_id": "p1", "title": "alpha", "year": 2020, "folder_ids": [2], "is_starred": false,
   "read_state": "read", "language": "fr", "has_file": false, "created_at": "2026-01-01T00:00:00Z",
   "authors": [{"full_name": "Ann Ode"}], "tags": [{"name": "maths"}], "abstract": "On graphs."},
  {"id": 12, "project_id": "p1", "title": "Gamma", "folder_ids": [], "is_starred": false,
   "read_state": "unread", "language": "en", "created_at": "2026-01-02T00:00:00Z", "tags": []},
  {"id": 13, "project_id": "p1", "title": "Archived one", "folder_ids": [1], "archived": true},
  {"id": 14, "project_id": "p1", "title": "Deleted one", "folder_ids": [1], "is_starred": true,
   "deleted_at": "2026-01-05T00:00:00Z"},
  {"id": 15, "project_id": "p2", "title": "Elsewhere", "folder_ids": [1]}
])");

// Reads child to parent: folder 2 lies in folder 1.
const FolderParents kParents{{2, 1}};

// Builds a request for project "p1" and adds the case's parameters to it. The pairs come as a
// list, not a map, so that a key such as "tags" can be given twice.
RecordedRequest request(std::vector<std::pair<std::string, std::string>> params) {
  RecordedRequest out;
  out.method = "GET";
  out.path = "/api/v1/papers";
  out.params.emplace("project_id", "p1");
  for (auto& [key, value] : params) out.params.emplace(std::move(key), std::move(value));
  return out;
}

// Keeps the answer's order, so the same comparison serves the sorting tests. A missing "papers" or
// "id" throws and fails the test.
std::vector<int> ids(const json& answer) {
  std::vector<int> out;
  for (const auto& paper : answer.at("papers")) out.push_back(paper.at("id").get<int>());
  return out;
}

TEST(FixturePaperList, NarrowsToWhatTheRequestAsksFor) {
  // Paper 11 has the tag but is read, and 12 is unread without the tag, so 10 alone meets both
  // rules. Its tag is written "Maths", which also checks that case is ignored.
  const json smartMaths = {{"op", "and"},
                           {"rules",
                            {{{"field", "tag"}, {"op", "is"}, {"value", "maths"}},
                             {{"field", "read_state"}, {"op", "is"}, {"value", "unread"}}}}};
  // Paper 11 comes in by its language and 10 by its star; 12 has neither.
  const json eitherLanguage = {{"op", "or"},
                               {"rules",
                                {{{"field", "language"}, {"op", "is"}, {"value", "fr"}},
                                 {{"field", "starred"}, {"op", "is"}, {"value", true}}}}};
  const json unknownField = {{"op", "and"}, {"rules", {{{"field", "venue"}, {"op", "is"}, {"value", "x"}}}}};
  // Papers 13 and 14 are filed in folder 1 and belong to the project, so the folder cases also
  // check that archived and deleted papers stay out. Paper 14 is starred as well, which does the
  // same for the favourites.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> params;
    std::vector<int> expected;
  } cases[] = {
      {"the whole project, without its archived and deleted papers", {}, {10, 11, 12}},
      {"a folder alone", {{"folder_id", "1"}, {"include_child_folders", "false"}}, {10}},
      {"a folder with its subfolders", {{"folder_id", "1"}, {"include_child_folders", "true"}}, {10, 11}},
      {"a subfolder", {{"folder_id", "2"}, {"include_child_folders", "true"}}, {11}},
      {"a folder that holds nothing", {{"folder_id", "99"}}, {}},
      {"favourites leave out a deleted starred paper", {{"shelf", "favourites"}}, {10}},
      {"the archived shelf", {{"shelf", "archived"}}, {13}},
      {"the deleted shelf", {{"shelf", "deleted"}}, {14}},
      {"words in a title, in any case", {{"query", "ALPHA"}}, {11}},
      {"words in an abstract", {{"query", "graphs"}}, {11}},
      {"an author's name", {{"query", "quill"}}, {10}},
      {"the papers without a year", {{"query", "year:none"}}, {12}},
      {"the papers without a year, in any case, with words", {{"query", " Year:None gam "}}, {12}},
      {"words no paper without a year holds", {{"query", "year:none alpha"}}, {}},
      {"every tag asked for", {{"tags", "maths"}, {"tags", "notation"}}, {10}},
      {"any tag asked for", {{"tags", "notation"}, {"tags", "maths"}, {"tag_mode", "any"}}, {10, 11}},
      {"a read state", {{"read_state", "unread"}}, {10, 12}},
      {"a language", {{"language", "fr"}}, {11}},
      {"a smart folder's rules all holding", {{"filter", smartMaths.dump()}}, {10}},
      {"a smart folder's rules, one holding", {{"filter", eitherLanguage.dump()}}, {10, 11}},
      {"a rule on a field the list does not know", {{"filter", unknownField.dump()}}, {10, 11, 12}},
      {"a folder and a read state together",
       {{"folder_id", "1"}, {"include_child_folders", "true"}, {"read_state", "read"}},
       {11}},
  };
  for (const auto& c : cases) {
    const json answer = narrowedPaperList(kPapers, request(c.params), kParents);
    EXPECT_EQ(ids(answer), c.expected) << c.name;
    // The total counts the papers kept before paging. It equals the number of ids here because no
    // case asks for a page size and the default of 100 holds the whole library.
    EXPECT_EQ(answer.at("pagination").at("total"), c.expected.size()) << c.name;
  }
  RecordedRequest other = request({});
  // Replaces the parameters altogether, since request has already put "p1" among them.
  other.params = {{"project_id", "p2"}};
  EXPECT_EQ(ids(narrowedPaperList(kPapers, other, kParents)), std::vector<int>{15});
}

TEST(FixturePaperList, OrdersByTheSortAskedForWithMissingValuesLast) {
  // Paper 12 has neither a year nor authors, so it comes last by year in both directions, while by
  // title it takes its place as "Gamma". With "relevance" there is no key to reverse, and "desc"
  // leaves the list's order. By "added" the times run 3, 2 and 1 January for papers 10, 12 and 11.
  const struct {
    const char* sort;
    const char* direction;
    std::vector<int> expected;
  } cases[] = {
      {"relevance", "desc", {10, 11, 12}}, {"title", "asc", {11, 10, 12}}, {"title", "desc", {12, 10, 11}},
      {"year", "desc", {11, 10, 12}},      {"year", "asc", {10, 11, 12}},  {"added", "desc", {10, 12, 11}},
      {"authors", "asc", {11, 10, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ids(narrowedPaperList(kPapers, request({{"sort", c.sort}, {"direction", c.direction}}), kParents)),
        c.expected)
        << c.sort << " " << c.direction;
  }
}

TEST(FixturePaperList, PagesByNumberAndByCursorToTheEnd) {
  const json first = narrowedPaperList(kPapers, request({{"page", "1"}, {"page_size", "2"}}), kParents);
  EXPECT_EQ(ids(first), (std::vector<int>{10, 11}));
  EXPECT_EQ(first.at("pagination").at("has_more"), true);
  EXPECT_EQ(first.at("pagination").at("total"), 3);
  // Page 2 of size 2 starts at offset 2 and holds the one paper left of three.
  const json second = narrowedPaperList(kPapers, request({{"page", "2"}, {"page_size", "2"}}), kParents);
  EXPECT_EQ(ids(second), std::vector<int>{12});
  EXPECT_EQ(second.at("pagination").at("has_more"), false);

  std::vector<int> walked;
  std::string cursor;
  // Three papers at two a page need two rounds. The bound of five makes a "has_more" that stays
  // true fail the comparison below instead of looping without end.
  for (int pages = 0; pages < 5; ++pages) {
    std::vector<std::pair<std::string, std::string>> params{{"pagination", "cursor"}, {"page_size", "2"}};
    // The first round sends no cursor and so starts at 0; the second sends back the "2" it was
    // given.
    if (!cursor.empty()) params.emplace_back("cursor", cursor);
    const json page = narrowedPaperList(kPapers, request(params), kParents);
    const auto got = ids(page);
    walked.insert(walked.end(), got.begin(), got.end());
    if (!page.at("pagination").at("has_more").get<bool>()) {
      EXPECT_TRUE(page.at("pagination").at("next_cursor").is_null());
      break;
    }
    cursor = page.at("pagination").at("next_cursor").get<std::string>();
  }
  // Shows that the rounds together give each paper once, with none skipped or repeated where the
  // pages meet.
  EXPECT_EQ(walked, (std::vector<int>{10, 11, 12}));
  // A page past the end is an empty list, not an error.
  EXPECT_TRUE(
      ids(narrowedPaperList(kPapers, request({{"page", "9"}, {"page_size", "2"}}), kParents)).empty());
}

}  // namespace
}  // namespace quorvel::test
