// The credit ledger, the Lab pool and the price list controllers against the
// scripted service: the widening ledger views and their paging, the exports
// and what each shows when the service fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/lab_pool_controller.h"
#include "features/account/price_list_controller.h"
#include "state/app_host.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Stands in for the application: it keeps the texts and files the controllers hand over, so a test
// can compare them afterwards. The calls these tests don't look at do nothing.
class SavingHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  // Failures and ordinary messages go to separate lists, so a test can tell that a text was shown
  // as an error and not merely shown.
  void showMessage(const QString& text, const MessageOptions& options) override {
    (options.error ? errors : messages).append(text);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  // The name and the bytes are recorded before the answer is given, so a save the user cancels
  // still appears in `saved`. The parameters are taken by value because a coroutine may outlive
  // its caller's arguments.
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                               QStringList) override {
    saved.append(suggestedName);
    savedBytes = bytes;
    co_return saveAnswer;
  }

  QStringList messages;
  QStringList errors;
  QStringList saved;
  QByteArray savedBytes;
  // The path the save dialog returns; a test resets it to play a user who cancels.
  std::optional<QString> saveAnswer = QStringLiteral("/tmp/chosen.csv");
};

// `count` ledger entries numbered from `first`, newest first.
std::string ledgerPage(int first, int count, bool hasMore) {
  // A row's number settles its task, amount and balance, and the time is the same for all. Row 50
  // is therefore identical in a page of 1 to 50 and in one starting at 50, which the test for
  // repeated rows relies on.
  Json entries = Json::array();
  for (int i = first; i < first + count; ++i)
    entries.push_back({{"when", "2026-01-04T10:00:00Z"},
                       {"task", "Summary " + std::to_string(i)},
                       {"amount", -i},
                       {"balance_after", 5000 - i}});
  return Json{{"entries", entries}, {"has_more", hasMore}}.dump();
}

// The member `api` hides the base's function of that name, which is why the tests write
// `test::ServiceTest::api` in full to build a path. The base is constructed first, so `client`
// exists when `api` takes it.
class CreditViewsTest : public test::ServiceTest {
 protected:
  QuorvelApi api{client};
  SavingHost host;

  // The ledger requests made, as "limit/offset/cycle" ("-" without cycle).
  std::vector<std::string> ledgerAsks() const {
    std::vector<std::string> asks;
    for (const auto& request : service.requestsTo(test::ServiceTest::api("/billing/credits/ledger"))) {
      // A missing parameter becomes "-", so a request for all activity can be told from one that
      // sends a value for the cycle.
      auto param = [&](const char* key) {
        const auto found = request.params.find(key);
        return found == request.params.end() ? std::string("-") : found->second;
      };
      asks.push_back(param("limit") + "/" + param("offset") + "/" + param("cycle"));
    }
    return asks;
  }
};

