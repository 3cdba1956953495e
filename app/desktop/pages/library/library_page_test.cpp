#include "desktop/pages/library/library_page.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/library_page_state.h"
#include "desktop/shell/shell_test_fixture.h"
#include "features/library/library_controller.h"
#include "state/project_session.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

const char* kProject = R"({"id":"p1","name":"Thesis background","description":"Sources for the review.",
  "role":"owner","member_count":3})";

class LibraryPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    service.on(
        "GET", api("/projects/p1/folders/tree"),
        FixtureReply::json(200, R"([{"id":1,"name":"Typesetting","children":[{"id":3,"name":"Algorithms",
                 "parent_id":1}]},{"id":2,"name":"Units"}])"));
    service.on(
        "GET", api("/projects/p1/library/counts"),
        FixtureReply::json(200, R"({"all":3,"favourites":1,"tags":[{"id":7,"name":"maths","color":"blue",
                 "paper_count":2}]})"));
    service.on("GET", api("/projects/p1/smart-folders"),
               FixtureReply::json(200, R"([{"id":5,"name":"Unread maths","paper_count":2}])"));
    service.on("GET", api("/projects/p1/papers/duplicates"),
               FixtureReply::json(200, R"({"total":1,"pairs":[]})"));
    service.on("GET", api("/projects/p1/keywords"),
               FixtureReply::json(200, R"([{"id":"k","keyword":"typesetting"}])"));
    service.on(
        "GET", api("/papers"),
        FixtureReply::json(200, R"({"papers":[{"id":1,"project_id":"p1","title":"Alpha graphs","version":1},
                 {"id":2,"project_id":"p1","title":"Beta","version":1}],"pagination":{"total":2}})"));
    service.on("GET", api("/papers/*/summary"), FixtureReply::json(404, "{}"));
    session =
        std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(Json::parse(kProject)), "p1");
    navigator.reset(WorkspaceRoute::library("p1"));
    page = std::make_unique<LibraryPage>(quorvelApi, *app, *locator, *session);
    ASSERT_TRUE(test::waitUntil([&] { return page->state().booted() && !page->library().loading(); }));
  }
  void TearDown() override {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
    page.reset();
    session->dispose();
    session.reset();
  }
  void togglePreference() {
    test::await(preferences->update([](PreferencesController& p) { p.sidePanelOpen = !p.sidePanelOpen; }));
  }

  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryPage> page;
};

TEST_F(LibraryPageTest, TheSidePanelPreferenceFoldsAndUnfoldsBothPanes) {
  page->resize(1400, 800);
  page->show();
  togglePreference();
  EXPECT_TRUE(page->folds().railFolded() && page->folds().listFolded());
  togglePreference();
  EXPECT_FALSE(page->folds().railFolded() || page->folds().listFolded());
  page->fold(true, false);
  EXPECT_TRUE(preferences->sidePanelOpen) << "one folded pane leaves the preference on";
  page->fold(false, true);
  ASSERT_TRUE(test::waitUntil([&] { return !preferences->sidePanelOpen; }));
  page->unfold(false, true);
  ASSERT_TRUE(test::waitUntil([&] { return preferences->sidePanelOpen; }));
  EXPECT_TRUE(page->folds().railFolded()) << "the rail stays as the user left it";
}

TEST_F(LibraryPageTest, TheSessionEndingTakesThePageWithIt) {
  auto* raw = page.release();
  const QPointer<LibraryPage> guard(raw);
  auto* holder = new QWidget;
  raw->setParent(holder);
  session->dispose();
  EXPECT_FALSE(raw->attached()) << "nothing on the page reads the session any more";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "the page goes once the event loop is back";
  delete holder;
}

TEST_F(LibraryPageTest, OpeningAPaperShowsItsPaneAndClosingItShowsTheProject) {
  EXPECT_EQ(page->detailCase(), LibraryDetailCase::about);
  page->state().go(page->state().currentPlace().withPaper(QString("2")));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::paper; }));
  auto* pane = qobject_cast<PaperDetailPane*>(page->detail());
  ASSERT_NE(pane, nullptr) << "the paper's own detail pane";
  EXPECT_EQ(pane->inputs().paper.id(), 2);
  // Another tab of the same paper keeps the pane and tells it.
  page->state().go(page->state().currentPlace().withPaper(QString("2"), std::nullopt, QString("metadata")));
  ASSERT_TRUE(test::waitUntil([&] { return pane->inputs().tab == PaperTab::metadata; }));
  EXPECT_EQ(page->detail(), pane);
  page->state().go(page->state().currentPlace().withPaper(std::nullopt));
  ASSERT_TRUE(test::waitUntil([&] { return page->detailCase() == LibraryDetailCase::about; }));
}

class LibraryPageScreens : public LibraryPageTest,
                           public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(LibraryPageScreens, RailListAndDetailSideBySide) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  page->resize(width, 760);
  page->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  test::saveScreen(page.get(), QStringLiteral("library_page_%1_%2").arg(width).arg(dark ? "dark" : "light"));
  EXPECT_EQ(page->railWidth(), 272);
  EXPECT_EQ(page->listWidth(), width >= 1280 ? 404 : 336) << "below 1280 the list stops at 0.3 of the window";
  EXPECT_EQ(page->rail()->width(), 272);
  EXPECT_GT(page->detail()->width(), width - 272 - page->listWidth() - 40);
  applyApplicationTheme(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Widths, LibraryPageScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1920, false},
                                           std::pair{1120, true}, std::pair{1920, true}));

}  // namespace
}  // namespace quorvel
