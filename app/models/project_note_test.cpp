/*
 * Pins how note JSON is read when fields are missing, mistyped or repeated, and what is written
 * back out. The tests parse a JSON literal, build a value through its fromJson and compare what
 * the accessors return. One note without a text id throws, while the list reader drops such an
 * element and tells a reporter, which SkippedElements hooks for the length of a test. Titles taken
 * from a body run as a parameterized table.
 */
#include "models/project_note.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/json_helpers.h"
#include "models/skipped_element.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

ProjectNote noteOf(const char* json) { return ProjectNote::fromJson(Json::parse(json)); }

// Records what list readers leave out while it lives.
struct SkippedElements {
  // The lambda captures this, so the object must stay at one address while the reporter is set; a
  // copy or move would not carry the registration along.
  SkippedElements() {
    setSkippedElementReporter([this](const SkippedElement& skipped) { reports.append(skipped); });
  }
  // An empty reporter replaces the lambda, which would otherwise point at a destroyed object when
  // a later test skips an element.
  ~SkippedElements() { setSkippedElementReporter({}); }
  [[nodiscard]] QList<qsizetype> places() const {
    QList<qsizetype> out;
    for (const auto& report : reports) out.append(report.index);
    return out;
  }
  QList<SkippedElement> reports;
};

TEST(ProjectNote, RefusesAnObjectWithoutATextId) {
  EXPECT_THROW(noteOf(R"({"title": "No id"})"), JsonTypeError);
  EXPECT_THROW(noteOf(R"({"id": 12})"), JsonTypeError);
  EXPECT_THROW(noteOf(R"({"id": null})"), JsonTypeError);
  // The check is on type, not content: empty text passes, a number or null does not.
  EXPECT_EQ(noteOf(R"({"id": ""})").id(), u"") << "any text is an id";
}