TEST_F(CreditViewsTest, TheLedgerWidensFromRecentToCycleToAll) {
  const std::string ledger = test::ServiceTest::api("/billing/credits/ledger");
  CreditActivityController activity(api, host, clock);
  // Loading is true before the first load is even asked for, so an empty ledger is not mistaken
  // for one that has been read.
  EXPECT_TRUE(activity.loading());
  // The label depends on both values: with nothing more in the recent view the button already
  // offers earlier activity, and it goes away only at the end of all activity.
  const struct {
    ActivityMode mode;
    bool hasMore;
    std::optional<QString> footer;
  } footers[] = {{ActivityMode::recent, true, "Show the full cycle"},
                 {ActivityMode::recent, false, "Show earlier activity"},
                 {ActivityMode::cycle, true, "Show more"},
                 {ActivityMode::cycle, false, "Show earlier activity"},
                 {ActivityMode::all, true, "Show more"},
                 {ActivityMode::all, false, std::nullopt}};
  for (const auto& each : footers) EXPECT_EQ(activityFooterLabel(each.mode, each.hasMore), each.footer);

  // Ten rows with more to come: the next step is the full cycle, not all activity.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 10, true)));
  test::await(activity.load());
  EXPECT_EQ(activity.rows().size(), 10);
  EXPECT_TRUE(activity.hasMore());

  // The full cycle keeps the recent rows until its page comes.
  FixtureReply slow = FixtureReply::json(200, ledgerPage(1, 50, true));
  // The delay keeps the reply on its way while the checks below look at the state in between.
  slow.delay = std::chrono::milliseconds(100);
  service.on("GET", ledger, slow);
  auto widen = activity.showMore();
  // The mode changes as soon as the view is asked for, while the rows are still the ten of the old
  // view.
  EXPECT_EQ(activity.mode(), ActivityMode::cycle);
  EXPECT_EQ(activity.rows().size(), 10);
  test::await(std::move(widen));
  EXPECT_EQ(activity.rows().size(), 50);

  // A further page is added to the view: 50 rows and 20 more make 70. It also reports the end of
  // the cycle, so the next call opens all activity instead of another page.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(51, 20, false)));
  test::await(activity.showMore());
  EXPECT_EQ(activity.rows().size(), 70);
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 50, true)));
  test::await(activity.showMore());
  EXPECT_EQ(activity.mode(), ActivityMode::all);
  // The cycle starts again at offset 0 and does not continue from the ten recent rows. Its second
  // page starts at 50, and all activity starts at 0 again without the cycle parameter.
  EXPECT_EQ(ledgerAsks(), (std::vector<std::string>{"10/0/true", "50/0/true", "50/50/true", "50/0/-"}));
}

TEST_F(CreditViewsTest, ShowMoreTwiceFetchesOnePageAndALoadDropsIt) {
  const std::string ledger = test::ServiceTest::api("/billing/credits/ledger");
  CreditActivityController activity(api, host, clock);
  // Nothing beyond these ten rows in the cycle, so the cycle view would add nothing and is
  // skipped.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 10, false)));
  test::await(activity.load());
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 50, true)));
  test::await(activity.showMore());
  ASSERT_EQ(activity.mode(), ActivityMode::all) << "ten or fewer recent rows open all activity";

  FixtureReply slow = FixtureReply::json(200, ledgerPage(51, 50, true));
  slow.delay = std::chrono::milliseconds(150);
  service.on("GET", ledger, slow);
  // Both calls are made before the page can arrive; the second has to notice the first and ask for
  // nothing.
  auto first = activity.showMore();
  auto second = activity.showMore();
  EXPECT_TRUE(activity.loadingMore());
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(activity.rows().size(), 100);
  // One request for the recent rows, one for all activity and one for the page that both calls
  // wanted.
  EXPECT_EQ(ledgerAsks().size(), 3u) << "one further page";

  // A new load while a page is on its way drops that page.
  auto more = activity.showMore();
  // The load goes back to the recent view while the page for all activity is still awaited.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 10, true)));
  test::await(activity.load());
  test::await(std::move(more));
  // Awaiting the older call last gives its page the chance to do harm: if it were still added,
  // there would be more than ten rows here.
  EXPECT_EQ(activity.mode(), ActivityMode::recent);
  EXPECT_EQ(activity.rows().size(), 10);
}

// A movement booked between two pages shifts the next page by one: its first
// row is the last row shown. It is shown once, and the page after asks from
// the rows the service sent, not the rows kept.
TEST_F(CreditViewsTest, APageShiftedByANewMovementRepeatsNoRow) {
  const std::string ledger = test::ServiceTest::api("/billing/credits/ledger");
  CreditActivityController activity(api, host, clock);
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 10, false)));
  test::await(activity.load());
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 50, true)));
  test::await(activity.showMore());
  // The page starts at row 50, already shown as the last of the first page. Of its 50 rows 49 are
  // new, which makes 50 + 49 = 99.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(50, 50, true)));
  test::await(activity.showMore());
  ASSERT_EQ(activity.rows().size(), 99);
  // Counting distinct tasks shows that the 99 rows are all different, which the number of rows
  // alone would not.
  QSet<QString> tasks;
  for (const LedgerRow& row : activity.rows()) tasks.insert(row.task);
  EXPECT_EQ(tasks.size(), 99);
  // Two equal movements in one page are two rows only when they differ.
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(99, 2, false)));
  // Of rows 99 and 100 the first is already shown, so just one is added and the total becomes 100.
  test::await(activity.showMore());
  EXPECT_EQ(activity.rows().size(), 100);
  EXPECT_EQ(activity.rows().last().task, QString("Summary 100"));
  // The offset is 100, the two pages of 50 sent before, although 99 rows were shown at that
  // moment. Asking from 99 would fetch a row again.
  EXPECT_EQ(ledgerAsks().back(), "50/100/-");
}

