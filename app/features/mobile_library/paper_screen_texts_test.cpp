/*
 * Checks the paper screen's texts on literal input, mostly as tables of input and expected text.
 * The papers are parsed from small JSON records, so the facts line is tested together with the
 * model's reading of year and venue. The last test builds a configuration by hand to follow the
 * settings address to its final form.
 */
#include "features/mobile_library/paper_screen_texts.h"

#include <gtest/gtest.h>

#include "data/app_config.h"
#include "models/paper.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace mobile;

// The limit lies between three and four names: three are listed in full, the fourth is replaced by
// "et al.". A list with nothing but a blank name counts as empty.
TEST(PaperScreenTexts, AuthorsNoneThreeAndFour) {
  const struct {
    QList<QString> authors;
    const char* expected;
  } cases[] = {
      {{}, "Unknown authors"},
      {{"  "}, "Unknown authors"},
      {{"Ada Byron"}, "Ada Byron"},
      {{"A", "B", "C"}, "A, B, C"},
      {{"A", "B", "C", "D"}, "A, B, C et al."},
  };
  for (const auto& c : cases) EXPECT_EQ(paperAuthorsLine(c.authors), QString::fromUtf8(c.expected));
}

// 71.5 and 0.5 are the halves that go up, to 72 and 1, while 64.49 stays at 64. The empty record
// shows that no separator is left behind when every part is missing.
TEST(PaperScreenTexts, FactsTakeThePartsThatExistAndRoundHalvesAwayFromZero) {
  const struct {
    const char* record;
    const char* expected;
  } cases[] = {
      {R"({})", ""},
      {R"({"year": 2021})", "2021"},
      {R"({"venue": {"name": "NeurIPS"}, "significance": 71.5})", "NEURIPS · SIG 72"},
      {R"({"year": 2019, "venue": {"name": "Nature"}, "significance": 64.49})", "2019 · NATURE · SIG 64"},
      {R"({"significance": 0.5})", "SIG 1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paperFactsLine(Paper::fromJson(Json::parse(c.record))), QString::fromUtf8(c.expected))
        << c.record;
}

// The stack with the paper alone has nothing below it and falls back to "Library".
TEST(PaperScreenTexts, TheBackLabelNamesTheRouteBelowTheShownOne) {
  const PaperRoute paper{5, PaperTab::summary, MobileTab::library, std::nullopt};
  const PaperRoute other{6, PaperTab::summary, MobileTab::library, std::nullopt};
  const struct {
    RouteStack stack;
    const char* expected;
  } cases[] = {
      {{LibraryRoute{}, paper}, "Library"},
      {{NotificationsRoute{}, paper}, "Notifications"},
      {{DiscoverRoute{}, paper}, "Discover"},
      {{LibraryRoute{}, SearchRoute{SearchScope::all, MobileTab::library}, paper}, "Search"},
      {{paper}, "Library"},
      // A reader above the paper: the label still names what is below the paper.
      {{LibraryRoute{}, SearchRoute{}, paper, ReaderRoute{5, MobileTab::library, {}, {}}}, "Search"},
      {{NotificationsRoute{}, other}, "Notifications"},
  };
  // The shown route is the second paper when that one is on top, else the first. For the stack
  // with a reader on top this passes the paper at index 2, so the label comes from the search at
  // index 1 and not from the paper under the reader.
  for (const auto& c : cases)
    EXPECT_EQ(paperBackLabel(c.stack,
                             c.stack.back() == MobileRoute(other) ? MobileRoute(other) : MobileRoute(paper)),
              QString::fromUtf8(c.expected));
}

TEST(PaperScreenTexts, TheFooterReasonOfflineWithoutTheRightAndNone) {
  // The right to spend is given here, so the missing connection alone brings the reason.
  EXPECT_EQ(regenerateFooterReason(false, true, std::nullopt), "Regenerating a summary needs a connection.");
  EXPECT_EQ(regenerateFooterReason(true, false, std::nullopt),
            QStringLiteral("Only members allowed to spend the owner’s credits can regenerate this."));
  EXPECT_EQ(regenerateFooterReason(true, false, QStringLiteral("Ines")),
            QStringLiteral("Only members allowed to spend Ines’s credits can regenerate this."));
  EXPECT_EQ(regenerateFooterReason(true, true, QStringLiteral("Ines")), std::nullopt);
}

TEST(PaperScreenTexts, PresetSettingsOpenTheProcessingTab) {
  const AppConfig config = AppConfig::fromValues(QStringLiteral("http://127.0.0.1:8787/api/v1"),
                                                 QStringLiteral("http://web.test/"), false);
  const std::optional<QUrl> address = presetSettingsWebUri(config, QStringLiteral("p1"));
  ASSERT_TRUE(address.has_value());
  // The base address ends in a slash, yet the path has just one before "workspace".
  EXPECT_EQ(address->toString(), "http://web.test/workspace/p1/settings?tab=processing");
  EXPECT_EQ(presetSettingsWebUri(config, QStringLiteral("..")), std::nullopt) << "no address, no page";
}

}  // namespace
}  // namespace quorvel