TEST(ProjectNote, ListSkipsNotesWithoutAnIdAndReportsEach) {
  const SkippedElements skipped;
  // A note without an id cannot be opened, saved or deleted: the others are
  // kept and each one left out is reported with its place.
  const auto notes = ProjectNote::listFromJson(shareJson(Json::parse(R"([
    {"id": "n1", "title": "Kept"}, {"id": 7, "title": "Numeric id"}, "stray", {"title": "No id"},
    {"id": "n2"}])")));
  ASSERT_EQ(notes.size(), 2);
  EXPECT_EQ(notes[0].id(), u"n1");
  EXPECT_EQ(notes[1].id(), u"n2");
  // Places are zero-based positions in the incoming list, not in the result: 7 is at 1, "stray" at
  // 2 and the object without an id at 3, while "n2" at 4 is kept.
  EXPECT_EQ(skipped.places(), (QList<qsizetype>{1, 2, 3}));
  EXPECT_EQ(skipped.reports[1].reason, "it is not an object");
  EXPECT_EQ(skipped.reports[0].list, "project notes");

  // A default-constructed Json is null, which counts as no list and adds no report; the empty
  // object below is a wrong type and adds one with index -1.
  EXPECT_TRUE(ProjectNote::listFromJson(shareJson(Json())).isEmpty());
  EXPECT_EQ(skipped.reports.size(), 3) << "an absent list loses nothing";
  EXPECT_TRUE(ProjectNote::listFromJson(shareJson(Json::object())).isEmpty());
  EXPECT_EQ(skipped.places(), (QList<qsizetype>{1, 2, 3, -1})) << "an answer that is not a list";
}

TEST(ProjectNote, DefaultsOfABareNote) {
  // "no" is text rather than a boolean, so isMine falls back to true.
  const ProjectNote note = noteOf(R"({"id": "n1", "is_mine": "no"})");
  EXPECT_EQ(note.version(), 1);
  EXPECT_EQ(note.bodyMd(), u"");
  EXPECT_EQ(note.visibility(), u"private");
  EXPECT_EQ(note.source(), u"manual");
  EXPECT_TRUE(note.isMine()) << "only false makes a note someone else's";
  EXPECT_FALSE(noteOf(R"({"id": "n1", "is_mine": false})").isMine());
  EXPECT_FALSE(note.isPinned());
  EXPECT_EQ(note.displayTitle(), u"Untitled note");
}

TEST(ProjectNote, DisplayTitleFallsBackToTheBody) {
  // Three spaces count as a blank title, so the heading "# Plan" supplies the text; in the next
  // case the title has content and keeps its outer spaces.
  EXPECT_EQ(noteOf(R"({"id": "n", "title": "   ", "body_md": "# Plan\nmore"})").displayTitle(), u"Plan");
  EXPECT_EQ(noteOf(R"({"id": "n", "title": "  Plan B ", "body_md": "x"})").displayTitle(), u"  Plan B ");
}

TEST(ProjectNote, PaperIdsFromLinksAndCitations) {
  const ProjectNote note = noteOf(R"({"id": "n1", "links": [
      {"kind": "paper", "id": "12"}, {"kind": "paper", "id": "12", "origin": "manual"},
      {"kind": "paper", "id": "x"}, {"id": "7", "origin": "manual"}, {"kind": "note", "id": "3"},
      {"kind": "paper", "id": "7", "origin": "manual"}],
    "citations": [{"file_id": 5, "page": 3.7, "quote": "q"}, {"file_id": 9}, {"file_id": 5.2, "marker": 2}]})");
  // The second 12 and the second 7 are repeats, "x" is not an integer and 3 belongs to a note
  // link, which leaves 12 and 7.
  EXPECT_THAT(note.linkedPaperIds(), ElementsAre(12, 7));
  // The first link has no origin and reads as "body", so 12 comes from the second link; 7 appears
  // twice because this list is not deduplicated.
  EXPECT_THAT(note.manualPaperIds(), ElementsAre(12, 7, 7));
  EXPECT_EQ(note.links()[3].kind(), u"paper") << "a link without a kind is a paper link";
  EXPECT_EQ(note.links()[0].origin(), u"body");
  // Fractions are cut before repeats are removed: 5.2 becomes 5, which the first citation already
  // gave.
  EXPECT_THAT(note.citedFileIds(), ElementsAre(5, 9));
  EXPECT_EQ(note.citations()[0].page(), 3);
}

TEST(NoteCitation, SendsTheMarkerOnlyWhenPresent) {
  const auto cited =
      NoteCitation::fromJson(shareJson(Json::parse(R"({"file_id": 4812, "page": 3.7, "quote": "Q"})")));
  // Comparing the dump fixes the key order as well as the values; an absent marker leaves its key
  // out instead of sending null.
  EXPECT_EQ(cited.toJson().dump(), R"({"file_id":4812,"page":3,"quote":"Q"})");
  const auto marked = NoteCitation::fromJson(shareJson(Json::parse(R"({"marker": 2, "quote": 5})")));
  // A missing number is sent as 0 and the mistyped quote as empty text, so the three basic keys
  // are present even for a poor citation.
  EXPECT_EQ(marked.toJson().dump(), R"({"file_id":0,"page":0,"quote":"","marker":2})");
  // Reading back what was sent changes nothing further, since 3.7 was already cut to 3 the first
  // time.
  EXPECT_EQ(NoteCitation::fromJson(shareJson(cited.toJson())).toJson(), cited.toJson());
}

TEST(ProjectNote, ReadsANoteSavedFromAsk) {
  const ProjectNote note = noteOf(R"({
    "id": "note-3f9", "title": "Why attention works", "body_md": "## Summary\nAttention...", "version": 6,
    "tags": ["theory", 4, "reading"], "folder_id": 31, "file_id": 4812, "is_pinned": true,
    "updated_at": "2024-06-01T09:15:00Z", "is_mine": true, "author_name": "Ada", "visibility": "project",
    "source": "ask", "links": [], "citations": []})");
  EXPECT_EQ(note.version(), 6);
  EXPECT_EQ(note.displayTitle(), u"Why attention works");
  // The number 4 among the tags is dropped without disturbing the order of the others.
  EXPECT_THAT(note.tags(), ElementsAre("theory", "reading"));
  EXPECT_EQ(note.folderId(), 31);
  EXPECT_EQ(note.fileId(), 4812);
  EXPECT_TRUE(note.isPinned());
  // QDateTime equality compares the instant, so this holds in whatever time zone the test runs.
  EXPECT_EQ(note.updatedAt(), QDateTime(QDate(2024, 6, 1), QTime(9, 15), Qt::UTC).toLocalTime());
  EXPECT_EQ(note.authorName(), u"Ada");
  EXPECT_EQ(note.visibility(), u"project");
  EXPECT_EQ(note.source(), u"ask");
}

