// The demo world's credits, read the way the pages read them: every figure
// of the account (balance, plan, ledger, export, Lab pool, each project's
// balance and every quote) comes from one ledger, one plan and one price
// catalogue, so no two pages disagree.

#include <gtest/gtest.h>

#include <httplib.h>
#include <QRegularExpression>

#include <string>

#include "data/api/credit_balance.h"
#include "data/api/discover_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "fake_clock.h"
#include "features/account/plan_wording.h"
#include "features/projects/low_balance.h"
#include "fixture_script.h"
#include "models/credit_catalogue.h"
#include "models/credits.h"
#include "models/price_list.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Loads the demo script into a local fixture service and checks figures from different endpoints
// against one another, instead of against fixed amounts. The fixture's helpers page through the
// ledger, find a price by its label and pick one seat from the pool. The first test ties the
// balance to the cycle's movements, the projects and the pool's seats; the second ties ledger rows
// to the CSV export; the third ties displayed prices and quotes to the catalogue. The script and
// the token must be in place before the first request, which SetUp sees to.
class DemoCreditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::loadScript(service, test::readScript(QUORVEL_DEMO_SCRIPT));
    client.setToken(QStringLiteral("demo-token"));
  }

  // Collects the rows page by page, asking for 200 at a time and using the number already held as
  // the next offset: after a full first page the second request starts at 200. With `cycle` true
  // only the current cycle's rows are asked for.
  std::vector<LedgerRow> ledger(bool cycle) {
    std::vector<LedgerRow> rows;
    bool more = true;
    // The page limit ends the loop even if the service goes on reporting more, so a faulty script
    // cannot hang the test.
    for (int page = 0; more && page < 100; ++page) {
      const LedgerPage answer =
          LedgerPage::fromJson(shareJson(test::await(api.credits.ledger(200, qint64(rows.size()), cycle))),
                               QDateTime::currentDateTimeUtc());
      rows.insert(rows.end(), answer.entries.begin(), answer.entries.end());
      more = answer.hasMore;
    }
    return rows;
  }

  // The first row with exactly this label, or null when no group has one, so callers assert before
  // they dereference. The pointer leads into `list`, which must outlive it; do not pass a
  // temporary.
  const PriceRow* priceRow(const PriceList& list, const QString& label) {
    for (const PriceGroup& group : list.groups)
      for (const PriceRow& row : group.rows)
        if (row.label == label) return &row;
    return nullptr;
  }

  LabMember ada() {
    const LabPool pool = LabPool::fromJson(*test::await(api.credits.organization()));
    for (const LabMember& member : pool.members)
      if (member.email == QStringLiteral("ada.demo@example.com")) return member;
    // ASSERT macros return void and cannot be used in a function that returns a value. The failure
    // is recorded and the caller goes on with a default member.
    ADD_FAILURE() << "Ada has no seat in the pool";
    return {};
  }

  // Members are built in the order declared: the client needs the service's origin and the clock,
  // and the api needs the client. Keep this order.
  test::FakeClock clock;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  QuorvelApi api{client};
};

TEST_F(DemoCreditsTest, EveryPageReadsOneBalanceOnePlanAndOneLedger) {
  const CreditSummary summary = test::await(api.credits.summary());
  EXPECT_TRUE(summary.low) << "the projects home shows its banner";
  EXPECT_EQ(nativePlanName(summary, QDateTime::currentDateTimeUtc()), QStringLiteral("Lab"));

  const std::vector<LedgerRow> all = ledger(false);
  const std::vector<LedgerRow> cycle = ledger(true);
  ASSERT_FALSE(cycle.empty());
  EXPECT_GT(all.size(), cycle.size()) << "all activity reaches back before the cycle";
  // The front row is the latest movement, so the balance it left is the present one.
  EXPECT_EQ(cycle.front().balanceAfter, summary.balance);
  // The balance is the cycle's movements added up.
  qint64 sum = 0;
  qint64 spent = 0;
  qint64 held = 0;
  for (const LedgerRow& row : cycle) {
    sum += row.amount;
    // Subtracting a negative amount adds its size: a row of -30 raises `held` or `spent` by 30.
    // Rows that add credits count in `sum` only.
    if (row.amount < 0) (row.held() ? held : spent) -= row.amount;
  }
  EXPECT_EQ(sum, summary.balance);
  qint64 byTask = 0;
  for (const SpendRow& row : summary.spendByTask) byTask += row.credits;
  // Held credits are part of the breakdown by task, while the pool's seat below lists them apart
  // from what is spent.
  EXPECT_EQ(byTask, spent + held) << "where it went is the cycle's spending";

  // The banner, the meter and each own project's balance are the same.
  const auto balance = AccountBalance::fromJson(shareJson(test::await(api.credits.balance())));
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->available, summary.balance);
  const auto notice = lowBalanceNotice(*balance, kDefaultLowBalanceShare);
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->body.contains(QStringLiteral("Lab allowance"))) << notice->body.toStdString();
  for (const char* project : {"demo-thesis", "demo-reading", "demo-methods", "demo-explore"}) {
    const auto own = test::await(api.credits.projectBalance(QString::fromLatin1(project)));
    ASSERT_TRUE(own) << project;
    EXPECT_EQ(own->balance, summary.balance) << project;
  }

  // The Lab pool's seat is the ledger's spend, and what it has left the balance.
  const LabMember seat = ada();
  EXPECT_EQ(seat.spent, spent);
  EXPECT_EQ(seat.held, held);
  EXPECT_EQ(seat.remaining, summary.balance);
  EXPECT_EQ(seat.monthlyCreditCap, summary.grant);
  // The seminar's owner pays there, from her own seat.
  const auto seminar = test::await(api.credits.projectBalance(QStringLiteral("demo-seminar")));
  ASSERT_TRUE(seminar);
  EXPECT_FALSE(seminar->isOwn);
  EXPECT_EQ(seminar->payerName, QStringLiteral("Grace Hopper"));
  const LabPool pool = LabPool::fromJson(*test::await(api.credits.organization()));
  for (const LabMember& member : pool.members)
    if (member.name == QStringLiteral("Grace Hopper")) {
      EXPECT_EQ(member.remaining, seminar->balance);
    }
}

