/*
 * Runs the overview's chart cards on a kit stage and checks sizes, labels, visibility, callbacks
 * and accessibility output. A test gets its data in one of two ways: as a JSON reply that a real
 * analytics controller loads and the whole section shows, or as lists handed straight to a single
 * card. Clicks and key presses end in callbacks that append to lists of the fixture, which the
 * tests then compare. Graph layouts finish on a worker thread, so tests that depend on final
 * positions or on a layout failure drain the run before they look.
 */
#include "desktop/pages/overview/library_shape_charts.h"

#include <QAccessible>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "desktop/pages/overview/collaboration_network.h"
#include "desktop/pages/overview/topic_trends_chart.h"
#include "desktop/pages/overview/venue_mix_donut.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/graph/async_graph_layout.h"
#include "features/overview/analytics_controller.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// A library scope with forty authors, a dozen topics over twenty years and
// every venue type.
std::string wideAnalytics() {
  Json analytics = Json::object();
  analytics["summary"] = {{"papers", 120}, {"authors", 40}};
  Json years = Json::array();
  // Counts stay within 1 and 13, so no year has an empty bar: 2001 × 7 = 14007, which leaves 6
  // modulo 13 and gives 7.
  for (int year = 2001; year <= 2020; ++year)
    years.push_back({{"year", year}, {"count", (year * 7) % 13 + 1}});
  analytics["publication_years"] = years;
  analytics["venues"] =
      Json::array({{{"name", "Journal of Typesetting"}, {"count", 14}},
                   {{"name", "TUGboat"}, {"count", 9}},
                   {{"name", "A venue whose name is long enough to be cut short"}, {"count", 4}}});
  analytics["venue_types"] = Json::array({{{"type", "journal"}, {"count", 60}},
                                          {{"type", "conference"}, {"count", 30}},
                                          {{"type", "preprint"}, {"count", 20}},
                                          {{"type", "unknown"}, {"count", 10}}});
  Json trends = Json::array();
  // Twelve topics at ten odd years each make 120 points. Counts run from 0 to 4, so points with a
  // count of 0 occur too: topic 4 in 2001 gives 2005 % 5 = 0.
  for (int topic = 0; topic < 12; ++topic) {
    for (int year = 2001; year <= 2020; year += 2) {
      trends.push_back({{"year", year},
                        {"topic_id", "t" + std::to_string(topic)},
                        {"topic", "Topic " + std::to_string(topic + 1)},
                        {"count", (year + topic) % 5}});
    }
  }
  analytics["topic_trends"] = trends;
  Json authors = Json::array();
  Json pairs = Json::array();
  // Paper counts fall from 40 for a1 to 1 for a40, so each author has a different one.
  for (int i = 1; i <= 40; ++i) {
    authors.push_back({{"id", "a" + std::to_string(i)},
                       {"name", "Author Number " + std::to_string(i)},
                       {"paper_count", 41 - i}});
    // The first author has no predecessor, and i - 1 would be a modulus of 0. For the rest the
    // target index lies within 1 and i - 1, so no author is paired with itself and no pair
    // repeats: a2 goes to a1, a3 to a2, a4 to a1, and from a5 on the target is a4, which becomes
    // the hub. Shared papers run from 1 to 4, so raising the minimum to 2 drops some links.
    if (i > 1)
      pairs.push_back({{"source", "a" + std::to_string(i)},
                       {"target", "a" + std::to_string((i * 3) % (i - 1) + 1)},
                       {"paper_count", i % 4 + 1}});
  }
  analytics["authors"] = authors;
  analytics["collaborations"] = pairs;
  return analytics.dump();
}

// Holds what the tests share: the kit setup, a controller for project p1 over the stubbed service,
// and the lists that record what the cards opened.
class LibraryShapeChartsTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    // The kit setup is a member and not a base class, so its SetUp and TearDown have to be
    // forwarded by hand.
    kit.SetUp();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    service.on("GET", api("/projects/p1/folders/tree"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/projects/p1/library/counts"), FixtureReply::json(200, R"({"tags":[]})"));
  }
  void TearDown() override { kit.TearDown(); }

  // Sets the reply first and then loads, because the load asks for it. The wait ends when the load
  // is done, so charts made afterwards start with the data. A second call with the same body still
  // counts as a new load, which the rebuild test relies on.
  void loadAnalytics(const std::string& body) {
    service.on("GET", api("/projects/p1/analytics"), FixtureReply::json(200, body));
    test::await(controller.setScope(std::nullopt, std::nullopt));
  }
  LibraryShapeCharts* makeCharts() {
    // The callbacks capture the fixture and note the year, the venue's name or the author's id in
    // the order of the presses.
    return new LibraryShapeCharts(controller,
                                  {[this](qint64 year) { years.append(year); },
                                   [this](const VenueBucket& venue) { venues.append(venue.name); },
                                   [this](const AnalyticsAuthor& author) { authors.append(author.id); }});
  }

  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  // Must stay below quorvelApi, which it is built from: members are constructed in the order of
  // declaration and destroyed in reverse.
  AnalyticsController controller{quorvelApi, "p1"};
  QList<qint64> years;
  QStringList venues;
  QStringList authors;
};

