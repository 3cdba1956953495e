/*
 * Checks the defaults and the tolerance for wrong types in a project's settings and in the state
 * around them. Most tests feed a small JSON literal through fromJson and read one or more
 * accessors, so a changed default or a stricter reader shows up here. Presets get their own cases,
 * since skipping, ordering and the fallback to the built-in preset together decide which one is
 * the default.
 */
#include "models/project_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// Takes the settings object itself, not the state that wraps it under "settings".
ProjectSettingsValues settings(const char* text) {
  return ProjectSettingsValues::fromJson(Json::parse(text));
}

TEST(ProjectSettingsState, ReadsAStateWithItsSettings) {
  const auto state = ProjectSettingsState::fromJson(Json::parse(R"({
    "version": 4.0, "visibility": "link", "monthly_credit_cap": 500, "spent_this_month": 120,
    "member_count": 0, "pending_invitations": 2, "share_url": "https://example.org/p/1",
    "keywords": [{"id": "k1", "keyword": "RL", "position": 0}, "x", {"keyword": "control"}],
    "settings": {"summaryDepth": "deep", "autoProcess": false, "citationStyle": "", "relevanceFloor": 62.5,
                 "futureSetting": {"kept": true}}})"));
  // 4.0 is accepted as the integer 4.
  EXPECT_EQ(state.version, 4);
  EXPECT_EQ(state.visibility, "link");
  EXPECT_EQ(state.monthlyCreditCap, 500);
  // A zero that was sent is kept; the default of 1 applies when the count is missing.
  EXPECT_EQ(state.memberCount, 0);
  EXPECT_EQ(state.shareUrl, "https://example.org/p/1");
  // The bare "x" is dropped because it is not an object, while the keyword without an id stays and
  // gets an empty one. "control" thus moves from position 2 to 1.
  ASSERT_EQ(state.keywords.size(), 2);
  EXPECT_EQ(state.keywords[1].id, "");
  EXPECT_EQ(state.values.summaryDepth(), "deep");
  EXPECT_FALSE(state.values.autoProcess());
  EXPECT_EQ(state.values.citationStyle(), "");  // an empty text setting stays empty
  // 62.5 loses its fraction; it does not fall back to 75.
  EXPECT_EQ(state.values.relevanceFloor(), 62);
  // Unknown settings survive in the settings object.
  EXPECT_TRUE((*state.values.raw())["futureSetting"]["kept"].get<bool>());
}

TEST(ProjectSettingsState, EmptyObjectGivesEveryDefault) {
  // The second text has a list where the settings object belongs, and must give the same defaults
  // as having no settings at all.
  for (const char* text : {R"({})", R"({"settings": [1, 2]})"}) {
    const auto state = ProjectSettingsState::fromJson(Json::parse(text));
    EXPECT_EQ(state.version, 1) << text;
    EXPECT_EQ(state.visibility, "team");
    EXPECT_TRUE(state.keywords.isEmpty());
    EXPECT_EQ(state.monthlyCreditCap, std::nullopt);
    EXPECT_EQ(state.spentThisMonth, 0);
    EXPECT_EQ(state.memberCount, 1);
    EXPECT_EQ(state.pendingInvitations, 0);
    EXPECT_EQ(state.shareUrl, std::nullopt);

    const auto& values = state.values;
    EXPECT_EQ(values.summaryDepth(), "standard");
    EXPECT_TRUE(values.autoProcess());
    EXPECT_TRUE(values.resolveReferences());
    EXPECT_FALSE(values.ocr());
    EXPECT_TRUE(values.extractFigures());
    EXPECT_FALSE(values.autoApplyTags());
    EXPECT_EQ(values.citationStyle(), "apa");
    EXPECT_EQ(values.exportFormat(), "bibtex");
    EXPECT_EQ(values.exportFileName(), "");
    EXPECT_FALSE(values.exportNotes());
    EXPECT_FALSE(values.exportAbstracts());
    EXPECT_TRUE(values.exportDois());
    EXPECT_EQ(values.landingView(), "library");
    EXPECT_EQ(values.duplicates(), "ask");
    EXPECT_FALSE(values.autoAddMatches());
    EXPECT_EQ(values.relevanceFloor(), 75);
    // The pointer is dereferenced without a check: an absent setting yields an empty object, not a
    // null pointer.
    EXPECT_EQ(values.watchedSourcesRaw()->dump(), "{}");
    EXPECT_EQ(values.defaultSummaryPreset(), SummaryPreset::builtin());
  }
}