struct TitleCase {
  const char* name;
  const char* body;
  const char* title;
};

class TitleFromBodyTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromBodyTest, TakesTheFirstNonEmptyLine) {
  EXPECT_EQ(titleFromBody(QString::fromUtf8(GetParam().body)), QString::fromUtf8(GetParam().title));
}

// In the first case the lines "", "  " and "##" are empty once hashes and blanks are gone, so the
// fourth line gives "Results: final". A space before "#" ends the leading run before it starts,
// which is why the indented hash stays. GoogleTest needs the generated case names to be unique.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TitleFromBodyTest,
    ::testing::Values(TitleCase{"HeadingAfterBlankLines", "\n  \n##\n## Results: final \nbody",
                                "Results: final"},
                      TitleCase{"HashWithoutSpace", "#tag notes", "tag notes"},
                      TitleCase{"OnlyBlanksAndHashes", "\n###\n  \n#", "Untitled note"},
                      TitleCase{"CarriageReturnTrimmed", "\r\nFirst line\r\nsecond", "First line"},
                      TitleCase{"HashOnlyAtStart", "Issue #4 # open", "Issue #4 # open"},
                      TitleCase{"IndentedHashKept", "  # not a heading", "# not a heading"},
                      TitleCase{"NotShortened", "**Bold** text that goes on", "**Bold** text that goes on"},
                      TitleCase{"Empty", "", "Untitled note"}),
    test::CaseName());

TEST(NoteLinkTarget, InsertsAWikiLink) {
  const auto target =
      NoteLinkTarget::fromJson(shareJson(Json::parse(R"({"kind": "note", "id": "abc", "title": "Plan"})")));
  EXPECT_EQ(target.toWikiLink(), u"[[note:abc|Plan]]");
  const auto paper =
      NoteLinkTarget::fromJson(shareJson(Json::parse(R"({"id": "4812", "detail": "Vaswani, 2017"})")));
  // An absent kind becomes "paper" and an absent title stays empty, which still yields a link with
  // its bar and an empty label.
  EXPECT_EQ(paper, (NoteLinkTarget{QStringLiteral("paper"), QStringLiteral("4812"), QString(),
                                   QStringLiteral("Vaswani, 2017")}));
  EXPECT_EQ(paper.toWikiLink(), u"[[paper:4812|]]");
  const auto awkward = NoteLinkTarget::fromJson(
      shareJson(Json::parse(R"({"kind": "paper", "id": "7", "title": "Graphs [draft] | part 2"})")));
  // "]" turns into ")" and "|" is removed, leaving two spaces, because those characters delimit
  // the link; "[" does no harm and stays.
  EXPECT_EQ(awkward.toWikiLink(), u"[[paper:7|Graphs [draft)  part 2]]") << "the label reads back whole";
}

TEST(NoteTemplate, ReadsATemplate) {
  const auto reading = NoteTemplate::fromJson(shareJson(Json::parse(R"({"id": "t1", "name": "Reading notes",
    "body_md": "# {{title}}\n{{authors}}", "built_in": true, "description": ""})")));
  // An empty description reads as none, so the expected value holds nullopt rather than empty
  // text.
  EXPECT_EQ(reading, (NoteTemplate{QStringLiteral("t1"), QStringLiteral("Reading notes"),
                                   QStringLiteral("# {{title}}\n{{authors}}"), true, std::nullopt}));
  EXPECT_FALSE(NoteTemplate::fromJson(shareJson(Json::parse(R"({"built_in": "true"})"))).builtIn);
}

}  // namespace
}  // namespace quorvel
