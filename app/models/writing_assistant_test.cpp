/*
 * Checks how the writing assistant's value types read the service's JSON and how a draft request
 * is written back to it. Reading tests parse a literal with object(), pass it to a type's fromJson
 * and check the accessors, so the expected values spell out what happens to missing, empty and
 * wrongly typed fields. DraftRequest goes the other way: requests are built with copyWith, and
 * toJson, actionKey, equality and hashing are checked on the result. Rules with several outcomes,
 * such as the estimate's balance, run as TEST_P tables with one named case per outcome.
 */
#include "models/writing_assistant.h"

#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/value_reading.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

TEST(WritingSuggestion, ReadsAConsistencySuggestion) {
  // The literal mixes usable entries with stray ones on purpose: a bad list entry must drop out
  // alone, without failing the suggestion or the rest of its list.
  const auto suggestion = WritingSuggestion::fromJson(object(R"({
    "id": "s-4", "file_id": "f-1", "kind": "consistency", "section_title": "Method", "line_start": 12.0,
    "message": "Pick one spelling.", "places": 3, "keys": ["smith2020", 4, "lee2021"], "paper_ids": [1, "2", 3.5],
    "variants": [{"text": ""}, "data-set", {"text": "dataset"}, {"text": "data set"}],
    "options": [{"value": "dataset", "label": ""}, {"value": 5, "label": "five"}, {"value": "data set", "label": "Two words"}]
  })"));
  EXPECT_EQ(suggestion.requestId(), "s-4");
  // The literal has no "status", so "open" is the default here, and pending() follows from it.
  EXPECT_EQ(suggestion.status(), "open");
  EXPECT_TRUE(suggestion.pending());
  EXPECT_EQ(suggestion.kind(), "consistency");
  EXPECT_EQ(suggestion.lineStart(), 12);
  EXPECT_EQ(suggestion.places(), 3);
  // The number 4 is dropped, not turned into "4". Lists of keys take only text, unlike a single
  // field such as the LibraryTag name below, where 2024 reads as "2024".
  EXPECT_THAT(suggestion.keys(), ElementsAre("smith2020", "lee2021"));
  // Numbers lose their fraction, so 3.5 becomes 3, while the text "2" is not parsed and drops out.
  EXPECT_THAT(suggestion.paperIds(), ElementsAre(1, 3));
  // The object with an empty text and the bare "data-set" are both skipped; a variant has to be an
  // object with some text.
  EXPECT_THAT(suggestion.variants(), ElementsAre("dataset", "data set"));
  // A Choice lists its label first and its value second. An empty label falls back to the value,
  // which gives "dataset" twice, and the option whose value is the number 5 is left out although
  // it has a label.
  EXPECT_THAT(suggestion.choices(), ElementsAre(WritingSuggestion::Choice{"dataset", "dataset"},
                                                WritingSuggestion::Choice{"Two words", "data set"}));
}

TEST(WritingSuggestion, DefaultsAndMissingId) {
  // Both fields are present but empty, which must give the same defaults as leaving them out.
  const auto suggestion = WritingSuggestion::fromJson(object(R"({"status": "", "kind": ""})"));
  EXPECT_EQ(suggestion.status(), "open");
  EXPECT_EQ(suggestion.kind(), "suggestion");
  EXPECT_EQ(suggestion.fileId(), "");
  EXPECT_EQ(suggestion.id(), "null");
  // Dismissing or applying goes to /writing-suggestions/{id}: never to ".../null".
  EXPECT_THROW((void)suggestion.requestId(), MissingIdError);
  EXPECT_FALSE(WritingSuggestion::fromJson(object(R"({"status": "applied"})")).pending());
}

TEST(SuggestPass, ReadsSuggestionsAndGhost) {
  const auto pass = SuggestPass::fromJson(object(
      R"({"suggestions": [{"id": "a"}, 1, {"id": "b"}], "ghost": "", "section_title": "Results", "grounded_count": 2})"));
  // The stray 1 takes no slot, so "b" moves from index 2 of the JSON to index 1 here. ASSERT_EQ
  // stops the test before a short list could be indexed out of range.
  const auto suggestions = pass.suggestions();
  ASSERT_EQ(suggestions.size(), 2);
  EXPECT_EQ(suggestions[1].id(), "b");
  EXPECT_EQ(pass.ghost(), "");
  EXPECT_EQ(pass.sectionTitle(), "Results");
  EXPECT_EQ(pass.groundedCount(), 2);
}