TEST(ProjectSettingsValues, WrongTypesTakeTheDefault) {
  // Text is not converted to a boolean, so "false" leaves the default of true in place; the next
  // line shows a real false being honoured.
  EXPECT_TRUE(settings(R"({"autoProcess": "false"})").autoProcess());
  EXPECT_FALSE(settings(R"({"autoProcess": false})").autoProcess());
  EXPECT_EQ(settings(R"({"landingView": 3})").landingView(), "library");
  EXPECT_EQ(settings(R"({"relevanceFloor": "80"})").relevanceFloor(), 75);
  const auto exports = settings(R"({"exportInclude": {"notes": true, "dois": false}})");
  EXPECT_TRUE(exports.exportNotes());
  EXPECT_FALSE(exports.exportAbstracts());
  EXPECT_FALSE(exports.exportDois());
  // "all" is not an object, so it is treated as absent and the DOI default of true applies.
  EXPECT_TRUE(settings(R"({"exportInclude": "all"})").exportDois());
}

TEST(ProjectSettingsValues, WatchedSourcesCountOnlyExactTrue) {
  EXPECT_FALSE(settings(R"({})").watchedSource(QStringLiteral("pubmed")));
  EXPECT_TRUE(settings(R"({})").watchedSource(QStringLiteral("arxiv")));
  EXPECT_TRUE(settings(R"({})").watchedSource(QStringLiteral("openalex")));
  EXPECT_TRUE(settings(R"({"watchedSources": {"pubmed": true}})").watchedSource(QStringLiteral("pubmed")));
  // arxiv is on when unlisted, yet listing it with anything but true switches it off.
  EXPECT_FALSE(settings(R"({"watchedSources": {"arxiv": "yes"}})").watchedSource(QStringLiteral("arxiv")));
  EXPECT_FALSE(
      settings(R"({"watchedSources": {"crossref": false}})").watchedSource(QStringLiteral("crossref")));
  // Listing one source leaves the defaults of the unlisted ones alone.
  EXPECT_TRUE(settings(R"({"watchedSources": {"pubmed": true}})").watchedSource(QStringLiteral("crossref")));
}

TEST(ProjectSettingsValues, SummaryPresetsSkipThoseWithoutATextId) {
  const auto values = settings(R"({"summaryPreset": "p2", "summaryPresets": [
    {"id": "", "name": "Empty"}, {"name": "No id"}, {"id": 7, "name": "Number"}, {"id": "p2"}, "p3"]})");
  // Of the five elements, the empty id, the missing id, the number 7 and the bare "p3" all fall
  // out; "p2" stays although it has no name or text.
  EXPECT_THAT(values.summaryPresets(), ElementsAre(SummaryPreset{"p2", "", ""}));
  EXPECT_THAT(values.allSummaryPresets(), ElementsAre(SummaryPreset::builtin(), SummaryPreset{"p2", "", ""}));
  EXPECT_EQ(values.defaultSummaryPreset(), (SummaryPreset{"p2", "", ""}));
}

TEST(ProjectSettingsValues, DefaultPresetFallsBackToTheBuiltIn) {
  // The first entry deliberately reuses the built-in id under another name, so the comparisons
  // below can tell which of the two was returned.
  const char* presets = R"([{"id": "builtin", "name": "Mine", "text": "x"}, {"id": "p1", "name": "Short"}])";
  // "gone" matches no entry, and the result is the built-in preset rather than the first of the
  // project's own. The joined string is a temporary that lives until the whole expression ends, so
  // c_str() stays valid during parsing.
  EXPECT_EQ(settings((std::string(R"({"summaryPreset": "gone", "summaryPresets": )") + presets + "}").c_str())
                .defaultSummaryPreset(),
            SummaryPreset::builtin());
  EXPECT_EQ(settings((std::string(R"({"summaryPresets": )") + presets + "}").c_str()).defaultSummaryPreset(),
            SummaryPreset::builtin());
  // A project's own "builtin" never wins over the built-in preset.
  EXPECT_EQ(
      settings((std::string(R"({"summaryPreset": "builtin", "summaryPresets": )") + presets + "}").c_str())
          .defaultSummaryPreset()
          .name,
      "Default");
}

TEST(SummaryPreset, JsonAndEquality) {
  const SummaryPreset preset{QStringLiteral("p1"), QStringLiteral("Short"), QStringLiteral("Three bullets.")};
  EXPECT_EQ(preset.toJson().dump(), R"({"id":"p1","name":"Short","text":"Three bullets."})");
  // Only the text differs here, which shows that equality looks beyond the id.
  EXPECT_NE(preset,
            (SummaryPreset{QStringLiteral("p1"), QStringLiteral("Short"), QStringLiteral("Two bullets.")}));
  EXPECT_EQ(SummaryPreset::builtin().toJson().dump(), R"({"id":"builtin","name":"Default","text":""})");
}

}  // namespace
}  // namespace quorvel
