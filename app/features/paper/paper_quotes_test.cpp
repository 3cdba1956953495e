/*
 * Runs the price holder and the citation controller against a scripted service, and tells a
 * fetched answer from a kept one by counting the requests that arrived. Each test registers its
 * replies first, then builds the holder, awaits its loads and reads the result. A reply with
 * stallBeforeHeaders set stays open until service.release(), which lets a test act while a load is
 * still running.
 */
#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_citation_controller.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Bases are constructed in the order listed, so ServiceTest has to come before AppStack, whose
// constructor is handed the service, client and clock.
class PaperQuotesTest : public test::ServiceTest, public test::AppStack {
 protected:
  PaperQuotesTest() : AppStack(service, client, clock) {}

  void SetUp() override {
    // The sign-in is stored before initialize() runs, so the application finds it when it starts.
    storeSignIn();
    test::await(app->initialize());
  }

  // Counts what reached the service, whatever the reply was, so an answer served from memory
  // leaves the number unchanged.
  std::size_t count(const std::string& path) const { return service.requestsTo(api(path)).size(); }

  // Tests give each reply its own price, so the cost read afterwards shows which reply the holder
  // took.
  static FixtureReply catalogue(int summarize) {
    return FixtureReply::json(
        200, R"({"actions":{"paper.summarize":{"credits":)" + std::to_string(summarize) + R"(}}})");
  }

  QuorvelApi quorvelApi{client};
};

TEST_F(PaperQuotesTest, TheCatalogueIsFetchedOnceForEveryoneWaitingAndAFailureIsNotKept) {
  FixtureReply first = catalogue(3);
  first.stallBeforeHeaders = true;
  // Replies are used in order: 3 credits for the first fetch, the error for the refresh, and 5
  // credits for the load after the failure.
  service.onSequence("GET", api("/billing/credit-catalogue"),
                     {first, FixtureReply::json(500, R"({"error":{"message":"Busy"}})"), catalogue(5)});
  CostQuotes quotes(quorvelApi);
  int changed = 0;
  QObject::connect(&quotes, &CostQuotes::changed, [&] { ++changed; });

  auto one = quotes.load();
  auto two = quotes.load();
  // Both loads have started and the request has arrived before the reply is released, so the
  // second call truly overlaps the first.
  ASSERT_TRUE(test::waitUntil([&] { return count("/billing/credit-catalogue") == 1; }));
  service.release();
  test::await(std::move(one));
  test::await(std::move(two));
  EXPECT_EQ(count("/billing/credit-catalogue"), 1u) << "the second caller joined the running fetch";
  EXPECT_EQ(quotes.costOf("paper.summarize"), 3);
  // An action the catalogue does not list costs 0 instead of failing.
  EXPECT_EQ(quotes.costOf("paper.unknown"), 0);
  test::await(quotes.load());
  EXPECT_EQ(count("/billing/credit-catalogue"), 1u) << "a held catalogue is not fetched again";

  auto refresh = quotes.load(true);
  // Read before anything is awaited: load(true) clears the old prices in the call itself, not when
  // the new reply arrives.
  EXPECT_EQ(quotes.costOf("paper.summarize"), 0) << "old prices are dropped at once";
  auto joined = quotes.load(true);
  test::await(std::move(refresh));
  test::await(std::move(joined));
  EXPECT_EQ(count("/billing/credit-catalogue"), 2u) << "a refresh asked during a fetch joins it";
  EXPECT_FALSE(quotes.catalogue()) << "the failed refresh leaves no prices";

  test::await(quotes.load());
  EXPECT_EQ(count("/billing/credit-catalogue"), 3u) << "the failure was not kept";
  EXPECT_EQ(quotes.costOf("paper.summarize"), 5);
  // A minimum, not an exact count: three fetches have run, and additional notifications do not
  // fail the test.
  EXPECT_GE(changed, 3);
}

// The endpoint keeps the catalogue it read for the sign-in, so a project's
// prices opened after another screen read them are answered before the
// fetch first waits: the load joins the run it started, not the one the
// finished fetch has already cleared.
TEST_F(PaperQuotesTest, ACatalogueTheEndpointAlreadyKeepsIsTakenAtOnce) {
  service.on("GET", api("/billing/credit-catalogue"), catalogue(4));
  test::await(quorvelApi.credits.catalogue());
  ASSERT_EQ(count("/billing/credit-catalogue"), 1u);
  CostQuotes quotes(quorvelApi);

  auto load = quotes.load();
  EXPECT_EQ(quotes.costOf("paper.summarize"), 4) << "the kept catalogue arrived without a wait";
  test::await(std::move(load));
  // load(true) passes over both the holder's prices and the endpoint's kept catalogue, which takes
  // the count from 1 to 2.
  test::await(quotes.load(true));
  EXPECT_EQ(count("/billing/credit-catalogue"), 2u) << "only the refresh asked the service";
  EXPECT_EQ(quotes.costOf("paper.summarize"), 4);
}