TEST(DraftRequest, DefaultRequestJson) {
  // Comparing the dumped text fixes the order of the fields as well as their defaults. Unset
  // "steer" and "file_id" are sent as null, not omitted, while "quoted_credits" is absent when
  // toJson gets no argument.
  EXPECT_EQ(
      DraftRequest().toJson().dump(),
      R"({"target":"related_work","folder_ids":[],"tags":[],"paper_ids":[],"length":"standard",)"
      R"("citation_style":"numeric","cite_only_project":true,"match_voice":false,"steer":null,"file_id":null})");
}

TEST(DraftRequest, ChosenRequestJsonWithQuotedCreditsLast) {
  // Fields not named in the braces keep the value of the request being copied, which is why
  // "length" and "citation_style" still show their defaults below. Designated initialisers must
  // follow the order in which the members are declared.
  const auto request = DraftRequest().copyWith({.target = QStringLiteral("paragraph"),
                                                .folderIds = QList<qint64>{4},
                                                .tags = QList<QString>{QStringLiteral("RL")},
                                                .paperIds = QList<qint64>{9, 2},
                                                .matchVoice = true,
                                                .steer = QStringLiteral("  formal tone \n"),
                                                .fileId = QStringLiteral("f-1")});
  // The argument 30 adds "quoted_credits" as the last field. The steer loses its outer blanks and
  // line break, and paper ids keep the chosen order 9, 2 instead of being sorted.
  EXPECT_EQ(request.toJson(30).dump(),
            R"({"target":"paragraph","folder_ids":[4],"tags":["RL"],"paper_ids":[9,2],"length":"standard",)"
            R"("citation_style":"numeric","cite_only_project":true,"match_voice":true,"steer":"formal tone",)"
            R"("file_id":"f-1","quoted_credits":30})");
  // A steer of blanks trims down to nothing and is then sent as null, just like no steer.
  EXPECT_EQ(DraftRequest().copyWith({.steer = QStringLiteral("  ")}).toJson()["steer"], Json());
}

TEST(DraftRequest, CopyWithKeepsUnchangedFields) {
  const auto base =
      DraftRequest().copyWith({.length = QStringLiteral("short"), .fileId = QStringLiteral("f-2")});
  // The second copy starts from base, not from the defaults, so the short length and the file id
  // must come through.
  const auto changed = base.copyWith({.citeOnlyProject = false});
  EXPECT_EQ(changed.length, "short");
  EXPECT_EQ(changed.fileId, "f-2");
  EXPECT_FALSE(changed.citeOnlyProject);
  // copyWith returns a new request; the one it was called on keeps its own flag.
  EXPECT_TRUE(base.citeOnlyProject);
}

struct ActionKeyCase {
  const char* name;
  const char* target;
  const char* length;
  const char* key;
};

class DraftActionKeyTest : public ::testing::TestWithParam<ActionKeyCase> {};

// For a section target the key ends in the length, so "method" with "short" gives
// "writing.draft_section_short".
TEST_P(DraftActionKeyTest, PricesBySectionLength) {
  const auto request = DraftRequest().copyWith(
      {.target = QString::fromUtf8(GetParam().target), .length = QString::fromUtf8(GetParam().length)});
  EXPECT_EQ(request.actionKey(), QString::fromUtf8(GetParam().key));
}

// Paragraph and outline each have a single key: "thorough" and "short" are passed with them to
// show that the length has no effect. GoogleTest needs the case names to be unique within a suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftActionKeyTest,
    ::testing::Values(
        ActionKeyCase{"MethodShort", "method", "short", "writing.draft_section_short"},
        ActionKeyCase{"RelatedThorough", "related_work", "thorough", "writing.draft_section_thorough"},
        ActionKeyCase{"ParagraphIgnoresLength", "paragraph", "thorough", "writing.draft_paragraph"},
        ActionKeyCase{"Outline", "outline", "short", "writing.draft_outline"}),
    test::CaseName());

// Paper ids compare as a list, so 1, 2 and 2, 1 are different requests. Equal requests must hash
// alike, or a QSet could keep both.
TEST(DraftRequest, EqualityIsOrderedAndHashFollowsIt) {
  const auto a = DraftRequest().copyWith({.paperIds = QList<qint64>{1, 2}});
  const auto b = DraftRequest().copyWith({.paperIds = QList<qint64>{2, 1}});
  const auto c = DraftRequest().copyWith({.paperIds = QList<qint64>{1, 2}});
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(qHash(a), qHash(c));
  EXPECT_NE(DraftRequest(), DraftRequest().copyWith({.fileId = QString()}));  // none differs from an empty id
  // Three requests go in, but c equals a, so two remain.
  QSet<DraftRequest> requests{a, b, c};
  EXPECT_EQ(requests.size(), 2);
}

