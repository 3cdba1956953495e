/*
 * Checks the citations tab against scripted service replies and its column rule with plain
 * numbers. The tests that load statistics register a reply, place the tab in a window and wait for
 * its widgets, as the answer arrives asynchronously. Widgets are found by object name and looked
 * up afresh between steps, because the tab replaces its content on a rebuild and an older pointer
 * would refer to a discarded widget.
 */
#include "desktop/pages/paper_detail/paper_citations_tab.h"

#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The works cover the kinds of row and thin data: W1 carries a library id, W2 has no venue, and W3
// has no authors, venue or year.
const char* kStats = R"({"total": 212, "influential": 14, "self_citations": 3, "has_breakdown": true,
  "looked_up": true, "source": "openalex", "fetched_at": "2026-03-05T10:00:00Z",
  "per_year": [{"year": 2021, "count": 0}, {"year": 2022, "count": 1}, {"year": 2023, "count": 200}],
  "top": [
    {"openalex_id": "W1", "title": "Already here", "authors_short": "Ren et al.", "venue": "ICML",
     "year": 2023, "cited_by": 1234, "in_library_paper_id": 42},
    {"openalex_id": "W2", "title": "Worth adding", "authors_short": "Ode", "year": 2024, "cited_by": 8},
    {"openalex_id": "W3", "title": "Another one", "cited_by": 2}]})";

class PaperCitationsTabTest : public test::PaperContentTest {
 protected:
  PaperCitationsTab* show(bool canAdd = true, int width = 720) {
    PaperCitationsTab::Inputs inputs;
    inputs.canAdd = canAdd;
    // Records the ids handed to the open callback, so a test can compare them after a click.
    inputs.openPaper = [this](qint64 id) { opened.append(id); };
    auto* tab = place(new PaperCitationsTab(paper(), std::move(inputs)), width);
    return tab;
  }
  template <class T = QWidget>
  T* named(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  QString info() const {
    auto* label = named<TextLabel>("citations-info-text");
    return label ? label->text() : QStringLiteral("<none>");
  }
  // Null both for a row that does not exist and for a row without an action. The tests use this to
  // wait for rows and to check that nothing is offered.
  PaperPill* pill(int row) const {
    const auto rows = window->findChildren<QWidget*>(QStringLiteral("citing-work"));
    return rows.value(row) ? rows[row]->findChild<PaperPill*>() : nullptr;
  }
  QList<qint64> opened;
};

TEST_F(PaperCitationsTabTest, CardsChartAndCitingWorksFromTheStatistics) {
  service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, kStats));
  show();
  ASSERT_TRUE(test::waitUntil([&] { return named("citations-chart") != nullptr; }));
  QStringList values;
  for (auto* card : window->findChildren<TextLabel*>(QStringLiteral("citation-card-value")))
    values << card->text();
  EXPECT_EQ(values, (QStringList{"212", "14", "3"}));
  EXPECT_EQ(named<TextLabel>("citations-source")->text(), "From OpenAlex, fetched 5 Mar 2026");

  auto* chart = named<PaperCitationChart>("citations-chart");
  EXPECT_EQ(chart->accessibleFallbackName(), "2021: 0, 2022: 1, 2023: 200");
  // 0, 1 and 200 give 0 %, 2 % (raised from 1) and 100 %: bars 0, 2 and 108 high.
  EXPECT_EQ(chart->barRect(0).height(), 0);
  EXPECT_EQ(chart->barRect(1).height(), 2);
  EXPECT_EQ(chart->barRect(2).height(), 108);
  EXPECT_EQ(chart->barRect(2).bottom(), chart->barRect(1).bottom()) << "bars stand on one line";

  ASSERT_NE(pill(0), nullptr);
  EXPECT_EQ(pill(0)->options().label, "In library");
  EXPECT_EQ(pill(0)->options().tooltip, "Open it in the library");
  test::click(pill(0));
  EXPECT_EQ(opened, QList<qint64>{42});
  EXPECT_EQ(pill(1)->options().label, "Add");
  EXPECT_EQ(pill(1)->options().tooltip,
            "Add to the library. It is processed from the project owner\u2019s balance.")
      << "without a price list no price is made up";
  settle();
}

