/*
 * Checks who appears in the header's readers group and how that group is drawn. Plain tests feed a
 * JSON roster through paperReaders and compare names, tooltips and colours, and another covers the
 * shortened byline. The parameterised screen test passes the same kind of roster into a real
 * ReaderHeader, lays it out, measures the avatars, clicks the group and saves one picture per
 * theme.
 */
#include "desktop/pages/reader/reader_header.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "data/api/presence_api.h"
#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/reader/reader_format.h"
#include "widgets/display.h"

namespace quorvel {
namespace {

// Each member is built with "u1" as the user id, so callers pass the same id to paperReaders to
// have that entry treated as the user's own.
QList<PresenceMember> rosterOf(const char* members) {
  QList<PresenceMember> roster;
  for (const Json& member : Json::parse(members))
    roster.append(PresenceMember(std::make_shared<const Json>(member), QStringLiteral("u1")));
  return roster;
}

TEST(PaperReaders, TheUserFirstThenOnlyThoseOnTheReaderOfThisPaper) {
  const QList<PresenceMember> roster = rosterOf(R"([
    {"user_id": "u2", "name": "Grace Hopper", "view": "reader", "paper_id": "7", "page": 3, "colour": "#2F6FDE"},
    {"user_id": "u1", "name": "Ada Lovelace", "view": "reader", "paper_id": "7", "colour": "#AA3300"},
    {"user_id": "u3", "name": "Alan Turing", "view": "reader", "paper_id": "8", "page": 1},
    {"user_id": "u4", "name": "Emmy Noether", "view": "library", "paper_id": "7"},
    {"user_id": "u5", "view": "reader", "paper_id": "7"},
    {"user_id": "u6", "name": "Kurt", "view": "reader", "paper_id": 7, "page": 2}
  ])");
  // Ada is second in the roster and carries no page there, yet comes first with page 4, which is
  // the page argument. Alan has another paper open and Emmy is in the library, so both drop out.
  const QList<PaperReader> readers = paperReaders(QStringLiteral("u1"), QStringLiteral("You"), 4, 7, roster);
  ASSERT_EQ(readers.size(), 3);
  EXPECT_EQ(readers[0],
            (PaperReader{"Ada Lovelace", "You \u2014 reading page 4", QStringLiteral("#AA3300")}));
  EXPECT_EQ(readers[1],
            (PaperReader{"Grace Hopper", "Grace Hopper \u2014 reading page 3", QStringLiteral("#2F6FDE")}));
  EXPECT_EQ(readers[2], (PaperReader{"Someone", "Someone \u2014 reading", std::nullopt}))
      << "no name, no page; a paper id given as a number names no paper";

  // With no user id and an empty roster the fallback name still yields one reader, without a
  // colour.
  const QList<PaperReader> alone = paperReaders(std::nullopt, QStringLiteral("You"), 1, 7, {});
  EXPECT_EQ(alone, (QList<PaperReader>{{"You", "You \u2014 reading page 1", std::nullopt}}));
}

TEST(ReaderByline, TwoAuthorsAreBothNamed) {
  // Two authors are joined by surname, a third shortens the line to "et al.", and a missing year
  // takes its dot with it.
  EXPECT_EQ(readerByline({"Ada Lovelace", "Charles Babbage"}, 1843), "Lovelace and Babbage \u00B7 1843");
  EXPECT_EQ(readerByline({"Ada Lovelace", "Charles Babbage", "Luigi Menabrea"}, std::nullopt),
            "Lovelace et al.");
}

// The header with two others reading the same paper, in both themes: the
// avatars overlap from the left, the user first, each with its status.
class ReaderHeaderScreens : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { test::useTestAssets(); }
  // The theme is set for the whole application, so it is taken back after each case.
  void TearDown() override { applyApplicationTheme(nullptr); }
};

TEST_P(ReaderHeaderScreens, TwoCoReaders) {
  const bool dark = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  int opened = 0;
  ReaderHeaderActions actions;
  actions.onReaders = [&opened] { ++opened; };
  // An empty lambda still counts as a set action, and an unset one would hide "Export notes" from
  // the saved picture.
  actions.onExport = [] {};
  ReaderHeader header(actions, nullptr);
  header.resize(1280, 60);
  ReaderHeaderState state;
  state.title = QStringLiteral("Mathematical style for science and technology");
  state.byline = readerByline({"G\u00FCnter Milde", "Ada Lovelace"}, 2012);
  state.folderPath = QStringLiteral("Thesis \u2044 Notation");
  state.readers = paperReaders(QStringLiteral("u1"), QStringLiteral("You"), 2, 7, rosterOf(R"([
    {"user_id": "u1", "name": "Ada Demo", "view": "reader", "paper_id": "7", "colour": "#2F6FDE"},
    {"user_id": "u2", "name": "Grace Hopper", "view": "reader", "paper_id": "7", "page": 5, "colour": "#C0392B"},
    {"user_id": "u3", "name": "Alan Turing", "view": "reader", "paper_id": "7", "page": 1, "colour": "#27AE60"}
  ])"));
  header.setState(state);
  header.show();
  // Show and layout events have to run before the positions and widths below mean anything.
  QApplication::processEvents();
  auto* group = header.findChild<QWidget*>(QStringLiteral("reader-readers"));
  ASSERT_NE(group, nullptr);
  const QList<DAvatar*> avatars = group->findChildren<DAvatar*>();
  ASSERT_EQ(avatars.size(), 3);
  // Each avatar after the first starts 18 px further right and the last shows its full 26 px: 62
  // px for three, with neighbours overlapping by 8 px.
  EXPECT_EQ(group->width(), 2 * 18 + 26);
  EXPECT_EQ(avatars[1]->toolTip(), "Grace Hopper \u2014 reading page 5");
  EXPECT_EQ(avatars[1]->x(), 18);
  test::click(group);
  EXPECT_EQ(opened, 1) << "a click anywhere on the group opens the people of the project";
  test::saveScreen(&header, dark ? QStringLiteral("reader_header_coreaders_dark")
                                 : QStringLiteral("reader_header_coreaders_light"));
}

INSTANTIATE_TEST_SUITE_P(Themes, ReaderHeaderScreens, ::testing::Values(false, true), [](const auto& tp) {
  return tp.param ? std::string("Dark") : std::string("Light");
});

}  // namespace
}  // namespace quorvel