struct BalanceCase {
  const char* name;
  const char* json;
  qint64 balanceAfter;
};

class DraftEstimateBalanceTest : public ::testing::TestWithParam<BalanceCase> {};

// A sent "balance_after" wins; otherwise the result is balance minus credits, with a missing
// number counted as 0, as in 40 - 15 = 25 and 40 - 0 = 40.
TEST_P(DraftEstimateBalanceTest, BalanceAfterFallsBackToTheDifference) {
  EXPECT_EQ(DraftEstimate::fromJson(object(GetParam().json)).balanceAfter(), GetParam().balanceAfter);
}

// The "Sent" case gives 3 although 40 - 15 is 25, so it would fail if the difference were computed
// regardless.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftEstimateBalanceTest,
    ::testing::Values(BalanceCase{"Difference", R"({"balance": 40, "credits": 15})", 25},
                      BalanceCase{"NoCredits", R"({"balance": 40})", 40},
                      BalanceCase{"Sent", R"({"balance_after": 3, "balance": 40, "credits": 15})", 3},
                      BalanceCase{"Nothing", R"({})", 0}),
    test::CaseName());

TEST(DraftEstimate, ReadsFlagsAndTexts) {
  const auto estimate = DraftEstimate::fromJson(object(
      R"({"can_afford": false, "can_spend": null, "reason": "Ask the owner", "payer_name": "Lab", "usable_count": 4,
          "description": "Related work from 4 papers", "free_regenerate": true})"));
  EXPECT_FALSE(estimate.canAfford());
  // A null "can_spend" reads as true, whereas the explicit false in "can_afford" is respected.
  EXPECT_TRUE(estimate.canSpend());
  EXPECT_EQ(estimate.reason(), "Ask the owner");
  EXPECT_EQ(estimate.payerName(), "Lab");
  EXPECT_EQ(estimate.usableCount(), 4);
  EXPECT_TRUE(estimate.freeRegenerate());
  // This flag defaults the other way: a regeneration is not free unless the service says so.
  EXPECT_FALSE(DraftEstimate::fromJson(Json::object()).freeRegenerate());
}

TEST(WritingDraft, ReadsADraft) {
  const auto draft = WritingDraft::fromJson(object(R"({
    "id": "d-1", "title": "Related work", "text": "Prior work [1].", "placeholder_text": "",
    "preview": ["Prior work", 2], "paper_ids": [7, 8],
    "grounding": [{"key": "smith2020", "note": "", "paper_id": 7.2}, {"paper_id": "8"}],
    "cite_count": 2, "word_count": 180, "credits_charged": 12})"));
  EXPECT_EQ(draft.requestId(), "d-1");
  EXPECT_EQ(draft.placeholderText(), "");  // an empty placeholder is kept over "text"
  EXPECT_THAT(draft.preview(), ElementsAre("Prior work"));
  // Grounding entries are kept even when their fields are unusable. 7.2 becomes 7, and the text
  // "8" is not taken as a number, so the second entry ends up with id 0 and empty texts.
  EXPECT_THAT(draft.grounding(),
              ElementsAre(WritingDraft::Grounding{"smith2020", "", 7}, WritingDraft::Grounding{"", "", 0}));
  EXPECT_EQ(draft.creditsCharged(), 12);
  EXPECT_EQ(WritingDraft::fromJson(object(R"({"text": "Body"})")).placeholderText(), "Body");
  // The number 3 is not turned into text here; it counts as no placeholder, and "text" is used.
  EXPECT_EQ(WritingDraft::fromJson(object(R"({"placeholder_text": 3, "text": "Body"})")).placeholderText(),
            "Body");
}

