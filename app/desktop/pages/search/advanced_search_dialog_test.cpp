// The advanced search dialog over its real controller and the scripted
// service on loopback.

#include "desktop/pages/search/advanced_search_dialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "design/kit_test_support.h"
#include "desktop/pages/library/library_select.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "fixture_service.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The answer most tests get. The counts differ on purpose: two papers carry three passages in all,
// yet match_total is 5 and the first paper's match_count is 4, so a header reading "2 papers · 5
// matches" can't have come from counting passages. Only the first passage is full text with a
// page, and the second paper has no year, authors or match_count.
const char* kHits = R"({"match_total":5,"facets":{"tags":[{"name":"attention"},{"name":"survey"}]},"results":[
  {"paper_id":7,"title":"Attention in practice","year":2021,"authors":["Ada Demo"],"match_count":4,"hits":[
    {"kind":"text","page":4,"section":"Methods","snippet":"multi-head attention over the encoder states"},
    {"kind":"meta","field":"Abstract","snippet":"a study of attention"}]},
  {"paper_id":8,"title":"A survey","hits":[{"kind":"meta","field":"Title","snippet":"A survey"}]}]})";

// Each test registers replies, calls open() and drives the view with Qt key and mouse events. It
// then reads the requests the service recorded and the targets and closes the view reported.
class AdvancedSearchDialogTest : public test::KitTest {
 protected:
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    service.on(
        "GET", api("/projects/p1/folders/tree"),
        FixtureReply::json(200, R"([{"id":10,"name":"Thesis","children":[{"id":11,"name":"Methods"}]}])"));
    service.on("GET", api("/projects/p1/search"), FixtureReply::json(200, kHits));
  }
  // Deletes the window, and the view inside it, before the base fixture is torn down, because the
  // view's controller was built on the API client and clock used here.
  void TearDown() override {
    window.reset();
    KitTest::TearDown();
  }

  // Puts the view in a new window, which owns it, and returns once the first search is answered. A
  // second call replaces the window, so pointers taken from the earlier view are dead afterwards.
  AdvancedSearchView& open(const QString& query, QSize size = QSize(1280, 800)) {
    window = std::make_unique<QWidget>();
    window->resize(size);
    AdvancedSearchView::Inputs inputs;
    // Both callbacks only record. The view stays up after a result is chosen, so a test can go on
    // choosing others from it.
    inputs.open = [this](const AdvancedSearchTarget& target) { opened.append(target); };
    inputs.close = [this] { ++closes; };
    view = new AdvancedSearchView(std::make_unique<AdvancedSearchController>(quorvelApi, "p1", query),
                                  std::move(inputs), window.get());
    window->show();
    QApplication::setActiveWindow(window.get());
    const QSize hint = view->sizeHint();
    // Centres the view across the window, 20 pixels from the top, at the size it hints.
    view->setGeometry((size.width() - hint.width()) / 2, 20, hint.width(), hint.height());
    settled();
    return *view;
  }
  // Waits until no exchange is under way and the controller is done loading, then runs the event
  // loop a few rounds so that rebuilds posted by the answer happen before a test looks at widgets.
  void settled() {
    test::waitUntil([&] { return client.exchangesUnderWay() == 0 && !view->controller().loading(); });
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    settle();
  }
  // Finds the first widget of that name not hidden within the view, or null. Look widgets up again
  // after settled(), since a rebuild may have replaced them.
  template <class T = QWidget>
  T* named(const QString& name) const {
    for (T* found : view->findChildren<T*>(name))
      if (found->isVisibleTo(view)) return found;
    return nullptr;
  }
  // Saves the screen in both themes and goes back to light, so later steps don't inherit the dark
  // one.
  void grabBoth(const QString& name) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      useTheme(brightness);
      settle();
      test::saveScreen(window.get(), name + (brightness == Brightness::dark ? QStringLiteral("-dark")
                                                                            : QStringLiteral("-light")));
    }
    useTheme(Brightness::light);
  }
  std::vector<test::RecordedRequest> searches() const {
    return service.requestsTo(api("/projects/p1/search"));
  }

  // The order matters: the client needs the service's origin, and the API needs the client.
  // Destruction runs the other way, so the window goes before all three.
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  QuorvelApi quorvelApi{client};
  std::unique_ptr<QWidget> window;
  AdvancedSearchView* view = nullptr;
  QList<AdvancedSearchTarget> opened;
  int closes = 0;
};

TEST_F(AdvancedSearchDialogTest, EmptyQueryAsksForOneAndFillsTheTags) {
  open("");
  // An empty query still makes one request, since the tag filters are filled from the facets of
  // its answer. The papers in that same answer give way to the prompt.
  EXPECT_EQ(searches().size(), 1u);
  ASSERT_TRUE(named<TextLabel>("advanced-search-empty"));
  EXPECT_EQ(named<TextLabel>("advanced-search-empty")->text(), "Enter a query to search every paper.");
  EXPECT_TRUE(named<DButton>("advanced-search-tag-attention"));
  EXPECT_TRUE(named<DButton>("advanced-search-in-all")->selected());
  EXPECT_TRUE(view->queryField()->editorHasFocus()) << "the query field takes the focus at once";
  EXPECT_EQ(view->queryField()->accessibleName().isEmpty() ? view->queryField()->options().semanticLabel
                                                           : view->queryField()->accessibleName(),
            "Search every paper");
  grabBoth("advanced-search-empty");
}

