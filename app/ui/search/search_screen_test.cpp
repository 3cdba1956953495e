// The phone and tablet search over the offline copy: recents and chips with
// an empty query, a picked recent, the results, and where opening one leads
// (the open project, another project, or nowhere when the screen went).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "design/kit_test_support.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_route_test_printer.h"
#include "features/mobile/mobile_services.h"
#include "features/search/search_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/search/search_screen.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using namespace mobile;

class SearchScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  SearchScreenTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    put("project", "p1", {{"id", "p1"}, {"name", "Thesis"}, {"last_opened_at", "2026-01-03T10:00:00Z"}},
        "p1");
    put("project", "p2", {{"id", "p2"}, {"name", "Side"}, {"last_opened_at", "2026-01-02T10:00:00Z"}}, "p2");
    put("paper", "1", {{"id", 1}, {"project_id", "p1"}, {"title", "Spectral graphs"}}, "p1");
    put("paper", "2", {{"id", 2}, {"project_id", "p2"}, {"title", "Graph trees"}}, "p2");
    put("annotation", "a1",
        {{"id", "a1"},
         {"paper_id", 1},
         {"project_id", "p1"},
         {"body", "these cuts hold"},
         {"author_name", "Bo"},
         {"visibility", "project"}},
        "p1");
    test::await(app->loadCachedLibrary());
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
    navigator.selectProject(QStringLiteral("p1"));
  }
  void TearDown() override {
    screen.reset();
    QCoreApplication::processEvents();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
  }
  void put(const QString& kind, const QString& id, Json json, const QString& project) {
    RecordOptions options;
    options.projectId = project;
    test::await(store->upsertRecord(kind, id, std::move(json), options));
  }
  SearchScreen& open(SearchRoute route = {mobile::SearchScope::all, MobileTab::library}) {
    navigator.push(route);
    screen = std::make_unique<SearchScreen>(*services, route);
    screen->resize(390, 844);
    screen->show();
    QCoreApplication::processEvents();
    return *screen;
  }
  void searchFor(const QString& text) {
    test::await(screen->controller().search(text));
    QCoreApplication::processEvents();
  }
  QWidget* cardTitled(const QString& title) const {
    for (QWidget* item : screen->items())
      if (auto* card = qobject_cast<TPressable*>(item); card && card->semanticLabel() == title) return card;
    return nullptr;
  }

  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<SearchScreen> screen;
};

TEST_F(SearchScreenTest, ChipsMatchTheControllersScopeByPositionAndAnEmptyQuerySearchesNothing) {
  SearchScreen& shown = open({mobile::SearchScope::fullText, MobileTab::library});
  EXPECT_EQ(shown.controller().scope(), quorvel::SearchScope::fullText);
  ASSERT_EQ(shown.chips().size(), 4);
  QTest::keyClicks(shown.field()->lineEdit(), "   ");
  EXPECT_EQ(shown.clearButton(), nullptr) << "a query of spaces has nothing to clear";
  EXPECT_TRUE(shown.shownTexts().filter("Searches every project you belong to").size() == 1);
  const struct {
    int chip;
    quorvel::SearchScope scope;
  } taps[] = {
      {3, quorvel::SearchScope::comments}, {1, quorvel::SearchScope::titles}, {0, quorvel::SearchScope::all}};
  for (const auto& tap : taps) {
    QTest::mouseClick(shown.chips()[tap.chip], Qt::LeftButton);
    EXPECT_EQ(shown.controller().scope(), tap.scope);
    EXPECT_EQ(int(shown.chosenScope()), tap.chip);
    EXPECT_FALSE(shown.controller().searching()) << "no search for a blank query";
    EXPECT_TRUE(shown.controller().results().isEmpty());
  }
}

// A long title and a long matching passage keep to their lines on a phone
// card: each ends in an ellipsis inside the card, nothing is cut.
TEST_F(SearchScreenTest, ALongResultEndsInAnEllipsisInsideItsCard) {
  put("paper", "3",
      {{"id", 3},
       {"project_id", "p1"},
       {"title",
        "Spectral partitioning of very large sparse graphs with randomised embeddings and a long subtitle "
        "that runs well past two lines on a phone"}},
      "p1");
  put("annotation", "a3",
      {{"id", "a3"},
       {"paper_id", 3},
       {"project_id", "p1"},
       {"body",
        "Spectral cuts hold for the whole family of graphs we tried, and the argument extends to weighted "
        "graphs, directed graphs and hypergraphs with a small change to the Laplacian that we describe in "
        "the appendix together with the proofs and the numbers for every run we made"},
       {"visibility", "project"}},
      "p1");
  test::await(app->loadCachedLibrary());
  open();
  searchFor("Spectral");
  ASSERT_FALSE(screen->items().isEmpty());
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  test::saveScreen(screen.get(), QStringLiteral("mobile_search_long_results"));
  for (QWidget* card : screen->items()) {
    SCOPED_TRACE(qobject_cast<TPressable*>(card)->semanticLabel().toStdString());
    for (const QWidget* part : card->findChildren<QWidget*>()) {
      if (!part->isVisible() || part->parentWidget() == nullptr) continue;
      const QRect inCard(part->mapTo(card, QPoint(0, 0)), part->size());
      EXPECT_LE(inCard.bottom(), card->rect().bottom()) << "a part runs past its card";
      if (const auto* label = qobject_cast<const TextLabel*>(part)) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "a label is cut";
      }
    }
  }
}