TEST_F(LibraryShapeChartsTest, YearBarsScaleFadeAndOpenTheirYear) {
  loadAnalytics(
      R"({"publication_years":[{"year":2005,"count":3},{"year":1999,"count":12},{"year":0,"count":6}]})");
  LibraryShapeCharts* charts = makeCharts();
  test::Stage stage(charts, QSize(1200, 700));
  // Columns keep the order of the reply, 2005, 1999, 0, and are not sorted by year; the indices
  // below depend on that.
  const QList<YearColumn*> columns = charts->years()->columns();
  ASSERT_EQ(columns.size(), 3);
  // The highest count, 12, takes the full 150, so 3 of 12 gives 37.5. The same quarter gives the
  // opacity 0.25 × 0.6 + 0.4 = 0.55.
  EXPECT_EQ(columns[0]->barHeight(), 37.5);
  EXPECT_EQ(columns[1]->barHeight(), 150);
  EXPECT_DOUBLE_EQ(columns[0]->opacity(), 0.55);
  EXPECT_DOUBLE_EQ(columns[1]->opacity(), 1.0);
  EXPECT_EQ(columns[0]->accessibleFallbackName(), "2005, 3 papers");
  EXPECT_EQ(yearLabel(2005), "05");
  EXPECT_EQ(yearLabel(1999), "99");
  EXPECT_EQ(yearLabel(0), "00");
  EXPECT_EQ(columns[0]->width(), columns[2]->width());
  // QRect::right() is x + width - 1, so one more is taken off to get the gap between the two
  // columns.
  EXPECT_NEAR(columns[1]->x() - columns[0]->geometry().right() - 1, 6, 1) << "3 of space on each side";

  // One column is pressed by mouse and one by keyboard, since both have to reach the callback. The
  // second is the year 0, which must be passed on like any other year and not be taken for a
  // missing one.
  test::click(columns[1]);
  test::keyboardFocus(columns[2]);
  test::key(columns[2], Qt::Key_Space);
  EXPECT_EQ(years, QList<qint64>({1999, 0}));
}

TEST_F(LibraryShapeChartsTest, VenueCardsEmptyStatesAndTopVenues) {
  struct Case {
    std::string venues;
    std::string types;
    bool empty;
  };
  // Papers of unknown type alone leave the card empty; one known type or one named venue is enough
  // to fill it, even when the other list has nothing.
  const QList<Case> cases{
      {"[]", R"([{"type":"unknown","count":5}])", true},
      {"[]", R"([{"type":"journal","count":2}])", false},
      {R"([{"name":"V","count":1}])", "[]", false},
  };
  for (const Case& item : cases) {
    auto* card = new VenueMixCard({});
    LibraryAnalytics analytics = LibraryAnalytics::fromJson(
        Json::parse(R"({"venues":)" + item.venues + R"(,"venue_types":)" + item.types + "}"));
    card->setBuckets(analytics.venues, analytics.venueTypes);
    // isVisible() is true only once the parents are shown as well, so the card goes on a stage
    // before its parts are asked.
    test::Stage stage(card, QSize(480, 240));
    EXPECT_EQ(card->isEmpty(), item.empty) << item.venues << item.types;
    EXPECT_EQ(card->switcher()->isVisible(), !item.empty);
    EXPECT_EQ(card->donut()->isVisible(), !item.empty);
  }

  // Seven venues test the cut to five rows, and counts that are 0 or absent test the scale: the
  // largest count is 0, and dividing by it would give no usable fraction.
  auto* card = new VenueMixCard([this](const VenueBucket& venue) { venues.append(venue.name); });
  LibraryAnalytics analytics = LibraryAnalytics::fromJson(Json::parse(
      R"({"venues":[{"name":"A","count":0},{"name":"B","count":0},{"name":"C"},{"name":"D"},{"name":"E"},
                    {"name":"F"},{"name":"G"}],"venue_types":[{"type":"journal","count":2}]})"));
  card->setBuckets(analytics.venues, analytics.venueTypes);
  test::Stage stage(card, QSize(480, 260));
  // Both the switch and the card are set, so the rows checked below do not depend on whether the
  // switch reports a value set from code.
  card->switcher()->setValue(true);
  card->setShowTopVenues(true);
  ASSERT_EQ(card->rows().size(), 5) << "the first five";
  EXPECT_EQ(card->rows()[0]->fraction(), 0) << "counts of 0 over a scale of 1";
  EXPECT_TRUE(card->rows()[4]->isVisible());
  EXPECT_EQ(card->rows()[1]->accessibleFallbackName(), "Open papers from B, 0 papers");
  test::click(card->rows()[2]);
  EXPECT_EQ(venues, QStringList({"C"}));

  // A known type without any named venue: the card is not empty, yet its top-venues view has no
  // rows and shows the note instead.
  auto* unnamed = new VenueMixCard({});
  LibraryAnalytics typed =
      LibraryAnalytics::fromJson(Json::parse(R"({"venue_types":[{"type":"journal","count":2}]})"));
  unnamed->setBuckets(typed.venues, typed.venueTypes);
  unnamed->setShowTopVenues(true);
  test::Stage other(unnamed, QSize(480, 240));
  EXPECT_TRUE(unnamed->rows().isEmpty());
  EXPECT_TRUE(unnamed->noNamedVenues()->isVisible());
}

