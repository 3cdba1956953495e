/*
 * Checks the edit rules on changed copies of one small record and on the bodies sent to the
 * service. Most tests patch a freshly parsed record and look at its raw JSON, since the accessors
 * turn null and empty text into the same answer. Where key order matters, or a whole list is
 * compared, the JSON is dumped to text.
 */
#include "models/paper_record_patch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/json_helpers.h"
#include "models/paper_record.h"
#include "models/record_sections.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// The data is chosen for its edge cases: two authors whose names differ only in case, one of them
// with an empty ORCID, a PDF link that edits to other links must keep, and a single funding entry
// so that index 0 has a stored id and index 1 has none.
constexpr const char* kRecordBeforePatch = R"({
  "title": "Attention", "venue": "NeurIPS", "doi": "10.1/old", "published": "2017-06-12",
  "date_precision": "day", "keywords": ["attention"], "keywords_source": "extracted",
  "links": {"doi_url": "https://doi.org/10.1/old", "pdf": {"size": 10}},
  "authors": [{"name": "Ada Lovelace", "openalex_id": "A1", "orcid": "0000-1", "position": 1},
              {"name": "ada lovelace", "openalex_id": "A2", "orcid": "", "position": 2},
              {"name": "Grace Hopper", "openalex_id": "A3", "orcid": "0000-3", "position": 3}],
  "funding": [{"id": "f-1", "funder": "Old", "grant": "G"}],
  "sync_version": 4})";

PaperRecord record() { return PaperRecord::fromJson(Json::parse(kRecordBeforePatch)); }
// The reference points into JSON owned by the record. A temporary record lives to the end of the
// full expression, so it can be used directly inside one EXPECT but not bound to a name for later
// lines.
const Json& rawOf(const PaperRecord& changed) { return *changed.raw(); }

TEST(ApplyPatch, TitleIsNeverCleared) {
  // Three spaces trim to nothing, so the stored title is put back instead of being replaced by
  // null as for other fields.
  EXPECT_EQ(rawOf(record().applyPatch({{"title", "   "}}))["title"], "Attention");
  EXPECT_EQ(rawOf(record().applyPatch({{"title", "  New title "}}))["title"], "New title");
  EXPECT_EQ(rawOf(PaperRecord().applyPatch({{"title", ""}}))["title"], "") << "no old title to keep";
}

TEST(ApplyPatch, BlankFieldsStoreNull) {
  const PaperRecord changed = record().applyPatch({{"venue", "   "}, {"volume", 30}, {"issue", " 4 "}});
  // Looks at the raw value because value() gives an empty text for null as well, as the check
  // further down shows.
  EXPECT_TRUE(rawOf(changed)["venue"].is_null());
  EXPECT_EQ(rawOf(changed)["volume"], "30") << "a number is stored as its text";
  EXPECT_EQ(rawOf(changed)["issue"], "4");
  const auto& venue = recordSections()[0].fields[1];
  // The table is addressed by position, so this stops the test if the field order changes and
  // index 1 is no longer the venue.
  ASSERT_EQ(venue.key, u"venue");
  EXPECT_EQ(changed.value(venue), u"");
  EXPECT_EQ(changed.syncVersion(), 4) << "the version edits are based on is unchanged";
}

TEST(ApplyPatch, PublishedDateIsShownAsTypedUntilTheServiceAnswers) {
  const PaperRecord typed = record().applyPatch({{"published", "  2019-05  "}});
  EXPECT_EQ(typed.publishedOverride(), u"2019-05");
  EXPECT_EQ(typed.publishedLabel(), u"2019-05");
  // Only the override carries the typed date; the JSON keeps the old one, and the two differ until
  // a new record arrives.
  EXPECT_EQ(rawOf(typed)["published"], "2017-06-12") << "the stored date is left for the service";

  // This patch has no "published" key, so the new copy has no override and the label is formed
  // again from the stored "2017-06-12" with day precision.
  const PaperRecord later = typed.applyPatch({{"venue", "ICML"}});
  EXPECT_EQ(later.publishedOverride(), std::nullopt);
  EXPECT_EQ(later.publishedLabel(), u"12 June 2017");

  const PaperRecord cleared = record().applyPatch({{"published", ""}});
  // An empty override is still an override: the label is blank although the JSON holds a date, and
  // the field then counts as unfilled, 0 of 1.
  EXPECT_EQ(cleared.publishedLabel(), u"");
  EXPECT_EQ(sectionFill(cleared, {recordSections()[0].fields[0]}), (SectionFill{0, 1}));
}