TEST_F(CreditViewsTest, AFailedLedgerKeepsItsRowsAndRetryRepeatsTheAction) {
  const std::string ledger = test::ServiceTest::api("/billing/credits/ledger");
  CreditActivityController activity(api, host, clock);
  // The first load fails, so there are no earlier rows to fall back on. The text shown is the
  // service's own message.
  service.on("GET", ledger, FixtureReply::json(500, R"({"error":{"message":"Ledger is down"}})"));
  test::await(activity.load());
  EXPECT_EQ(activity.error(), QString("Ledger is down"));
  // A failure has to end the loading state too, or the view would wait forever.
  EXPECT_FALSE(activity.loading());
  service.on("GET", ledger, FixtureReply::json(200, ledgerPage(1, 10, true)));
  // The action that failed was opening the recent view, so the retry opens it again and gets its
  // ten rows.
  test::await(activity.retry());
  EXPECT_EQ(activity.rows().size(), 10);
  test::await(activity.showMore());  // the cycle fails to open
  service.on("GET", ledger, FixtureReply::json(503, R"({"error":{"message":"Busy"}})"));
  test::await(activity.showMore());
  EXPECT_EQ(activity.error(), QString("Busy"));
  EXPECT_FALSE(activity.rows().isEmpty()) << "the rows shown stay";
}

TEST_F(CreditViewsTest, TheUsageCsvIsSavedOrCancelled) {
  service.on("GET", test::ServiceTest::api("/billing/credits/usage.csv"),
             FixtureReply::text(200, "day,credits\n", "text/csv"));
  CreditActivityController activity(api, host, clock);
  test::await(activity.exportCsv());
  EXPECT_EQ(host.saved, QStringList{"quorvel-credit-usage.csv"});
  EXPECT_EQ(host.savedBytes, QByteArray("day,credits\n"));
  // The message takes the file name from the path the dialog returned, not the suggested name.
  EXPECT_EQ(host.messages, QStringList{"Saved chosen.csv"}) << "the name the user chose in the dialog";
  // From here on the dialog is cancelled: the download succeeds but no path comes back.
  host.saveAnswer.reset();
  test::await(activity.exportCsv());
  EXPECT_EQ(host.messages.size(), 1) << "a cancelled save says nothing";
  service.on("GET", test::ServiceTest::api("/billing/credits/usage.csv"),
             FixtureReply::json(403, R"({"error":{"message":"Not yours"}})"));
  // A refused download is reported as an error, and the list holding just this one text shows that
  // the cancelled save before it reported none.
  test::await(activity.exportCsv());
  EXPECT_EQ(host.errors, QStringList{"Not yours"});
  // The flag is cleared after a failure as well, so the export can be started again.
  EXPECT_FALSE(activity.exporting());
}