TEST_F(LibraryShapeChartsTest, TopicCardSwitchesOnlyWithPoints) {
  auto* card = new TopicTrendsCard;
  // Staged before it has points, so the hidden switch and chart are the card's own doing and the
  // later change shows that setPoints() brings them back.
  test::Stage stage(card, QSize(520, 320));
  EXPECT_FALSE(card->switcher()->isVisible());
  EXPECT_FALSE(card->chart()->isVisible());
  card->setPoints({{2020, "a", "alpha", 2}});
  EXPECT_TRUE(card->switcher()->isVisible());
  card->setShares(true);
  EXPECT_EQ(card->chart()->canvas()->accessibleFallbackName(),
            "Topic trends by publication year, as shares: alpha");
}

TEST_F(LibraryShapeChartsTest, CollaborationCardRebuildsOnlyWhenSomethingChanged) {
  loadAnalytics(wideAnalytics());
  LibraryShapeCharts* charts = makeCharts();
  test::Stage stage(charts, QSize(1200, 760));
  CollaborationCard* card = charts->collaboration();
  // The layout computes on a worker and its notice rebuilds the graph too,
  // whenever the final positions arrive; the counts below are the card's own
  // rebuilds beside those notices.
  int notices = 0;
  QObject::connect(&card->layout(), &ChangeNotifier::changed, card, [&notices] { ++notices; });
  // The baseline is read while notices is still 0. Each later check is this number plus the card's
  // own rebuilds plus the notices so far, which holds however early or late the worker finishes.
  const int built = card->builds();
  EXPECT_EQ(card->summary()->text(),
            collaborationSummary(int(card->graph().nodes.size()), 40, int(card->graph().links.size()), 1));
  // These two calls pin the wording: 1 author and 1 link take the singular, 40 authors and 0 links
  // the plural, and the minimum is written with a plus sign.
  EXPECT_EQ(collaborationSummary(1, 1, 1, 2),
            "Showing 1 of 1 returned record · 1 link at 2+ shared papers. Missing links do not rule out "
            "collaboration.");
  EXPECT_EQ(collaborationSummary(9, 40, 0, 3),
            "Showing 9 of 40 returned records · 0 links at 3+ shared papers. Missing links do not rule out "
            "collaboration.");

  // The menu's entries choose the minimum; choosing the current one rebuilds nothing.
  test::click(card->minimumButton());
  ASSERT_TRUE(card->minimumMenu()->isOpen());
  QList<DMenuItem> items = card->minimumMenu()->items();
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[0].current);
  // Runs the entry's action directly instead of clicking it. It raises the minimum from 1 to 2,
  // which is the one rebuild added here.
  runAction(items[1].onSelected);
  EXPECT_EQ(card->minimum(), 2);
  EXPECT_EQ(card->minimumButton()->label(), "2+");
  EXPECT_EQ(card->builds(), built + 1 + notices);
  card->setMinimum(2);
  EXPECT_EQ(card->builds(), built + 1 + notices);

  // A refresh with the same lists rebuilds nothing; a new load does.
  charts->setAnalytics(*controller.analytics());
  EXPECT_EQ(card->builds(), built + 1 + notices);
  // The body is the same, so the new lists equal the old ones in value; the card still rebuilds
  // because it tells lists apart by load.
  loadAnalytics(wideAnalytics());
  EXPECT_EQ(card->builds(), built + 2 + notices);
  EXPECT_EQ(card->minimum(), 2) << "the minimum survives a refresh";
  // The final positions rebuild once; the equal lists of the new load lay
  // nothing out again.
  test::await(card->layout().drainRun());
  EXPECT_FALSE(card->layout().busy());
  EXPECT_LE(notices, 2) << "at most the 1+ and the 2+ layouts";
  EXPECT_EQ(card->builds(), built + 2 + notices);

  EXPECT_TRUE(card->network()->isVisible());
  const auto targets = card->network()->targets();
  ASSERT_FALSE(targets.isEmpty());
  // The expected id comes from the clicked target itself, so the test does not depend on which
  // author the network puts first.
  test::click(targets[0]);
  EXPECT_EQ(authors, QStringList({targets[0]->node().author.id}));
}