TEST_F(AdvancedSearchDialogTest, ResultsOpenTheReaderAtThePageOrTheLibrary) {
  for (const QSize size : {QSize(1280, 800), QSize(1024, 640)}) {
    open("attention", size);
    EXPECT_EQ(named<TextLabel>("advanced-search-header")->text(), "2 papers · 5 matches");
    // Leaves the 20 pixels above the view and as many below: at most 760 for a window 800 high,
    // 600 for one of 640.
    EXPECT_LE(view->height(), size.height() - 40);
    grabBoth(QStringLiteral("advanced-search-results-%1").arg(size.width()));
    window.reset();
  }
  open("attention");
  // Two passages of the first paper, then one of the second.
  const auto hits = view->findChildren<QWidget*>("advanced-search-hit");
  ASSERT_EQ(hits.size(), 3);
  EXPECT_EQ(hits[0]->accessibleName(), "p. 4 · Methods: multi-head attention over the encoder states");
  // A passage by the keyboard: the reader at its page, and the dialog closes.
  hits[0]->setFocus();
  QTest::keyClick(hits[0], Qt::Key_Return);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], (AdvancedSearchTarget{7, 4}));
  EXPECT_EQ(closes, 1);
  // A metadata passage, and a paper with only metadata hits: the library.
  QTest::mouseClick(hits[1], Qt::LeftButton);
  const auto titles = view->findChildren<DButton*>("advanced-search-title");
  ASSERT_EQ(titles.size(), 2);
  QTest::mouseClick(titles[1], Qt::LeftButton);
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[1], (AdvancedSearchTarget{7, std::nullopt}));
  EXPECT_EQ(opened[2], (AdvancedSearchTarget{8, std::nullopt}));
}

TEST_F(AdvancedSearchDialogTest, TypingSearchesOnceAndResetKeepsTheQuery) {
  open("");
  QLineEdit* line = view->queryField()->lineEdit();
  ASSERT_TRUE(line);
  QTest::keyClicks(line, "atten");
  // The test clock hasn't moved, so the only request is still the one from opening.
  EXPECT_EQ(searches().size(), 1u) << "no search per keystroke";
  clock.advance(AdvancedSearchController::typingDelay);
  settled();
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].paramValues("q"), std::vector<std::string>{"atten"});

  QTest::mouseClick(named("advanced-search-in-text"), Qt::LeftButton);
  QTest::mouseClick(named("advanced-search-tag-survey"), Qt::LeftButton);
  QTest::keyClicks(named<DTextField>("advanced-search-from")->lineEdit(), "2019");
  clock.advance(AdvancedSearchController::typingDelay);
  settled();
  EXPECT_TRUE(named<DButton>("advanced-search-tag-survey")->selected());
  // Just the last request is checked: it must carry all three filters together, however many
  // searches the changes made.
  const auto filtered = searches().back();
  EXPECT_EQ(filtered.paramValues("scope"), std::vector<std::string>{"text"});
  EXPECT_EQ(filtered.paramValues("tags"), std::vector<std::string>{"survey"});
  EXPECT_EQ(filtered.paramValues("year_from"), std::vector<std::string>{"2019"});
  grabBoth("advanced-search-filtered");

  // The reset must cost exactly one search, even after the typing delay has passed. Clearing the
  // year field may not start another.
  const std::size_t before = searches().size();
  QTest::mouseClick(named("advanced-search-reset"), Qt::LeftButton);
  clock.advance(AdvancedSearchController::typingDelay);
  settled();
  EXPECT_EQ(searches().size(), before + 1);
  EXPECT_EQ(searches().back().paramValues("q"), std::vector<std::string>{"atten"});
  EXPECT_TRUE(searches().back().paramValues("year_from").empty());
  EXPECT_TRUE(named<DTextField>("advanced-search-from")->text().isEmpty());
  EXPECT_TRUE(named<DButton>("advanced-search-in-all")->selected());

  line->setFocus();
  QTest::keyClick(line, Qt::Key_Return);
  settled();
  // The clock isn't advanced here, so this search can't come from the typing delay.
  EXPECT_EQ(searches().size(), before + 2) << "Enter searches at once";
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(closes, 1);
}

TEST_F(AdvancedSearchDialogTest, AFailureAndNothingFound) {
  // Takes the place of the reply from SetUp, and has to be in place before open(), which searches
  // at once.
  service.on("GET", api("/projects/p1/search"), FixtureReply::json(500, R"({"detail":"Search is resting"})"));
  open("graph");
  ASSERT_TRUE(named<TextLabel>("advanced-search-error"));
  grabBoth("advanced-search-error");
  // This answer has no facets at all, which the tag check at the end relies on.
  service.on("GET", api("/projects/p1/search"), FixtureReply::json(200, R"({"results":[],"match_total":0})"));
  QTest::keyClicks(view->queryField()->lineEdit(), "s");
  clock.advance(AdvancedSearchController::typingDelay);
  settled();
  ASSERT_TRUE(named<TextLabel>("advanced-search-none"));
  EXPECT_EQ(named<TextLabel>("advanced-search-none")->text(), "Nothing matched this search.");
  EXPECT_EQ(named<TextLabel>("advanced-search-header")->text(), "0 papers · 0 matches");
  // Looked up by its words among the visible labels.
  bool noTags = false;
  for (TextLabel* label : view->findChildren<TextLabel*>())
    noTags = noTags || (label->isVisibleTo(view) && label->text() == "No tags in this project");
  EXPECT_TRUE(noTags) << "the newest answer has no tag facets";
  grabBoth("advanced-search-nothing");
}

}  // namespace
}  // namespace quorvel