TEST(RewriteAndApplyResults, ReadNestedObjects) {
  // Text in place of the nested object gives no suggestion at all, not one filled with defaults.
  EXPECT_EQ(RewriteResult::fromJson(object(R"({"suggestion": "gone"})")).suggestion(), std::nullopt);
  const auto rewrite =
      RewriteResult::fromJson(object(R"({"suggestion": {"id": "s-2", "rewrite": "Better."}})"));
  // Reading through an empty optional is undefined behaviour, so the test must stop here if the
  // suggestion is absent.
  ASSERT_TRUE(rewrite.suggestion().has_value());
  EXPECT_EQ(rewrite.suggestion()->rewrite(), "Better.");

  const auto applied = ApplyResult::fromJson(object(
      R"({"files": [{"content": "x", "file_id": "f-1", "path": "main.tex", "version": 3}, {"path": ""}, null]})"));
  // The null entry is dropped, but the object with an empty path stays as a ChangedFile with
  // default fields.
  EXPECT_THAT(applied.files(), ElementsAre(ApplyResult::ChangedFile{"x", "f-1", "main.tex", 3},
                                           ApplyResult::ChangedFile{"", "", "", 0}));
}

struct MetaCase {
  const char* name;
  const char* json;
  const char* meta;
};

class CiteCandidateMetaTest : public ::testing::TestWithParam<MetaCase> {};

// Author and year are joined by a space, and the venue follows after " · ".
TEST_P(CiteCandidateMetaTest, BuildsMetaFromPresentParts) {
  EXPECT_EQ(CiteCandidate::fromJson(object(GetParam().json)).meta(), QString::fromUtf8(GetParam().meta));
}

// The separator appears only between parts that exist, so a lone year or venue stands bare. A
// "meta" text from the service replaces the built line unless it is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CiteCandidateMetaTest,
    ::testing::Values(
        MetaCase{"YearOnly", R"({"year": 2021})", "2021"},
        MetaCase{"VenueOnly", R"({"venue": "ICML"})", "ICML"},
        MetaCase{"All", R"({"first_author": "Smith", "year": 2021, "venue": "ICML"})", "Smith 2021 · ICML"},
        MetaCase{"AuthorAndVenue", R"({"first_author": "Smith", "venue": "ICML"})", "Smith · ICML"},
        MetaCase{"Sent", R"({"meta": "As sent", "year": 2021})", "As sent"},
        MetaCase{"EmptyMetaFallsBack", R"({"meta": "", "year": 1999})", "1999"},
        MetaCase{"Nothing", R"({})", ""}),
    test::CaseName());

TEST(CiteCandidate, TitleDefault) {
  EXPECT_EQ(CiteCandidate::fromJson(Json::object()).title(), "Untitled paper");
  // An empty key counts as none, unlike the empty "cite_key" in the next test.
  EXPECT_EQ(CiteCandidate::fromJson(object(R"({"key": "", "title": "T"})")).key(), std::nullopt);
}

TEST(CiteResult, ReadsKeys) {
  const auto result = CiteResult::fromJson(object(
      R"({"text": "\\cite{a,b}", "bibliography": {"added_keys": ["a"]}, "cited": [{"cite_key": "a"}, {"cite_key": ""}, {"cite_key": 3}, "b"]})"));
  // The raw literal holds a JSON escape and this one a C++ escape; both stand for a single
  // backslash.
  EXPECT_EQ(result.text(), "\\cite{a,b}");
  EXPECT_THAT(result.addedKeys(), ElementsAre("a"));
  // The object with an empty "cite_key" still contributes an entry, while the number 3 and the
  // bare "b" contribute none.
  EXPECT_THAT(result.citedKeys(), ElementsAre("a", ""));
  // A list where the "bibliography" object belongs reads as no added keys instead of throwing.
  EXPECT_TRUE(CiteResult::fromJson(object(R"({"bibliography": []})")).addedKeys().isEmpty());
}

TEST(AssistantValues, QuoteClaimAndTag) {
  const auto quote =
      AssistantQuote::fromJson(object(R"({"can_spend": false, "reason": "", "balance": 12.5})"));
  EXPECT_FALSE(quote.canSpend());
  EXPECT_EQ(quote.reason(), std::nullopt);
  EXPECT_EQ(quote.balance(), 12);
  // A missing "can_spend" allows spending, so only the explicit false above blocks it.
  EXPECT_TRUE(AssistantQuote::fromJson(Json::object()).canSpend());
  EXPECT_EQ(UncitedClaim::fromJson(object(R"({"file_path": "intro.tex", "line": 4})")).filePath(),
            "intro.tex");
  EXPECT_EQ(LibraryTag::fromJson(object(R"({"name": 2024, "color": "#ff0000"})")).name(), "2024");
}

}  // namespace
}  // namespace quorvel