TEST(ApplyPatch, DoiAndSourceUrlUpdateTheLinks) {
  const PaperRecord bare = PaperRecord::fromJson(Json::object());
  // The record has no links at all, so the object is created for this edit and holds nothing but
  // the new address, built from the trimmed identifier.
  EXPECT_EQ(rawOf(bare.applyPatch({{"doi", " 10.1/new "}}))["links"].dump(),
            R"({"doi_url":"https://doi.org/10.1/new"})");

  const PaperRecord cleared = record().applyPatch({{"doi", ""}});
  EXPECT_TRUE(rawOf(cleared)["doi"].is_null());
  EXPECT_TRUE(rawOf(cleared)["links"]["doi_url"].is_null());
  EXPECT_EQ(rawOf(cleared)["links"]["pdf"]["size"], 10) << "other links are kept";

  // Both keys change the same links object; a separate copy for each would lose the first change
  // when the second was written back.
  const PaperRecord both = record().applyPatch({{"source_url", "https://e.org/x"}, {"doi", "10.1/b"}});
  EXPECT_EQ(both.linkedSourceUrl(), u"https://e.org/x");
  EXPECT_EQ(both.doiUrl(), u"https://doi.org/10.1/b");
  EXPECT_EQ(rawOf(record())["links"]["doi_url"], "https://doi.org/10.1/old")
      << "the source record is unchanged";
}

TEST(ApplyPatch, KeywordsReplaceTheListAndMarkTheSource) {
  // The number 3 has to come back as "3", because keywords() would skip an entry that is not text.
  const PaperRecord edited = record().applyPatch({{"keywords", Json::array({"graphs", 3})}});
  EXPECT_THAT(edited.keywords(), ElementsAre("graphs", "3"));
  EXPECT_EQ(edited.keywordsSource(), u"authors");

  const PaperRecord emptied = record().applyPatch({{"keywords", Json::array()}});
  EXPECT_EQ(rawOf(emptied)["keywords"], Json::array());
  // With no keywords left there is nothing to credit to the authors, so the source becomes null.
  EXPECT_TRUE(rawOf(emptied)["keywords_source"].is_null());

  // The cast discards the result on purpose, as applyPatch is marked nodiscard.
  EXPECT_THROW((void)record().applyPatch({{"keywords", "graphs"}}), JsonTypeError);
}

TEST(CleanAuthors, DropsBlankNamesAndCollapsesSpaces) {
  // The first input has only spaces for a name and disappears. In the second, the inner run of
  // spaces collapses, the blank affiliation becomes absent and the role is trimmed.
  const auto cleaned =
      cleanAuthors({{QStringLiteral("   "), std::nullopt, std::nullopt},
                    {QStringLiteral("  Ada   King "), QStringLiteral("  "), QStringLiteral(" PI ")}});
  ASSERT_EQ(cleaned.size(), 1);
  EXPECT_EQ(cleaned[0], (AuthorInput{QStringLiteral("Ada King"), std::nullopt, QStringLiteral("PI")}));
}

TEST(ApplyAuthors, CarriesIdentitiesOverToMatchingNames) {
  // Five inputs give four authors. "Grace  Hopper" collapses and finds A3; "ADA LOVELACE" takes
  // A1, the first stored match; "Ada Lovelace" takes A2, whose empty ORCID turns into null; the
  // last finds no namesake left and gets null for both ids.
  const PaperRecord changed = record().applyAuthors({
      {QStringLiteral(" "), std::nullopt, std::nullopt},
      {QStringLiteral("Grace  Hopper"), QStringLiteral("Navy"), std::nullopt},
      {QStringLiteral("ADA LOVELACE"), std::nullopt, std::nullopt},
      {QStringLiteral("Ada Lovelace"), std::nullopt, std::nullopt},
      {QStringLiteral("ada lovelace"), std::nullopt, std::nullopt},
  });
  EXPECT_EQ(
      rawOf(changed)["authors"].dump(),
      R"([{"position":1,"name":"Grace Hopper","affiliation":"Navy","role":null,"openalex_id":"A3","orcid":"0000-3"},)"
      R"({"position":2,"name":"ADA LOVELACE","affiliation":null,"role":null,"openalex_id":"A1","orcid":"0000-1"},)"
      R"({"position":3,"name":"Ada Lovelace","affiliation":null,"role":null,"openalex_id":"A2","orcid":null},)"
      R"({"position":4,"name":"ada lovelace","affiliation":null,"role":null,"openalex_id":null,"orcid":null}])");
  // Keys other than the author list are carried over from the original.
  EXPECT_EQ(rawOf(changed)["title"], "Attention");
}

TEST(ApplyFunding, IdsFollowTheInputPositions) {
  // None of the inputs names an id, so the index decides. Index 0 is blank and dropped, while
  // indexes 1 and 2 lie past the single stored entry and become "new-1" and "new-2".
  const PaperRecord changed = record().applyFunding({
      {QStringLiteral("  "), QStringLiteral("G-0")},
      {QStringLiteral(" A "), QStringLiteral("  ")},
      {QStringLiteral("B"), QStringLiteral(" G-2 ")},
  });
  // The stored entry's id would have gone to index 0, which was dropped.
  EXPECT_EQ(rawOf(changed)["funding"].dump(),
            R"([{"id":"new-1","funder":"A","grant":null},{"id":"new-2","funder":"B","grant":"G-2"}])");
  const PaperRecord kept = record().applyFunding({{QStringLiteral("Renamed"), std::nullopt}});
  // Without an id of its own, the input at index 0 inherits "f-1" even though its funder has been
  // renamed.
  EXPECT_EQ(rawOf(kept)["funding"][0]["id"], "f-1");
}

TEST(RecordRequestBodies, CarryTheCleanedInputs) {
  // Compares the full dump, so an extra key such as a position or an id in the request would fail
  // the test.
  EXPECT_EQ(authorsRequestBody({{QStringLiteral(" Ada  King"), QStringLiteral(" Lab "), std::nullopt},
                                {QStringLiteral(""), std::nullopt, std::nullopt}})
                .dump(),
            R"({"authors":[{"name":"Ada King","affiliation":"Lab","role":null}]})");
  EXPECT_EQ(fundingRequestBody({{QStringLiteral(" "), QStringLiteral("G")},
                                {QStringLiteral(" Agency "), QStringLiteral("   ")}})
                .dump(),
            R"({"funding":[{"funder":"Agency","grant":null}]})");
}

// One row of the keyword table; an absent expected list means that nothing is to be added.
struct KeywordCase {
  const char* name;
  QList<QString> keywords;
  const char* typed;
  std::optional<QList<QString>> expected;
};

class WithKeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(WithKeywordTest, AddsOnlyNewKeywords) {
  // Compares the optional itself, so a refused keyword and an unchanged list count as different
  // answers.
  EXPECT_EQ(withKeyword(GetParam().keywords, QString::fromUtf8(GetParam().typed)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, WithKeywordTest,
    ::testing::Values(
        KeywordCase{"ExistingIgnoringCaseAndSpaces", {"Graph Theory"}, "graph    theory", std::nullopt},
        KeywordCase{"OnlySpaces", {"Graph Theory"}, "   ", std::nullopt},
        KeywordCase{"NewWord",
                    {"Graph Theory"},
                    "  spectral  methods ",
                    QList<QString>{"Graph Theory", "spectral methods"}},
        KeywordCase{"FirstKeyword", {}, "topology", QList<QString>{"topology"}}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
