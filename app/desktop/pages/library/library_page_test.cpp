#include "desktop/pages/library/library_page.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/library_citation.h"
#include "desktop/pages/library/library_page_state.h"
#include "desktop/pages/library/library_paper_actions.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/library/paper_list_view.h"
#include "desktop/pages/library/rail_tags.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_controller.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

const char* kProject = R"({"id":"p1","name":"Thesis background","description":"Sources for the review.",
  "role":"owner","member_count":3})";

class LibraryPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    test::useTestAssets();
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

// The visible text labels of every window now, for dialogs the page opens.
QStringList visibleTexts() {
  QStringList out;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* label = qobject_cast<TextLabel*>(widget); label && label->isVisible()) out << label->text();
  }
  return out;
}

TEST_F(LibraryPageTest, ProcessingFromARowQuotesThePriceCatalogueNotNothing) {
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions":{"paper.extract_text":2,"paper.references":3,
               "paper.summarize":5,"paper.index":1}})"));
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"({"papers":[{"id":5,"project_id":"p1","title":"Waiting","version":1,
               "parsing_status":"needs_credits"}],"pagination":{"total":1}})"));
  test::await(page->library().loadPapers());
  page->resize(1400, 800);
  page->show();
  QCoreApplication::processEvents();
  const PaperRowLayout layout = page->list().layoutFor(0);
  ASSERT_TRUE(layout.waitingForCredits);
  QWidget* viewport = page->list().viewport();
  const QPoint at = layout.process.center().toPoint();
  test::click(viewport, at);
  const QString expected = processConfirmText("Waiting", 11, "your credits");
  ASSERT_TRUE(test::waitUntil([&] { return visibleTexts().contains(expected); }))
      << "the four stages of the catalogue cost 2 + 3 + 5 + 1";
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* button = qobject_cast<DButton*>(widget);
        button && button->isVisible() && button->accessibleFallbackName() == "Cancel") {
      test::click(button);
      break;
    }
  }
  ASSERT_TRUE(test::waitUntil([&] { return !page->actions().isProcessing(5); }));
  EXPECT_TRUE(service.requestsTo(api("/papers/5/process")).empty()) << "cancelled, nothing is sent";
}

TEST_F(LibraryPageTest, AStylePickedInTheExportDialogBecomesTheProjectsStyle) {
  service.on("GET", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version":4,"settings":{"citationStyle":"apa"}})"));
  service.on("PATCH", api("/projects/p1/settings"),
             FixtureReply::json(200, R"({"version":5,"settings":{"citationStyle":"ieee"}})"));
  service.on("POST", api("/projects/p1/citations/export"), FixtureReply::json(200, R"({"text":""})"));
  page->resize(1400, 800);
  page->show();
  page->actions().exportPapers({1});
  DButton* ieee = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    for (QWidget* widget : QApplication::allWidgets()) {
      if (widget->objectName() == "cite-export-style-ieee" && widget->isVisible())
        ieee = qobject_cast<DButton*>(widget);
    }
    return ieee != nullptr;
  }));
  test::click(ieee);
  ASSERT_TRUE(test::waitUntil([&] { return libraryCitationStyle(session->project()) == "ieee"; }));
  const auto patches = service.requestsTo(api("/projects/p1/settings"));
  bool patched = false;
  for (const auto& request : patches) {
    if (request.method == "PATCH") {
      patched = true;
      EXPECT_EQ(Json::parse(request.body)["settings"]["citationStyle"], "ieee");
    }
  }
  EXPECT_TRUE(patched);
  EXPECT_EQ(libraryCitationStyleShort(session->project()), "IEEE") << "the quick copy follows";
  QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr) test::key(focused, Qt::Key_Escape);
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
  auto* tags = page->rail()->findChild<RailTags*>();
  ASSERT_NE(tags, nullptr);
  ASSERT_TRUE(tags->isVisible());
  EXPECT_GE(tags->height(), tags->sizeHint().height()) << "the rail's tags are not cut off";
  // The header's icons are drawn: the hide button holds more than its fill.
  const QImage hide = test::render(page->header().hideButton());
  const QColor fill = hide.pixelColor(0, 0);
  bool drawn = false;
  for (int y = 0; y < hide.height() && !drawn; ++y) {
    for (int x = 0; x < hide.width() && !drawn; ++x) drawn = !test::near(hide.pixelColor(x, y), fill, 40);
  }
  EXPECT_TRUE(drawn);
  applyApplicationTheme(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Widths, LibraryPageScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1280, false},
                                           std::pair{1920, false}, std::pair{1120, true},
                                           std::pair{1280, true}, std::pair{1920, true}));

}  // namespace
}  // namespace quorvel