// Local time for one test: the report is named by the month where the user is.
class LocalZone {
 public:
  // `qgetenv` gives an empty array both for an unset and for an empty variable, so `_had` keeps
  // the difference. Both are read before the body overwrites TZ.
  explicit LocalZone(const char* zone) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    // The C library keeps the zone it last read, so it must be told to read TZ again.
    tzset();
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
  // later tests keep their zone.
  ~LocalZone() {
    if (_had) {
      qputenv("TZ", _old);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  QByteArray _old;
  bool _had;
};

TEST_F(CreditViewsTest, TheLabReportIsNamedByTheLocalMonth) {
  const LocalZone zone("America/New_York");
  // New York is five hours behind UTC in January, so 23:30 on the 31st is 04:30 on 1 February in
  // UTC. A name built from the UTC date would say 2026-02. The zone must be set before this local
  // time is made.
  const QDateTime lateJanuary(QDate(2026, 1, 31), QTime(23, 30), Qt::LocalTime);
  ASSERT_EQ(lateJanuary.toUTC().date().month(), 2) << "already February in UTC";
  EXPECT_EQ(labReportFileName(lateJanuary), QString("quorvel-lab-spend-2026-01.csv"));

  service.on("GET", test::ServiceTest::api("/billing/organization/report.csv"),
             FixtureReply::text(200, "member,spent\n", "text/csv"));
  LabPoolController lab(api, host, clock);
  test::await(lab.downloadReport(lateJanuary));
  EXPECT_EQ(host.saved, QStringList{"quorvel-lab-spend-2026-01.csv"});
  EXPECT_EQ(host.messages, QStringList{"Saved quorvel-lab-spend-2026-01.csv"});
  // The second call comes while the first is still downloading and returns without a request. With
  // the download above that makes two requests, not three.
  auto first = lab.downloadReport(lateJanuary);
  auto second = lab.downloadReport(lateJanuary);
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(service.requestsTo(test::ServiceTest::api("/billing/organization/report.csv")).size(), 2u);
}

TEST_F(CreditViewsTest, TheLabPoolLoadsOrSaysTheAccountIsInNone) {
  const std::string organization = test::ServiceTest::api("/billing/organization");
  LabPoolController lab(api, host, clock);
  EXPECT_TRUE(lab.loading());
  // A JSON null is a proper answer meaning that the account has no organisation, so neither a pool
  // nor an error is expected.
  service.on("GET", organization, FixtureReply::json(200, "null"));
  test::await(lab.load());
  EXPECT_FALSE(lab.pool());
  EXPECT_FALSE(lab.error());
  // The members leave out different fields: one gives a role without `active`, the other the
  // reverse.
  service.on("GET", organization, FixtureReply::json(200, R"({"name":"Lab","seat_count":2,"balance":-5,
               "members":[{"name":"Ada","role":"owner"},{"name":"Bo","active":false}]})"));
  test::await(lab.load());
  ASSERT_TRUE(lab.pool());
  EXPECT_EQ(lab.pool()->members.size(), 2);
  EXPECT_TRUE(lab.pool()->members[0].isOwner);
  EXPECT_FALSE(lab.pool()->members[1].active);
  service.on("GET", organization, FixtureReply::json(500, R"({"error":{"message":"Later"}})"));
  test::await(lab.load());
  EXPECT_TRUE(lab.pool()) << "the pool shown stays";
  EXPECT_EQ(lab.error(), QString("Later"));
}

TEST_F(CreditViewsTest, ThePriceListKeepsItsLastGoodCopy) {
  const std::string path = test::ServiceTest::api("/billing/price-list");
  PriceListController prices(api);
  // Counts the change signals, so the end of the test can tell whether any came after the
  // disposal.
  int notified = 0;
  QObject::connect(&prices, &ChangeNotifier::changed, [&] { ++notified; });
  service.on("GET", path, FixtureReply::json(500, R"({"error":{"message":"No prices"}})"));
  test::await(prices.load());
  EXPECT_FALSE(prices.priceList());
  EXPECT_EQ(prices.error(), QString("No prices"));
  // The second group has no rows and still counts as a group, hence two below.
  service.on("GET", path, FixtureReply::json(200, R"({"groups":[{"title":"Papers","rows":[{"label":"Summary",
    "credits":4,"free":true}]},{"title":"Empty"}]})"));
  test::await(prices.load());
  ASSERT_TRUE(prices.priceList());
  // A successful load clears the error the failed one left.
  EXPECT_FALSE(prices.error());
  EXPECT_EQ(prices.priceList()->groups.size(), 2);
  EXPECT_TRUE(prices.priceList()->groups[0].rows[0].free);
  service.on("GET", path, FixtureReply::json(500, "{}"));
  // Disposed before the load starts: the price list stays readable, but the failing load must send
  // no signal.
  prices.dispose();
  const int before = notified;
  test::await(prices.load());
  EXPECT_TRUE(prices.priceList());
  EXPECT_EQ(notified, before) << "disposed: nobody hears of it";
}

}  // namespace
}  // namespace quorvel
