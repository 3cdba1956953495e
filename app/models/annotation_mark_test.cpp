/*
 * Checks how a mark is read from JSON: its defaults, its id, its note and ownership rules, its
 * replies and its geometry. The rules with several input shapes are table-driven, each with a case
 * struct, a fixture and one test body that parses the case's JSON and compares a result. The other
 * tests parse their objects directly. No state is shared between tests, so a new case needs only a
 * new table row.
 */
#include "models/annotation_mark.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// Json::parse gives a Json value, so this goes through the fromJson overload that first wraps it
// in a shared pointer.
AnnotationMark markOf(const char* json) { return AnnotationMark::fromJson(Json::parse(json)); }

TEST(AnnotationMark, EmptyObjectTakesEveryDefault) {
  // With no fields present, each expectation below pins a fallback, so changing a default in the
  // constructor or an accessor must be matched here.
  const AnnotationMark mark = AnnotationMark::fromJson(Json::object());
  EXPECT_EQ(mark.id(), u"");
  EXPECT_EQ(mark.clientId(), std::nullopt);
  EXPECT_EQ(mark.paperId(), 0);
  EXPECT_EQ(mark.kind(), u"note");
  EXPECT_EQ(mark.page(), 1);
  EXPECT_EQ(mark.body(), std::nullopt);
  EXPECT_EQ(mark.colourKey(), u"1");
  EXPECT_EQ(mark.geometry(), Json::object());
  EXPECT_EQ(mark.baseVersion(), 1);
  EXPECT_EQ(mark.visibility(), u"private");
  EXPECT_EQ(mark.userId(), std::nullopt);
  EXPECT_EQ(mark.reply(), std::nullopt);
  EXPECT_FALSE(mark.queued());
  EXPECT_TRUE(mark.hasNote()) << "the kind defaults to note";
}

// The expected id and client id are separate because they can differ: the id may come from either
// field, while the client id ignores "id".
struct IdCase {
  const char* name;
  const char* json;
  const char* id;
  std::optional<QString> clientId;
};

class AnnotationMarkIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(AnnotationMarkIdTest, TakesTheServiceIdThenTheClientId) {
  const AnnotationMark mark = markOf(GetParam().json);
  EXPECT_EQ(mark.id(), QString::fromUtf8(GetParam().id));
  EXPECT_EQ(mark.clientId(), GetParam().clientId);
}

// The rows cover the order of choice. A numeric "id" of 5 is passed over for "c-1", yet a numeric
// client id of 17 is accepted and gives the text "17". A null client id counts as missing, which
// leaves the id empty.
INSTANTIATE_TEST_SUITE_P(
    Ids, AnnotationMarkIdTest,
    ::testing::Values(
        IdCase{"NumericClientIdOnly", R"({"client_id": 17})", "17", QStringLiteral("17")},
        IdCase{"NumericIdDoesNotCount", R"({"id": 5, "client_id": "c-1"})", "c-1", QStringLiteral("c-1")},
        IdCase{"TextIdWins", R"({"id": "a-9", "client_id": "c-1"})", "a-9", QStringLiteral("c-1")},
        IdCase{"NullClientIdIsAbsent", R"({"client_id": null})", "", std::nullopt}),
    test::CaseName());

struct NoteCase {
  const char* name;
  const char* json;
  bool hasNote;
};

class AnnotationMarkNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(AnnotationMarkNoteTest, HasANoteByKindOrBody) {
  EXPECT_EQ(markOf(GetParam().json).hasNote(), GetParam().hasNote);
}

// A highlight needs a body with something other than white space: "  \n" trims to nothing and
// gives false. A mark of kind "note" gives true even without a body.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AnnotationMarkNoteTest,
    ::testing::Values(NoteCase{"HighlightBlankBody", R"({"kind": "highlight", "body": "  \n"})", false},
                      NoteCase{"HighlightNoBody", R"({"kind": "highlight"})", false},
                      NoteCase{"HighlightWithBody", R"({"kind": "highlight", "body": "check this"})", true},
                      NoteCase{"NoteWithoutBody", R"({"kind": "note"})", true}),
    test::CaseName());

