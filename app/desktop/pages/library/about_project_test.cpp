/*
 * Tests the project pane's text helpers on their own, then the pane itself against a stubbed HTTP
 * service. The fixture builds one panel over a settings API that shares the test client; a test
 * stubs the replies, calls set() and then waits on the service, the client or the keywords. The
 * keyword request runs asynchronously, so its result is read after such a wait and not straight
 * after set().
 */
#include "desktop/pages/library/about_project.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "data/api/project_settings_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Unknown notes give no pill, while a known count of zero gives "0 NOTES". Member counts of 0 and
// 1 give none, and 3 gives "3 MEMBERS".
TEST(AboutProjectFigures, CountsTakeTheirSingularAndShowNotesAndMembersOnlyWhenTheyTell) {
  const struct {
    qint64 papers, folders;
    std::optional<qint64> notes;
    qint64 members;
    QStringList figures;
  } cases[] = {
      {1, 0, std::nullopt, 0, {"1 PAPER", "0 FOLDERS"}},
      {2, 1, 1, 1, {"2 PAPERS", "1 FOLDER", "1 NOTE"}},
      {0, 3, 0, 3, {"0 PAPERS", "3 FOLDERS", "0 NOTES", "3 MEMBERS"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aboutProjectFigures(c.papers, c.folders, c.notes, c.members), c.figures)
        << c.figures.join(' ').toStdString();
  }
}

TEST(AboutProjectBrief, ABriefOfWhiteSpaceAsksForOne) {
  // The JSON parser turns \n and \t into a real line break and tab, so this brief is white space
  // throughout and counts as missing. The written one below comes back trimmed.
  const Project blank = Project::fromJson(Json::parse(R"({"id":"a","description":" \n\t "})"));
  const Project written = Project::fromJson(Json::parse(R"({"id":"a","description":"  Graphs. "})"));
  EXPECT_TRUE(aboutProjectBrief(blank).startsWith("No brief yet."));
  EXPECT_TRUE(aboutProjectBrief(std::nullopt).startsWith("No brief yet."));
  EXPECT_EQ(aboutProjectBrief(written), "Graphs.");
}

class AboutProjectTest : public test::ServiceTest {
 protected:
  static Project project(const char* id) {
    return Project::fromJson(Json{{"id", id}, {"name", std::string("Project ") + id}, {"member_count", 2}});
  }
  QStringList words() const {
    QStringList out;
    for (const ProjectKeyword& keyword : panel.keywords()) out << keyword.keyword;
    return out;
  }
  // isVisible() is false while the panel itself is hidden, so a test has to show the panel before
  // it counts buttons.
  QList<DIconButton*> editButtons() const {
    QList<DIconButton*> out;
    for (DIconButton* button : panel.findChildren<DIconButton*>()) {
      if (button->isVisible()) out << button;
    }
    return out;
  }

  // The panel comes last because it is built from settingsApi and its callback counts in opened.
  // Members are destroyed in reverse order, so it is also the first of the three to go.
  ProjectSettingsApi settingsApi{client};
  int opened = 0;
  AboutProject panel{settingsApi, [this] { ++opened; }};
};

TEST_F(AboutProjectTest, TheEditButtonNeedsTheRecordAndTheRight) {
  service.on("GET", api("/projects/*"), FixtureReply::json(200, "[]"));
  panel.resize(600, 500);
  panel.show();
  panel.set(std::nullopt, true, 1, 0, std::nullopt);
  EXPECT_EQ(panel.title(), "This project");
  EXPECT_TRUE(editButtons().isEmpty()) << "no record, nothing to edit";
  panel.set(project("a"), false, 1, 0, std::nullopt);
  EXPECT_TRUE(editButtons().isEmpty());
  panel.set(project("a"), true, 1, 0, std::nullopt);
  ASSERT_EQ(editButtons().size(), 1);
  // The member count of 2 comes from the project record, not from an argument of set().
  EXPECT_EQ(panel.figures(), (QStringList{"1 PAPER", "0 FOLDERS", "2 MEMBERS"}));

  // The page sets the panel again on every change; the same card stays, and
  // the button keeps the keyboard focus.
  QApplication::setActiveWindow(&panel);
  // Kept to compare by address: a button made anew would look the same but would have lost the
  // focus.
  DIconButton* edit = editButtons().first();
  edit->setFocus(Qt::TabFocusReason);
  panel.set(project("a"), true, 1, 0, std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_EQ(editButtons().size(), 1);
  EXPECT_EQ(editButtons().first(), edit);
  EXPECT_TRUE(edit->hasFocus());
  test::click(edit);
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

TEST_F(AboutProjectTest, KeywordsFollowTheProjectAndALateAnswerForTheEarlierOneIsDropped) {
  FixtureReply late = FixtureReply::json(200, R"([{"id":"k1","keyword":"alpha"}])");
  late.stallBeforeHeaders = true;
  service.on("GET", api("/projects/a/keywords"), late);
  service.on("GET", api("/projects/b/keywords"),
             FixtureReply::json(200, R"([{"id":"k2","keyword":"beta"}])"));
  panel.set(project("a"), false, 0, 0, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/projects/a/keywords")).size() == 1; }));
  panel.set(project("b"), false, 0, 0, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return words() == QStringList{"beta"}; }));
  service.release();
  // With no exchange left, the held reply for a has been dealt with, so the check below cannot
  // pass merely by running too early.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(words(), QStringList{"beta"}) << "the answer for a came after b was shown";
  // Same project, new paper count: the panel is set again, but the request count has to stay at 1.
  panel.set(project("b"), false, 5, 0, std::nullopt);
  EXPECT_EQ(service.requestsTo(api("/projects/b/keywords")).size(), 1u) << "asked once per project";
}

TEST_F(AboutProjectTest, AFailedKeywordRequestKeepsWhatIsShownAndIsAskedAgain) {
  service.on("GET", api("/projects/a/keywords"),
             FixtureReply::json(200, R"([{"id":"k1","keyword":"alpha"}])"));
  service.on("GET", api("/projects/b/keywords"), FixtureReply::json(500, "{}"));
  panel.set(project("a"), false, 0, 0, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return words() == QStringList{"alpha"}; }));
  panel.set(project("b"), false, 0, 0, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  EXPECT_EQ(words(), QStringList{"alpha"}) << "a failure is silent and clears nothing";
  // Setting the same project again after its request failed sends a second one, unlike the repeat
  // after a success in the test above.
  panel.set(project("b"), false, 0, 0, std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/projects/b/keywords")).size() == 2; }));
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
}

}  // namespace
}  // namespace quorvel