TEST_F(PaperQuotesTest, PageBandPricesCountTheBandsThePagesFillAndFlatPricesIgnorePages) {
  service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, R"({"actions": {
               "paper.figures_tables": {"credits": 5, "unit": "page_band"},
               "own.band": {"credits": 2, "unit": "page_band", "band_pages": 10},
               "paper.figures_reextract": {"credits": 3, "unit": "paper"}, "paper.index": 4},
               "page_band_size": 20})"));
  CostQuotes quotes(quorvelApi);
  EXPECT_EQ(quotes.costOf("paper.figures_tables", 45), 0) << "no catalogue, no price";
  // Without a catalogue there is no quote at all, whereas an unpriced action in a loaded catalogue
  // gives a quote of 0, as the last case below shows.
  EXPECT_EQ(quotes.quoteOf("paper.figures_tables", 45), std::nullopt) << "no catalogue, no badge";
  test::await(quotes.load());
  // A band that is started is paid in full. With the shared size of 20, 45 pages fill 3 bands, 3 x
  // 5 = 15, and 40 pages fill exactly 2, giving 10. "own.band" brings its own size of 10, so 45
  // pages make 5 bands, 5 x 2 = 10. 0 pages still cost one band; an unknown page count is also
  // priced as one band but marked approximate.
  const struct {
    const char* action;
    std::optional<qint64> pages;
    qint64 cost;
    bool approximate;
  } cases[] = {
      {"paper.figures_tables", 45, 15, false},
      {"paper.figures_tables", 40, 10, false},
      {"paper.figures_tables", 0, 5, false},
      {"paper.figures_tables", std::nullopt, 5, true},
      {"own.band", 45, 10, false},
      {"own.band", std::nullopt, 2, true},
      {"paper.figures_reextract", 45, 3, false},
      {"paper.index", std::nullopt, 4, false},
      {"paper.unpriced", 45, 0, false},
  };
  for (const auto& c : cases) {
    const QString action = QString::fromUtf8(c.action);
    // The -1 only labels an unknown page count in the failure message; the calls themselves
    // receive the empty optional.
    EXPECT_EQ(quotes.costOf(action, c.pages), c.cost) << c.action << " " << c.pages.value_or(-1);
    EXPECT_EQ(quotes.quoteOf(action, c.pages), (CostQuote{c.cost, c.approximate}))
        << c.action << " " << c.pages.value_or(-1);
  }
}

TEST_F(PaperQuotesTest, AProjectHasOneHolderOfPrices) {
  service.on("GET", api("/billing/credit-catalogue"), catalogue(2));
  ProjectSession session(quorvelApi, *app, std::nullopt, "p1");
  CostQuotes& quotes = CostQuotes::of(session, quorvelApi);
  // Compares addresses, because two holders with equal prices would still load and refresh
  // separately.
  EXPECT_EQ(&CostQuotes::of(session, quorvelApi), &quotes);
  test::await(quotes.load());
  EXPECT_EQ(CostQuotes::of(session, quorvelApi).costOf("paper.summarize"), 2);
  session.dispose();
}

TEST_F(PaperQuotesTest, ACitationKeepsWhatItHadWhenALoadFails) {
  service.onSequence("GET", api("/papers/7/citation"),
                     {FixtureReply::json(200, R"({"cite_key":"doe2020","bibtex":"@article{doe2020}"})"),
                      FixtureReply::json(500, R"({"error":{"message":"Busy"}})")});
  PaperCitationController citation(quorvelApi.paperDetail, 7);
  test::await(citation.load());
  ASSERT_TRUE(citation.citation());
  EXPECT_FALSE(citation.failed());
  test::await(citation.load());
  EXPECT_EQ(count("/papers/7/citation"), 2u) << "each load asks again";
  // Failure and content are kept apart: failed() turns true while the citation from the first load
  // stays readable.
  EXPECT_TRUE(citation.failed());
  EXPECT_FALSE(citation.loading());
  ASSERT_TRUE(citation.citation());
  EXPECT_EQ(citation.citation()->citeKey(), QString("doe2020"));
}

TEST_F(PaperQuotesTest, ACitationArrivingAfterDisposeChangesNothing) {
  FixtureReply slow = FixtureReply::json(200, R"({"cite_key":"doe2020"})");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/papers/7/citation"), slow);
  PaperCitationController citation(quorvelApi.paperDetail, 7);
  auto load = citation.load();
  ASSERT_TRUE(test::waitUntil([&] { return count("/papers/7/citation") == 1; }));
  int changed = 0;
  // Connected only once the request is out, so a notification from the start of the load is not
  // counted and the 0 below covers dispose() and the late reply.
  QObject::connect(&citation, &PaperCitationController::changed, [&] { ++changed; });
  citation.dispose();
  service.release();
  // The load still runs to its end after dispose(), so this wait returns; only its result is
  // dropped.
  test::await(std::move(load));
  EXPECT_FALSE(citation.citation());
  EXPECT_EQ(changed, 0);
  test::await(citation.load());
  EXPECT_EQ(count("/papers/7/citation"), 1u) << "a disposed holder loads no more";
}

}  // namespace
}  // namespace quorvel