TEST_F(PaperCitationsTabTest, AddingAWorkQueuesItOnceEvenWhenPressedTwice) {
  service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, kStats));
  FixtureReply held = FixtureReply::json(201, R"({"id": 77, "title": "Worth adding"})");
  // The reply is held back until release(), which keeps the add under way while the busy pill is
  // checked and pressed again.
  held.stallBeforeHeaders = true;
  service.on("POST", api("/projects/p1/papers/import"), held);
  auto* tab = show();
  ASSERT_TRUE(test::waitUntil([&] { return pill(1) != nullptr; }));
  test::click(pill(1));
  ASSERT_TRUE(pill(1)->options().busy) << "the row shows its add under way";
  EXPECT_FALSE(pill(1)->clickable());
  // This press meets the busy pill made by the rebuild in add(); the single request counted below
  // shows that it started nothing.
  test::click(pill(1));
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(api("/projects/p1/papers/import")).size() == 1; }));
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return tab->queued().contains("W2"); }));
  EXPECT_FALSE(tab->adding());
  EXPECT_EQ(pill(1)->options().label, "QUEUED");
  EXPECT_EQ(service.requestsTo(api("/projects/p1/papers/import")).size(), 1U);
  EXPECT_EQ(host.messages.value(0), "Added \u201CWorth adding\u201D");
  settle();
}

TEST_F(PaperCitationsTabTest, MessagesForWhatIsNotKnown) {
  struct Case {
    const char* body;
    const char* info;
    bool chart;
  };
  // The first three have no breakdown and reach the texts of citationsNoBreakdown() from the last
  // to the first. The others have one and differ in total and yearly counts; with 12 citations but
  // no lists, neither a message nor a chart is expected.
  const Case cases[] = {
      {R"({"has_breakdown": false, "looked_up": false})",
       "Nothing is known about who cites this paper yet. It is looked up in OpenAlex once it is added or "
       "processed.",
       false},
      {R"({"has_breakdown": false, "looked_up": true})",
       "OpenAlex has no record of this paper, so who cites it is not known.", false},
      {R"({"total": 5, "has_breakdown": false})",
       "Only the total is known so far. The per-year breakdown and the list of citing works arrive when this "
       "paper is processed.",
       false},
      {R"({"total": 0, "has_breakdown": true})", "No other work cites this paper yet.", false},
      {R"({"total": 12, "has_breakdown": true, "per_year": [{"year": 2024, "count": 12}]})", "<none>", true},
      {R"({"total": 12, "has_breakdown": true})", "<none>", false},
  };
  for (const Case& c : cases) {
    service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, c.body));
    // The earlier tab and the paper's state go first, so the next tab loads the body of this case
    // and does not show the figures of the one before.
    window.reset();
    if (detail) detail->dispose();
    show();
    ASSERT_TRUE(test::waitUntil([&] { return named("citations-cards") != nullptr; })) << c.body;
    EXPECT_EQ(info(), QString::fromUtf8(c.info)) << c.body;
    EXPECT_EQ(named("citations-chart") != nullptr, c.chart) << c.body;
    settle();
  }
  // Looks at the window left by the last case, whose reply names no influential count.
  auto values = window->findChildren<TextLabel*>(QStringLiteral("citation-card-value"));
  EXPECT_EQ(values.value(1)->text(), "\u2014") << "an unknown count is a dash";
}

TEST_F(PaperCitationsTabTest, AFailedLoadOffersTryAgainAndWithoutAddRightsOnlyLibraryWorksAct) {
  service.on("GET", api("/papers/1/citation-stats"),
             FixtureReply::json(500, R"({"error":{"code":"internal"}})"));
  show(false);
  // Checked right after the tab is placed, before anything waits for the failing reply.
  EXPECT_NE(named("citations-skeleton"), nullptr) << "loading shows the placeholder cards";
  ASSERT_TRUE(test::waitUntil([&] { return info() == "Citations could not be loaded."; }));
  // From here on the same request is answered with figures, so the retry can succeed.
  service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, kStats));
  auto* retry = window->findChild<DLink*>();
  ASSERT_NE(retry, nullptr);
  test::click(retry);
  ASSERT_TRUE(test::waitUntil([&] { return pill(0) != nullptr; }));
  EXPECT_EQ(pill(0)->options().label, "In library");
  EXPECT_EQ(pill(1), nullptr) << "no Add without library.add";
  settle();
}

TEST_F(PaperCitationsTabTest, CardColumnsFollowTheWidth) {
  // The widths sit on both sides of each step: 310 + 11 = 321 stays below 2 * 161 = 322, which 311
  // reaches; 471 + 11 = 482 stays below 3 * 161 = 483, which 472 reaches.
  const std::pair<int, int> cases[] = {{200, 1}, {310, 1}, {311, 2}, {471, 2}, {472, 3}, {1000, 3}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(citationCardColumns(width), columns) << width;
}

TEST_F(PaperCitationsTabTest, ScreensAtThePaneBreakpoints) {
  service.on("GET", api("/papers/1/citation-stats"), FixtureReply::json(200, kStats));
  // Waits for the pill of the third row, the last work in the reply, so the list is complete by
  // then.
  screens(
      QStringLiteral("paper_citations"), {640, 780, 880, 1040}, [&](int width) { show(true, width); },
      [&] { return pill(2) != nullptr; });
}

}  // namespace
}  // namespace quorvel