// What a screen reader gets from each chart, read through the accessibility
// interface rather than the widgets' own fallbacks.
TEST_F(LibraryShapeChartsTest, EachChartIsNamedForAssistiveTechnology) {
  // Small numbers that can be checked by hand: 3 journal papers of 4 give 75%. Beta is expected
  // before alpha although its id sorts later and its count is lower.
  loadAnalytics(
      R"({"summary":{"papers":4},"publication_years":[{"year":2019,"count":1},{"year":2020,"count":3}],
      "venue_types":[{"type":"journal","count":3},{"type":"conference","count":1}],
      "topic_trends":[{"year":2019,"topic_id":"b","topic":"Beta","count":1},
                      {"year":2020,"topic_id":"a","topic":"alpha","count":2}],
      "authors":[{"id":"x","name":"Ada Lovelace","paper_count":1},{"id":"y","name":"Alan Turing","paper_count":3}],
      "collaborations":[{"source":"x","target":"y","paper_count":1}]})");
  LibraryShapeCharts* charts = makeCharts();
  test::Stage stage(charts, QSize(1200, 760));
  const QList<NetworkNodeTarget*> targets = charts->collaboration()->network()->targets();
  ASSERT_EQ(targets.size(), 2);
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  const Case cases[] = {
      {charts->years()->columns()[0], QAccessible::Button, "2019, 1 paper"},
      {charts->years()->columns()[1], QAccessible::Button, "2020, 3 papers"},
      {charts->venues()->donut()->ring(), QAccessible::Graphic, "Venue mix: Journal 75%, Conference 25%"},
      {charts->trends()->chart()->canvas(), QAccessible::Graphic,
       "Topic trends by publication year, as counts: Beta, alpha"},
      {charts->collaboration()->network(), QAccessible::Grouping, "Author collaboration sample"},
      {targets[0], QAccessible::Button,
       targets[0]->node().author.name + ", " + QString::number(targets[0]->node().author.paperCount) +
           " papers"},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_TRUE(node) << c.name.toStdString();
    EXPECT_EQ(node->role(), c.role) << c.name.toStdString();
    EXPECT_EQ(node->text(QAccessible::Name), c.name);
  }
  QAccessibleInterface* trends = QAccessible::queryAccessibleInterface(charts->trends()->chart()->canvas());
  // Neither topic has a point in both years; the description fills the gap with 0 instead of
  // leaving the topic out.
  EXPECT_EQ(trends->text(QAccessible::Description),
            "Published 2019: Beta : 1, alpha : 0; Published 2020: Beta : 0, alpha : 2")
      << "each year's values, as the tooltip gives them";
  // The network's author buttons are its own elements.
  QAccessibleInterface* network = QAccessible::queryAccessibleInterface(charts->collaboration()->network());
  // Compares names and not positions, so the network may hold other children or order them
  // differently.
  QStringList children;
  for (int i = 0; i < network->childCount(); ++i) children << network->child(i)->text(QAccessible::Name);
  for (NetworkNodeTarget* target : targets)
    EXPECT_TRUE(children.contains(QAccessible::queryAccessibleInterface(target)->text(QAccessible::Name)))
        << children.join(" | ").toStdString();
}