TEST(AnnotationMark, GeometryMustBeAnObject) {
  // The reference returned by geometry() stays valid here because the temporary mark lives until
  // the comparison is done.
  EXPECT_EQ(markOf(R"({"geometry": [1, 2]})").geometry(), Json::object());
  // This mark is kept in a variable because the checks below use references into its data.
  const AnnotationMark mark = markOf(R"({"geometry": {"rects": [[0.1, 0.2, 0.3, 0.4]]}})");
  EXPECT_EQ(mark.geometry()["rects"][0][2], 0.3);
  // Comparing addresses rather than values proves the sharing, since a copy would have equal
  // contents at another address.
  EXPECT_EQ(&mark.geometry(), &(*mark.raw())["geometry"]) << "the geometry is shared, not copied";
}

// An absent userId stands for a caller with no user id to give, which leaves the flag as the only
// evidence.
struct MineCase {
  const char* name;
  const char* json;
  std::optional<QString> userId;
  bool mine;
};

class AnnotationMarkMineTest : public ::testing::TestWithParam<MineCase> {};

TEST_P(AnnotationMarkMineTest, MatchesAuthorOrServiceFlag) {
  EXPECT_EQ(markOf(GetParam().json).isMine(GetParam().userId), GetParam().mine);
}

// The author id can only confirm ownership, not rule it out: with author "u2" and user "u1", a
// true flag still gives true. The flag has to be a JSON boolean, so the text "true" is not enough.
INSTANTIATE_TEST_SUITE_P(
    Owners, AnnotationMarkMineTest,
    ::testing::Values(MineCase{"SameAuthor", R"({"author_id": "u1"})", QStringLiteral("u1"), true},
                      MineCase{"OtherAuthorButFlagged", R"({"author_id": "u2", "is_mine": true})",
                               QStringLiteral("u1"), true},
                      MineCase{"OtherAuthor", R"({"author_id": "u2"})", QStringLiteral("u1"), false},
                      MineCase{"FlagAsTextDoesNotCount", R"({"author_id": "u2", "is_mine": "true"})",
                               QStringLiteral("u1"), false},
                      MineCase{"NoUserUsesFlag", R"({"author_id": "u1", "is_mine": true})", std::nullopt,
                               true},
                      MineCase{"NoUserNoFlag", R"({"author_id": "u1"})", std::nullopt, false},
                      // An empty author id is no author, so it cannot match an empty user id.
                      MineCase{"EmptyAuthorNeverMatches", R"({"author_id": ""})", QString(), false}),
    test::CaseName());

TEST(AnnotationMark, ReplyIsTheLastReplysBody) {
  EXPECT_EQ(markOf(R"({"replies": [{"body": "a"}, {"body": "b"}, {"body": "c"}]})").reply(), u"c");
  // An empty last body gives no reply at all; the search does not go back to "a".
  EXPECT_EQ(markOf(R"({"replies": [{"body": "a"}, {"body": ""}]})").reply(), std::nullopt);
  EXPECT_EQ(markOf(R"({"replies": [{"body": "a"}, 4]})").reply(), u"a") << "non-objects are not replies";
  EXPECT_EQ(markOf(R"({"replies": []})").reply(), std::nullopt);
}

TEST(AnnotationMark, ReadsAReaderMark) {
  // A full mark with some awkward values: the paper id is written as 4812.0 and must still read as
  // the whole number 4812, and the quote is present but empty.
  const AnnotationMark mark = markOf(R"({
    "id": "ann-88", "client_id": "local-3", "paper_id": 4812.0, "kind": "highlight", "page": 7,
    "body": "Key claim", "colour_key": "3", "geometry": {"rects": []}, "version": 4,
    "author_id": "u-1", "visibility": "project", "quote": "", "tags": ["method", " ", " results "],
    "replies": [{"id": "r1", "body": "Agreed"}], "queued": true})");
  EXPECT_EQ(mark.id(), u"ann-88");
  EXPECT_EQ(mark.paperId(), 4812);
  EXPECT_EQ(mark.page(), 7);
  EXPECT_EQ(mark.colourKey(), u"3");
  EXPECT_EQ(mark.baseVersion(), 4);
  EXPECT_EQ(mark.userId(), u"u-1");
  EXPECT_EQ(mark.visibility(), u"project");
  EXPECT_EQ(mark.quote(), std::nullopt);
  // The blank tag is dropped, but " results " keeps its outer spaces: blankness decides what is
  // left out and the kept text is not trimmed.
  EXPECT_THAT(mark.tags(), ElementsAre("method", " results "));
  EXPECT_EQ(mark.replies().size(), 1);
  EXPECT_EQ(mark.reply(), u"Agreed");
  EXPECT_TRUE(mark.queued());
  EXPECT_TRUE(mark.hasNote());
}

}  // namespace
}  // namespace quorvel