TEST_F(SearchScreenTest, APickedRecentFillsTheFieldAndSearchesAtOnce) {
  SearchScreen& shown = open();
  searchFor("graph");
  test::await(shown.controller().recordOpened());
  shown.field()->setText({});
  shown.controller().clear();
  QCoreApplication::processEvents();
  ASSERT_FALSE(shown.items().isEmpty()) << "the recent search is listed";
  QTest::mouseClick(shown.items().first(), Qt::LeftButton);
  EXPECT_EQ(shown.field()->text(), "graph");
  EXPECT_EQ(shown.field()->lineEdit()->cursorPosition(), 5);
  EXPECT_NE(shown.clearButton(), nullptr);
  EXPECT_TRUE(test::waitUntil(
      [&] { return !shown.controller().searching() && !shown.controller().results().isEmpty(); }));
  QCoreApplication::processEvents();
  EXPECT_NE(cardTitled("Spectral graphs"), nullptr);
  EXPECT_NE(cardTitled("Graph trees"), nullptr);
  QTest::mouseClick(shown.clearButton(), Qt::LeftButton);
  EXPECT_EQ(shown.field()->text(), "");
  EXPECT_FALSE(shown.controller().hasQuery());
}

TEST_F(SearchScreenTest, NoMatchSaysSoWithTheQueryAsTyped) {
  SearchScreen& shown = open();
  searchFor("zebra");
  const QStringList texts = shown.shownTexts();
  EXPECT_TRUE(texts.contains(QStringLiteral("Nothing matches “zebra”."))) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains("0 RESULTS · ALL PROJECTS"));
}

TEST_F(SearchScreenTest, AResultOfTheOpenProjectOpensAboveTheSearchAndAnotherSwitchesProject) {
  SearchScreen& shown = open();
  searchFor("graph");
  QWidget* mine = cardTitled("Spectral graphs");
  ASSERT_NE(mine, nullptr);
  QTest::mouseClick(mine, Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return navigator.current().is<PaperRoute>(); }));
  EXPECT_EQ(navigator.current(),
            MobileRoute(PaperRoute{1, PaperTab::summary, MobileTab::library, std::nullopt}));
  EXPECT_EQ(navigator.stack(MobileTab::library).size(), 3) << "back returns to the results";
  EXPECT_EQ(shown.controller().recents().value(0), "graph");

  navigator.pop();
  QWidget* theirs = cardTitled("Graph trees");
  ASSERT_NE(theirs, nullptr);
  QTest::mouseClick(theirs, Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return navigator.projectId() == QStringLiteral("p2"); }));
  EXPECT_EQ(navigator.stack(MobileTab::library),
            (RouteStack{LibraryRoute{}, PaperRoute{2, PaperTab::summary, MobileTab::library, std::nullopt}}));
}

TEST_F(SearchScreenTest, ACommentResultOpensTheCommentsTabAtTheComment) {
  SearchScreen& shown = open({mobile::SearchScope::comments, MobileTab::library});
  searchFor("cuts");
  ASSERT_EQ(shown.items().size(), 1) << shown.shownTexts().join('\n').toStdString();
  QTest::mouseClick(shown.items().first(), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return navigator.current().is<PaperRoute>(); }));
  EXPECT_EQ(navigator.current(),
            MobileRoute(PaperRoute{1, PaperTab::comments, MobileTab::library, QStringLiteral("a1")}));
}

TEST_F(SearchScreenTest, AScreenGoneBeforeTheRecentIsStoredOpensNothing) {
  open();
  searchFor("graph");
  QWidget* card = cardTitled("Spectral graphs");
  ASSERT_NE(card, nullptr);
  const RouteStack before = navigator.stack(MobileTab::library);
  QTest::mouseClick(card, Qt::LeftButton);
  screen.reset();  // the user left while the recent search was being stored
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
  EXPECT_EQ(navigator.stack(MobileTab::library), before);
}

}  // namespace
}  // namespace quorvel