TEST_F(LibraryShapeChartsTest, ALayoutFailureOffersTryAgain) {
  // The pool and the counter are declared before the cache that refers to them, so they outlive
  // it. The counter is atomic because the layout function runs on a pool thread.
  QThreadPool pool;
  std::atomic<int> calls{0};
  LayoutCache cache(
      [&calls](const LayoutRequest& request) {
        // fetch_add() returns the value before the increment, so only the first call throws and a
        // retry gets points.
        if (calls.fetch_add(1) == 0) throw std::runtime_error("no layout");
        LayoutPoints points;
        // One point for each node, no two alike: the two authors below land at (0, 0) and (40,
        // 30).
        for (int i = 0; i < request.nodes().size(); ++i) points.append({double(i * 40), double(i % 2) * 30});
        return points;
      },
      &pool);
  auto* card = new CollaborationCard({}, std::make_unique<AsyncGraphLayout>(cache));
  test::Stage stage(card, QSize(600, 420));
  card->setAuthors({{"a", "Ada", 3}, {"b", "Bo", 1}}, {{"a", "b", 1}});
  // Read after setAuthors(), so its rebuild is already included and the one counted next comes
  // from the failed layout's notice.
  const int built = card->builds();
  test::await(card->layout().drainRun());
  EXPECT_EQ(card->builds(), built + 1) << "the layout's notice rebuilds the graph";
  ASSERT_TRUE(card->failure()->isVisible());
  EXPECT_FALSE(card->network()->isVisible());
  EXPECT_EQ(card->failure()->titleLabel()->text(), "The network could not be laid out");
  // The retry button is found by type among the descendants of the failure state.
  DButton* retry = card->failure()->findChild<DButton*>();
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->label(), "Try again");
  // The failure must not be kept as a result: the click has to start a second run that calls the
  // layout function again.
  test::click(retry);
  test::await(card->layout().drainRun());
  EXPECT_FALSE(card->failure()->isVisible());
  EXPECT_TRUE(card->network()->isVisible());
  EXPECT_EQ(card->network()->targets().size(), 2);
}

TEST_F(LibraryShapeChartsTest, NoAuthorsShowTheEmptyCard) {
  auto* card = new CollaborationCard({});
  test::Stage stage(card, QSize(600, 300));
  card->setAuthors({}, {});
  EXPECT_FALSE(card->minimumButton()->isVisible());
  EXPECT_FALSE(card->network()->isVisible());
  EXPECT_TRUE(card->emptyState()->isVisible());
}

// The section at the two window widths, in both themes: the rows' cards are
// equally high, the first row splits 3 to 2, and the renders are kept to look at.
TEST_F(LibraryShapeChartsTest, Screens) {
  struct Case {
    const char* name;
    std::string analytics;
  };
  const QList<Case> cases{
      {"empty", "{}"},
      {"one_year",
       R"({"publication_years":[{"year":2012,"count":1}],"venue_types":[{"type":"journal","count":1}],
                      "topic_trends":[{"year":2012,"topic_id":"t","topic":"Typesetting","count":1}],
                      "authors":[{"id":"a","name":"Günter Milde","paper_count":1}]})"},
      {"wide", wideAnalytics()},
  };
  for (const Case& item : cases) {
    // One load serves four renders, two widths by two themes, which makes twelve images over the
    // three cases.
    loadAnalytics(item.analytics);
    for (const int width : {1280, 1600}) {
      for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        applyApplicationTheme(buildDesktopTheme(brightness, {}));
        // Made after the theme is applied, once for each combination. heightForWidth() is -1 for a
        // widget whose height does not depend on its width; the stage then takes the height of the
        // size hint. The widths come to 960 and 1280.
        LibraryShapeCharts* charts = makeCharts();
        // The page's content column: the window less the rail and the page margins.
        test::Stage stage(charts, QSize(width - 320, charts->heightForWidth(width - 320) > 0
                                                         ? charts->heightForWidth(width - 320)
                                                         : charts->sizeHint().height()));
        // The network as it settles, not the provisional ring drawn while the
        // worker lays it out.
        test::await(charts->collaboration()->layout().drainRun());
        // Lets pending events, such as relayouts after the final positions, run before sizes are
        // compared and the image is taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(charts->years()->height(), charts->venues()->height()) << item.name;
        EXPECT_EQ(charts->trends()->height(), charts->collaboration()->height()) << item.name;
        // 3 to 2 is 1.5; the cast keeps the division from being done in integers, and the
        // tolerance leaves room for spacing and whole pixels.
        EXPECT_NEAR(double(charts->years()->width()) / charts->venues()->width(), 1.5, 0.02) << item.name;
        EXPECT_NEAR(charts->trends()->width(), charts->collaboration()->width(), 1) << item.name;
        const QString name = QStringLiteral("library_shape_%1_%2_%3")
                                 .arg(item.name)
                                 .arg(width)
                                 .arg(brightness == Brightness::dark ? "dark" : "light");
        // The name carries case, width and theme, as in library_shape_wide_1280_dark, so no render
        // overwrites another.
        EXPECT_FALSE(test::saveScreen(stage.window(), name).isEmpty());
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