TEST_F(DemoCreditsTest, LedgerRowsAndTheExportNameWhatWasBought) {
  const std::vector<LedgerRow> all = ledger(false);
  ASSERT_FALSE(all.empty());
  // Matches a label that ends in a space and digits: "Summary 12" would fail, "Summary" passes.
  const QRegularExpression numbered(QStringLiteral("\\s\\d+$"));
  for (const LedgerRow& row : all) {
    EXPECT_FALSE(numbered.match(row.task).hasMatch()) << row.task.toStdString();
    EXPECT_TRUE(row.target && !row.target->isEmpty()) << row.task.toStdString();
  }
  // The export holds the same movements, newest first.
  const QStringList lines =
      QString::fromUtf8(test::await(api.credits.usageCsv())).split(u'\n', Qt::SkipEmptyParts);
  // One line more than the rows, for the header. Empty parts are skipped, so a final line break
  // does not count as a line.
  ASSERT_EQ(qsizetype(all.size()) + 1, lines.size());
  EXPECT_TRUE(lines.at(1).startsWith(all.front().when.toUTC().toString(Qt::ISODate)))
      << lines.at(1).toStdString();
  EXPECT_TRUE(lines.at(1).contains(*all.front().target));
}

TEST_F(DemoCreditsTest, EveryPriceShownIsTheCataloguesPrice) {
  const CreditCatalogue catalogue = CreditCatalogue::fromJson(test::await(api.credits.catalogue()));
  const PriceList list = PriceList::fromJson(test::await(api.credits.priceList()));
  const qint64 fullPaper = catalogue.quoteForUpload(QStringLiteral("standard"));
  // Later checks compare other prices with this one; a positive value keeps them from passing on
  // two zeros.
  ASSERT_GT(fullPaper, 0);

  const PriceRow* extraction = priceRow(list, QStringLiteral("Text extraction"));
  ASSERT_TRUE(extraction);
  EXPECT_TRUE(extraction->free);
  EXPECT_EQ(catalogue.costOf(QStringLiteral("paper.extract_text")), 0) << "text extraction is free";
  const PriceRow* full = priceRow(list, QStringLiteral("Full paper"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->credits, fullPaper);
  const PriceRow* summary = priceRow(list, QStringLiteral("Summary"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->credits, catalogue.costOf(QStringLiteral("paper.summarize")));
  // Asserted before the variants are read by index: the first is the brief summary, the last the
  // deep one.
  ASSERT_EQ(summary->variants.size(), 3);
  EXPECT_EQ(summary->variants.at(0).credits, catalogue.costOf(QStringLiteral("paper.summarize_brief")));
  EXPECT_EQ(summary->variants.at(2).credits, catalogue.costOf(QStringLiteral("paper.summarize_deep")));
  const PriceRow* figures = priceRow(list, QStringLiteral("Figures and tables"));
  ASSERT_TRUE(figures);
  // This row is priced by bands of pages, so both the credits for a band and the pages in it have
  // to agree.
  EXPECT_EQ(figures->bandCredits, catalogue.costOf(QStringLiteral("paper.figures_tables")));
  EXPECT_EQ(figures->bandPages, catalogue.pageBandSize());

  // Discover quotes a scan and an add from the same prices, in every project.
  const PriceRow* scan = priceRow(list, QStringLiteral("Discover scan"));
  ASSERT_TRUE(scan);
  EXPECT_GT(scan->credits, 0);
  for (const char* project : {"demo-thesis", "demo-reading", "demo-seminar"}) {
    const DiscoverView view = test::await(
        api.discover.view(QString::fromLatin1(project), DiscoverSeed{.seed = QStringLiteral("brief")}));
    EXPECT_EQ(view.scanCost(), scan->credits) << project;
    EXPECT_EQ(view.addCost(), fullPaper) << project;
  }

  // Ask's quote is the price list's question, against the account's balance.
  const PriceRow* question = priceRow(list, QStringLiteral("Ask a question"));
  ASSERT_TRUE(question);
  const CreditSummary account = test::await(api.credits.summary());
  for (const char* project : {"demo-thesis", "demo-reading"}) {
    const std::string path = std::string("/api/v1/projects/") + project + "/ask/quote";
    // Asked over plain HTTP, without the ApiClient, so the path carries the full prefix and the
    // token set in SetUp is sent by hand.
    const auto reply = httplib::Client(service.origin()).Get(path, {{"Authorization", "Bearer demo-token"}});
    ASSERT_TRUE(reply) << path;
    const auto quote = nlohmann::json::parse(reply->body);
    EXPECT_EQ(quote.value("credits", 0), question->credits) << project;
    EXPECT_EQ(quote.value("balance", 0), account.balance) << project;
  }
}

}  // namespace
}  // namespace quorvel
