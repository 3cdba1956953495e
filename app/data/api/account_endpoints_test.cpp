// The account, credits, notifications and announcements endpoints against the
// scripted service: one table row per operation, then the calls whose
// behaviour a row cannot show (the shared balance request, the project
// balance fallback, multipart forms).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <set>
#include <string>

#include "data/api/announcements_api.h"
#include "data/api/endpoint_table_test.h"
#include "models/credits.h"
#include "models/feedback_draft.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::joined;
using test::ok;
using test::str;

// Rows compare their results as text, so downloaded bytes are turned into a std::string of the
// same length and content.
std::string asText(const QByteArray& bytes) { return bytes.toStdString(); }

// An answer without a JSON value.
using test::noJson;

// ---- AccountApi ----------------------------------------------------------------

const EndpointCase accountCases[] = {
    {"me", "GET", "/users/me", ok(R"({"id": "u1", "name": "Ada"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.account.me()).dump(); },
     "/users/me", "", R"({"id":"u1","name":"Ada"})"},
    {"meWithoutBodyIsEmpty", "GET", "/users/me", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.account.me()).dump(); },
     "/users/me", "", "{}"},
    {"updateProfileSendsChangesUnchanged", "PATCH", "/users/me", ok(R"({"id": "u1", "bio": null})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The null for "bio" has to reach the service as null instead of being dropped, since a
       // patch can use it to clear a value. The last three entries of a row are the expected
       // request target, the expected request body and the expected result as text.
       co_return (co_await a.account.updateProfile(Json::parse(R"({"name": "Ada", "bio": null})"))).dump();
     },
     "/users/me", R"({"name":"Ada","bio":null})", R"({"id":"u1","bio":null})"},
    {"updateProfileReadsNonObjectAsEmpty", "PATCH", "/users/me", ok("[1]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The scripted answer is the list [1]. The lenient sender reads anything but an object as
       // {}, whereas uploadAvatar() throws on such an answer.
       co_return (co_await a.account.updateProfile(Json::parse(R"({"name": "Ada"})"))).dump();
     },
     "/users/me", R"({"name":"Ada"})", "{}"},
    {"avatar", "GET", "/users/me/avatar", FixtureReply::bytes(200, "PNGDATA", "image/png"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return asText(co_await a.account.avatar()); },
     "/users/me/avatar", "", "PNGDATA"},
    {"avatarWithoutBodyIsEmpty", "GET", "/users/me/avatar", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Returning the size makes an empty download visible as "0" instead of as an empty text.
       co_return std::to_string((co_await a.account.avatar()).size());
     },
     "/users/me/avatar", "", "0"},
    {"deleteAvatar", "DELETE", "/users/me/avatar", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Calls without a result return a fixed word, which is reached only when the await did not
       // throw.
       co_await a.account.deleteAvatar();
       co_return "done";
     },
     "/users/me/avatar", "", "done"},
    {"preferences", "GET", "/me/preferences", ok(R"({"library": {"views": {}}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.account.preferences()).dump(); },
     "/me/preferences", "", R"({"library":{"views":{}}})"},
    {"updatePreferences", "PATCH", "/me/preferences", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The dotted key must travel as one flat key. Expanding "library.views.p1" into nested
       // objects would change the request body this row expects. The empty answer then reads as
       // {}.
       co_return (
           co_await a.account.updatePreferences(Json::parse(R"({"library.views.p1": {"dense": true}})")))
           .dump();
     },
     "/me/preferences", R"({"library.views.p1":{"dense":true}})", "{}"},
    {"notificationPreferences", "GET", "/me/notification-preferences", ok(R"({"enabled": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.account.notificationPreferences()).dump();
     },
     "/me/notification-preferences", "", R"({"enabled":true})"},
    {"updateNotificationPreferences", "PATCH", "/me/notification-preferences", ok(R"({"enabled": false})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.account.updateNotificationPreferences(Json::parse(R"({"enabled": false})")))
           .dump();
     },
     "/me/notification-preferences", R"({"enabled":false})", R"({"enabled":false})"},
    {"security", "GET", "/me/security", ok(R"({"two_factor": false})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.account.security()).dump(); },
     "/me/security", "", R"({"two_factor":false})"},
    {"tokensFromBareList", "GET", "/me/tokens", ok(R"([{"id": "t1"}, 3, {"id": "t2"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return joined(co_await a.account.tokens()); },
     "/me/tokens", "", R"({"id":"t1"}|{"id":"t2"})"},
    {"tokensPreferItems", "GET", "/me/tokens", ok(R"({"items": [{"id": "t1"}], "tokens": [{"id": "t9"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return joined(co_await a.account.tokens()); },
     "/me/tokens", "", R"({"id":"t1"})"},
    {"tokensUnderTokensWhenNoItems", "GET", "/me/tokens", ok(R"({"tokens": [{"id": "t9"}, "x"]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return joined(co_await a.account.tokens()); },
     "/me/tokens", "", R"({"id":"t9"})"},
    {"tokensOfTextAreNone", "GET", "/me/tokens", ok(R"("nothing")"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A JSON string is neither a list nor an object, so tokens() returns no elements and does
       // not throw.
       co_return std::to_string((co_await a.account.tokens()).size());
     },
     "/me/tokens", "", "0"},
    {"recordWelcomeGuide", "POST", "/me/welcome-guide", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.account.recordWelcomeGuide("completed");
       co_return "done";
     },
     "/me/welcome-guide", R"({"outcome":"completed"})", "done"},
};

// The last argument names each test from its row. GoogleTest needs those names to be unique within
// the suite and made of letters, digits and underscores, which limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Account, EndpointTable, ::testing::ValuesIn(accountCases), test::CaseName());

// ---- CreditsApi ------------------------------------------------------------------

const EndpointCase creditsCases[] = {
    {"balance", "GET", "/billing/credits", ok(R"({"available": 120})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.credits.balance()).dump(); },
     "/billing/credits", "", R"({"available":120})"},
    {"summaryBuildsTheValue", "GET", "/billing/credits/summary",
     ok(R"({"balance": 75, "tier": "pro", "grant": 200, "grant_left": 50, "runway_days": 9})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const CreditSummary s = co_await a.credits.summary();
       // With 50 of a grant of 200 left the fraction is 0.25, which std::to_string prints with six
       // decimals as 0.250000. A missing runway would show as -1; this answer gives 9.
       co_return std::to_string(s.balance) + "," + str(s.tier) + "," + std::to_string(s.fractionLeft()) +
           "," + std::to_string(s.runwayDays.value_or(-1));
     },
     "/billing/credits/summary", "", "75,pro,0.250000,9"},
    {"ledgerSendsOffsetAndNoCycle", "GET", "/billing/credits/ledger",
     ok(R"({"entries": [], "has_more": false})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.credits.ledger(25)).dump(); },
     "/billing/credits/ledger?limit=25&offset=0", "", R"({"entries":[],"has_more":false})"},
    {"ledgerOfTheCycle", "GET", "/billing/credits/ledger", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The arguments are limit, offset and the cycle flag. The row above passes only a limit of
       // 25: offset=0 is still sent there, but cycle is left out of the query when it is not set.
       co_return (co_await a.credits.ledger(10, 20, true)).dump();
     },
     "/billing/credits/ledger?limit=10&offset=20&cycle=true", "", "{}"},
    {"usageCsv", "GET", "/billing/credits/usage.csv", FixtureReply::bytes(200, "day,credits\n", "text/csv"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return asText(co_await a.credits.usageCsv()); },
     "/billing/credits/usage.csv", "", "day,credits\n"},
    {"priceList", "GET", "/billing/price-list", ok(R"({"groups": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.credits.priceList()).dump(); },
     "/billing/price-list", "", R"({"groups":[]})"},
    {"catalogue", "GET", "/billing/credit-catalogue", ok(R"({"actions": {"ask": 2}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.credits.catalogue()).dump(); },
     "/billing/credit-catalogue", "", R"({"actions":{"ask":2}})"},
    {"storage", "GET", "/billing/storage", ok(R"({"used_bytes": 250, "cap_bytes": 1000})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const StorageUsage usage = co_await a.credits.storage();
       // Both numbers go into the result, so swapping the used and the cap bytes would turn
       // 250/1000 into 1000/250 and fail the row.
       co_return std::to_string(usage.usedBytes()) + "/" + std::to_string(usage.capBytes());
     },
     "/billing/storage", "", "250/1000"},
    {"organization", "GET", "/billing/organization", ok(R"({"name": "Lab"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // This row and the next two make the same call with different answers. An object gives a
       // value, while a list or a missing body gives an empty optional, written here as "absent".
       const auto organization = co_await a.credits.organization();
       co_return organization ? organization->dump() : "absent";
     },
     "/billing/organization", "", R"({"name":"Lab"})"},
    {"organizationOfAListIsAbsent", "GET", "/billing/organization", ok("[]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const auto organization = co_await a.credits.organization();
       co_return organization ? organization->dump() : "absent";
     },
     "/billing/organization", "", "absent"},
    {"organizationWithoutBodyIsAbsent", "GET", "/billing/organization", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const auto organization = co_await a.credits.organization();
       co_return organization ? organization->dump() : "absent";
     },
     "/billing/organization", "", "absent"},
    {"organizationReport", "GET", "/billing/organization/report.csv",
     FixtureReply::bytes(200, "member\n", "text/csv"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return asText(co_await a.credits.organizationReport());
     },
     "/billing/organization/report.csv", "", "member\n"},
    {"projectBalanceOfItsOwnCredits", "GET", "/projects/p 1/credits",
     ok(R"({"balance": {"available": 40, "allowance": 200}, "is_own": false, "payer_name": "Grace"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The id holds a space on purpose. The scripted route names the decoded path, and the
       // expected target has the space as %20.
       const auto b = co_await a.credits.projectBalance("p 1");
       // An available 40 of an allowance of 200 gives 0.2, printed as 0.200000. The values -1 and
       // "-" mark a missing fraction or payer, so a lost field would change the text instead of
       // passing unnoticed.
       co_return std::to_string(b->balance) + "," + std::to_string(b->fractionLeft().value_or(-1)) + "," +
           (b->isOwn ? "own" : "other") + "," + str(b->payerName.value_or("-"));
     },
     "/projects/p%201/credits", "", "40,0.200000,other,Grace"},
};

INSTANTIATE_TEST_SUITE_P(Credits, EndpointTable, ::testing::ValuesIn(creditsCases), test::CaseName());

// ---- NotificationsApi ------------------------------------------------------------

const EndpointCase notificationsCases[] = {
    {"listWithoutCursorSendsOnlyLimit", "GET", "/notifications",
     ok(R"({"items": [{"id": 1}], "next_cursor": "c2", "unread_count": 1})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.notifications.list()).dump(); },
     "/notifications?limit=50", "", R"({"items":[{"id":1}],"next_cursor":"c2","unread_count":1})"},
    {"listUnreadAfterCursor", "GET", "/notifications", noJson(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Both optional parameters appear here: the cursor "c 2" is encoded as c%202 and
       // unread_only=true is added. The row above sends neither, only the default limit of 50.
       co_return (co_await a.notifications.list(QStringLiteral("c 2"), true)).dump();
     },
     "/notifications?cursor=c%202&limit=50&unread_only=true", "", "{}"},
    {"markReadWithoutIds", "POST", "/notifications/read", ok(R"({"updated": 3})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With no ids and no request for all, the body holds "read" alone. The absent arguments
       // must not appear as null or false.
       co_return (co_await a.notifications.markRead(true)).dump();
     },
     "/notifications/read", R"({"read":true})", R"({"updated":3})"},
    {"markAllRead", "POST", "/notifications/read", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ids are skipped with nullopt to reach the third argument, which adds "all" to the
       // body.
       co_return (co_await a.notifications.markRead(true, std::nullopt, true)).dump();
     },
     "/notifications/read", R"({"all":true,"read":true})", "{}"},
    {"markSomeUnread", "POST", "/notifications/read", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ids are expected in the order given, 4 before 2, so sorting them on the way would
       // fail this row.
       co_return (co_await a.notifications.markRead(false, QList<qint64>() << 4 << 2)).dump();
     },
     "/notifications/read", R"({"ids":[4,2],"read":false})", "{}"},
};

INSTANTIATE_TEST_SUITE_P(Notifications, EndpointTable, ::testing::ValuesIn(notificationsCases),
                         test::CaseName());

// ---- AnnouncementsApi -----------------------------------------------------------

const EndpointCase announcementsCases[] = {
    {"list", "GET", "/me/announcements", ok(R"({"items": [{"id": "a1"}, "x", {"id": "a2"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The endpoint group is built here on the table's client. As a local of the coroutine it
       // lives in the frame until co_return, so it outlasts the await below. The text "x" in the
       // answer is dropped, leaving two objects.
       AnnouncementsApi announcements(a.client);
       co_return joined(co_await announcements.list());
     },
     "/me/announcements", "", R"({"id":"a1"}|{"id":"a2"})"},
    {"listWithoutItemsIsEmpty", "GET", "/me/announcements", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       AnnouncementsApi announcements(a.client);
       // An object without "items" gives an empty list and no error, so the count is 0.
       co_return std::to_string((co_await announcements.list()).size());
     },
     "/me/announcements", "", "0"},
    {"seenEncodesSlashAndSpace", "POST", "/me/announcements/a/b c/seen", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       AnnouncementsApi announcements(a.client);
       // The slash belongs to the id. It has to become %2F, or the id would split into two path
       // segments and address another resource. The space becomes %20, and the body is an empty
       // object.
       co_await announcements.seen("a/b c");
       co_return "done";
     },
     "/me/announcements/a%2Fb%20c/seen", "{}", "done"},
    {"dismissKeepsMarksAndEncodesUtf8", "POST", "/me/announcements/x-_.!~*'()é/dismiss", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       AnnouncementsApi announcements(a.client);
       // The literal holds a character outside ASCII, so it is decoded explicitly as UTF-8. The é
       // is two bytes in that encoding and is expected as %C3%A9, while the punctuation marks stay
       // as they are.
       co_await announcements.dismiss(QString::fromUtf8("x-_.!~*'()é"));
       co_return "done";
     },
     "/me/announcements/x-_.!~*'()%C3%A9/dismiss", "{}", "done"},
};

INSTANTIATE_TEST_SUITE_P(Announcements, EndpointTable, ::testing::ValuesIn(announcementsCases),
                         test::CaseName());

TEST(AnnouncementsIdSegment, RefusesIdsThatCannotStayInTheirSegment) {
  // An empty segment disappears between its slashes, and URL handling resolves "." and ".." as
  // steps within the path. Percent-encoding does not help with these, so the call must throw
  // instead of returning a segment.
  for (const char* id : {"", ".", ".."}) {
    EXPECT_THROW(AnnouncementsApi::idSegment(QString::fromLatin1(id)), std::invalid_argument) << id;
  }
  // Three dots have no special meaning in a path, so the refusal must match whole ids and not
  // every id made of dots.
  EXPECT_EQ(AnnouncementsApi::idSegment(QStringLiteral("...")), QStringLiteral("..."));
  // A bare ? would start the query and a bare # the fragment. The percent sign has to be encoded
  // too, so that decoding gives back the id exactly.
  EXPECT_EQ(AnnouncementsApi::idSegment(QStringLiteral("a?b#c%")), QStringLiteral("a%3Fb%23c%25"));
}

// ---- the shared balance request -----------------------------------------------

class CreditsBalanceSharing : public test::ServiceTest {
 protected:
  // Counts what reached the service. Equal answers alone cannot prove sharing, since two separate
  // requests would get the same scripted reply.
  std::size_t balanceRequests() const { return service.requestsTo(api("/billing/credits")).size(); }
};

TEST_F(CreditsBalanceSharing, ConcurrentCallersShareOneRequestAndItsAnswer) {
  service.on("GET", api("/billing/credits"), ok(R"({"available": 7})"));
  CreditsApi credits(client);

  // Both calls are made before either is awaited. A QCoro task starts running when it is called,
  // so the second call finds the first request still in flight and joins it.
  QCoro::Task<Json> first = credits.balance();
  QCoro::Task<Json> second = credits.balance();

  EXPECT_EQ(test::await(std::move(first)).dump(), R"({"available":7})");
  EXPECT_EQ(test::await(std::move(second)).dump(), R"({"available":7})");
  EXPECT_EQ(balanceRequests(), 1u);

  // Nothing is kept once the request is done: the next call asks again.
  EXPECT_EQ(test::await(credits.balance()).dump(), R"({"available":7})");
  // The third call comes after the shared request has finished, so it adds a second request. A
  // balance changes with use, unlike the catalogue tested further down, which is kept.
  EXPECT_EQ(balanceRequests(), 2u);
}

TEST_F(CreditsBalanceSharing, AFailureReachesEveryCallerAndTheNextCallStartsAfresh) {
  // The script holds one failure followed by one success. If the second caller sent its own
  // request it would receive the balance of 3, so seeing 500 twice shows that the failure was
  // shared.
  service.onSequence("GET", api("/billing/credits"),
                     {FixtureReply::json(500, R"({"detail": "down"})"), ok(R"({"available": 3})")});
  CreditsApi credits(client);

  QCoro::Task<Json> first = credits.balance();
  QCoro::Task<Json> second = credits.balance();

  EXPECT_EQ(test::failureOf(std::move(first)).statusCode(), 500);
  EXPECT_EQ(test::failureOf(std::move(second)).statusCode(), 500);
  EXPECT_EQ(balanceRequests(), 1u);

  // The failed request must not stay behind as the one to join, or this call would get the old
  // error again.
  EXPECT_EQ(test::await(credits.balance()).dump(), R"({"available":3})");
  EXPECT_EQ(balanceRequests(), 2u);
}

TEST_F(CreditsBalanceSharing, ACallAfterTheTokenChangedStartsItsOwnRequest) {
  service.on("GET", api("/billing/credits"), ok(R"({"available": 1})"));
  // The token is set before the first call, so that each request can later be told apart by its
  // authorization header.
  client.setToken(QStringLiteral("first-account"));
  CreditsApi credits(client);

  // Three calls are started around one token change and none is awaited yet. The first runs under
  // the old token; the other two run under the new one and share a request between them.
  QCoro::Task<Json> before = credits.balance();
  client.setToken(QStringLiteral("other-account"));
  QCoro::Task<Json> after = credits.balance();
  QCoro::Task<Json> alongside = credits.balance();

  // The later callers are awaited first. If they had joined the request of the old token, they
  // would fail with it instead of getting an answer.
  EXPECT_EQ(test::await(std::move(after)).dump(), R"({"available":1})");
  EXPECT_EQ(test::await(std::move(alongside)).dump(), R"({"available":1})");
  // The request made under the old token is the client's to drop; it does
  // not hand its answer to the later callers, nor do they wait for it. It is
  // awaited before counting because it may reach the service last.
  EXPECT_THROW(test::await(std::move(before)), RequestFailure);
  // Three calls make two requests: one for the old token, and one shared by the two calls that
  // followed the change.
  EXPECT_EQ(balanceRequests(), 2u);
  const auto sent = service.requestsTo(api("/billing/credits"));
  // The two requests travel on separate connections and may arrive in
  // either order.
  std::set<std::string> tokens;
  // Collecting the headers in a set removes the arrival order from the comparison. Two requests
  // with the same token would leave a single entry and fail the check.
  for (const auto& request : sent) tokens.insert(request.header("authorization"));
  EXPECT_EQ(tokens, (std::set<std::string>{"Bearer first-account", "Bearer other-account"}));
}

TEST_F(CreditsBalanceSharing, ACallerStillGetsTheAnswerWhenTheEndpointObjectIsGone) {
  service.on("GET", api("/billing/credits"), ok(R"({"available": 5})"));
  // Held by pointer so that the object can be destroyed at a chosen moment, while its request is
  // still running.
  auto credits = std::make_unique<CreditsApi>(client);

  QCoro::Task<Json> pending = credits->balance();
  // From here the pending task must not touch the object. What it needs to finish has to be owned
  // by the task or the request, or be reached through the client, which is still alive.
  credits.reset();

  EXPECT_EQ(test::await(std::move(pending)).dump(), R"({"available":5})");
}

// ---- the project balance fallback ---------------------------------------------

struct QuoteCase {
  std::string name;
  // The body returned for the project's credits. No row gives a usable balance here: it is null,
  // missing, or a bare number where an object is expected.
  std::string credits;
  // The body returned for the ask quote, whose "balance" is a plain number and not an object.
  std::string quote;
  std::string read;  // balance,own,payer,fraction; "absent"; or "fails"
};

class CreditsProjectBalance : public test::ServiceTest, public ::testing::WithParamInterface<QuoteCase> {};

TEST_P(CreditsProjectBalance, FallsBackToTheAskQuote) {
  const QuoteCase& row = GetParam();
  // Both routes are scripted for every row, so the result shows which answer was used and not
  // which one was reachable.
  service.on("GET", api("/projects/p/credits"), ok(row.credits));
  service.on("GET", api("/projects/p/ask/quote"), ok(row.quote));
  CreditsApi credits(client);

  std::string read;
  try {
    const auto balance = test::await(credits.projectBalance("p"));
    // The text has five parts: balance, owner, payer, then whether a fraction and a summary exist.
    // A quote of 12.9 with payer "Lab" reads as "12,other,Lab,-,-": the balance is cut to a whole
    // number, and a quote carries neither fraction nor summary. An empty payer name counts as none
    // and shows as "-".
    read = !balance ? "absent"
                    : std::to_string(balance->balance) + "," + (balance->isOwn ? "own" : "other") + "," +
                          str(balance->payerName.value_or("-")) + "," +
                          (balance->fractionLeft() ? "fraction" : "-") + "," +
                          (balance->summary ? "summary" : "-");
  } catch (const JsonTypeError&) {
    // A balance of the wrong type, such as the text "12", is an error and must not be taken for a
    // missing balance, which gives "absent".
    read = "fails";
  }
  EXPECT_EQ(read, row.read);
  // The quote is asked exactly once in every row, including those that end in "absent" or "fails",
  // so there is no retry.
  EXPECT_EQ(service.requestsTo(api("/projects/p/ask/quote")).size(), 1u);
}

const QuoteCase quoteCases[] = {
    {"quoteBalance", R"({"balance": null})", R"({"balance": 12.9, "payer_name": "Lab"})", "12,other,Lab,-,-"},
    {"quoteWithEmptyPayer", R"({})", R"({"balance": 0, "payer_name": ""})", "0,other,-,-,-"},
    {"noBalanceAnywhere", R"({"balance": 5})", R"({"estimate": 2})", "absent"},
    {"nullQuoteBalance", R"({})", R"({"balance": null})", "absent"},
    {"textQuoteBalanceFails", R"({})", R"({"balance": "12"})", "fails"},
};

INSTANTIATE_TEST_SUITE_P(Quote, CreditsProjectBalance, ::testing::ValuesIn(quoteCases), test::CaseName());

// ---- multipart forms -------------------------------------------------------------

class AccountForms : public test::ServiceTest {};

// The content starts with 0x89, which is not ASCII, so comparing it after an upload also shows
// that it was carried as bytes and not converted as text.
const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray("rest-of-image");

TEST_F(AccountForms, FeedbackSendsTheTrimmedMessageContextLogAndScreenshot) {
  // The answer is a list, not an object. Feedback ignores what comes back, so this must still
  // count as success.
  service.on("POST", api("/feedback"), ok("[]"));
  FeedbackDraft draft;
  // The leading spaces and the trailing line break must be gone from the sent message, as the
  // expected "message=The reader froze." shows.
  draft.setMessage(QStringLiteral("  The reader froze.\n"));
  draft.setErrorLog(QByteArray("{\"type\":\"state\"}\n"));
  draft.attach(FeedbackImage{pngBytes, QStringLiteral("shot.png")});
  // Six values become seven form fields, because "Reader" is sent both as page and as page_title.
  FeedbackContext context{QStringLiteral("windows"), QStringLiteral("Windows 11"), QStringLiteral("1.4.0"),
                          QStringLiteral("Reader"),  QStringLiteral("p1"),         42};
  AccountApi account(client);

  test::await(account.submitFeedback(draft, context));

  const auto sent = service.lastRequest();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, api("/feedback"));
  std::vector<std::string> fields;
  // Parts without a file name are the plain fields. The two file parts are left out here and
  // checked by position below.
  for (const auto& part : sent.parts) {
    if (part.filename.empty()) fields.push_back(part.name + "=" + part.content);
  }
  const std::vector<std::string> expected = {"message=The reader froze.",
                                             "client=windows",
                                             "os_version=Windows 11",
                                             "app_version=1.4.0",
                                             "page=Reader",
                                             "page_title=Reader",
                                             "project_id=p1",
                                             "paper_id=42"};
  // Comparing vectors checks the order as well: the message comes first, then the context fields.
  EXPECT_EQ(fields, expected);
  // An assertion that stops the test, because the lines below index into the parts. Eight fields
  // and two files make ten, with the log at index 8 and the screenshot at index 9.
  ASSERT_EQ(sent.parts.size(), expected.size() + 2);
  const auto& log = sent.parts[expected.size()];
  EXPECT_EQ(log.name, "error_log");
  EXPECT_EQ(log.filename, "native-errors.jsonl");
  EXPECT_EQ(log.contentType, "application/x-ndjson");
  EXPECT_EQ(log.content, "{\"type\":\"state\"}\n");
  const auto& shot = sent.parts[expected.size() + 1];
  EXPECT_EQ(shot.name, "screenshot");
  EXPECT_EQ(shot.filename, "shot.png");
  EXPECT_EQ(shot.contentType, "image/png");
  EXPECT_EQ(shot.content, pngBytes.toStdString());
}

TEST_F(AccountForms, FeedbackWithoutLogOrImageSendsNeither) {
  service.on("POST", api("/feedback"), empty());
  FeedbackDraft draft;
  draft.setMessage(QStringLiteral("Thanks"));
  // The last two values are absent. Their fields must be left out of the form altogether and not
  // sent empty, so project_id and paper_id are missing from the expected names.
  FeedbackContext context{QStringLiteral("windows"),
                          QStringLiteral("Windows 10"),
                          QStringLiteral("1.0.0"),
                          QStringLiteral("Library"),
                          std::nullopt,
                          std::nullopt};
  AccountApi account(client);

  test::await(account.submitFeedback(draft, context));

  std::vector<std::string> names;
  // File parts are not filtered out this time, so an unwanted error_log or screenshot would show
  // up as an extra name.
  for (const auto& part : service.lastRequest().parts) names.push_back(part.name);
  const std::vector<std::string> expected = {"message",     "client", "os_version",
                                             "app_version", "page",   "page_title"};
  EXPECT_EQ(names, expected);
}

TEST_F(AccountForms, FeedbackRefusedByTheGateSendsNothing) {
  service.on("POST", api("/feedback"), empty());
  std::vector<std::string> asked;
  // Returning an exception refuses the request, and returning nothing would let it pass. This gate
  // refuses whatever it is asked and keeps a record of the questions.
  client.gate = [&asked](const QString& method, const QString& path,
                         const Json&) -> std::optional<ApiException> {
    asked.push_back(method.toStdString() + " " + path.toStdString());
    return ApiException(
        QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes."), 503);
  };
  FeedbackDraft draft;
  draft.setMessage(QStringLiteral("Hello"));
  AccountApi account(client);

  try {
    // The empty context is a temporary that lives to the end of this statement, which includes the
    // wait for the task.
    test::await(account.submitFeedback(draft, FeedbackContext{}));
    // Reached only if no exception was thrown. The try block is used instead of EXPECT_THROW
    // because the status code of the refusal is checked too.
    ADD_FAILURE() << "the feedback was not refused";
  } catch (const ApiException& refusal) {
    EXPECT_EQ(refusal.statusCode(), 503);
  }
  // The gate is asked once, with the path as submitFeedback() names it. The refusal leaves the
  // coroutine before the request is executed, so there is no second question.
  EXPECT_EQ(asked, std::vector<std::string>{"POST /feedback"});
  // The route above would have answered, so a count of zero shows that nothing was sent at all.
  EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(AccountForms, UploadAvatarSendsTheFileUnderItsName) {
  // The directory and the file in it are removed when this object is destroyed, so it has to
  // outlive the upload.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("me.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pngBytes);
  // Closing flushes the buffered bytes to disk. The upload opens the file by its path and could
  // otherwise find it incomplete.
  file.close();
  service.on("POST", api("/users/me/avatar"), ok(R"({"avatar_url": "/a.png"})"));
  AccountApi account(client);

  const Json answer = test::await(account.uploadAvatar(path));

  EXPECT_EQ(answer.dump(), R"({"avatar_url":"/a.png"})");
  const auto sent = service.lastRequest();
  // Stops the test when the number of parts is wrong, since the lines below read the first one.
  ASSERT_EQ(sent.parts.size(), 1u);
  EXPECT_EQ(sent.parts[0].name, "file");
  // Only the last path segment is sent as the name; the temporary directory must not appear in it.
  EXPECT_EQ(sent.parts[0].filename, "me.png");
  EXPECT_EQ(sent.parts[0].contentType, "image/png");
  EXPECT_EQ(sent.parts[0].content, pngBytes.toStdString());
}

TEST_F(AccountForms, UploadAvatarFailsOnAnAnswerThatIsNotAnObject) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("me.jpg"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("jpeg");
  file.close();
  // The upload itself succeeds, but the answer has no body. An avatar upload needs the object in
  // the answer, so this must fail, although the same empty answer reads as {} for
  // updatePreferences().
  service.on("POST", api("/users/me/avatar"), empty());
  AccountApi account(client);

  EXPECT_THROW(test::await(account.uploadAvatar(path)), JsonTypeError);
}

// ---- the kept catalogue ---------------------------------------------------------

// The import coordinator, each project's quotes and the account page all ask
// for prices: one request per token serves them all.
class CreditsCatalogueKeeping : public test::ServiceTest {
 protected:
  // Tells a kept catalogue from one fetched again, which the returned value alone would not show
  // if the service repeated its answer.
  std::size_t catalogueRequests() const {
    return service.requestsTo(api("/billing/credit-catalogue")).size();
  }
};

TEST_F(CreditsCatalogueKeeping, OneRequestPerTokenServesEveryCallerUntilARefresh) {
  // Each reply carries its own number, so the value a caller gets tells which request it came
  // from.
  service.onSequence("GET", api("/billing/credit-catalogue"),
                     {ok(R"({"v": 1})"), ok(R"({"v": 2})"), ok(R"({"v": 3})")});
  client.setToken(QStringLiteral("ada"));
  CreditsApi credits(client);

  QCoro::Task<Json> first = credits.catalogue();
  QCoro::Task<Json> second = credits.catalogue();
  EXPECT_EQ(test::await(std::move(first)).dump(), R"({"v":1})");
  EXPECT_EQ(test::await(std::move(second)).dump(), R"({"v":1})");
  // The shared request has finished by now, so this answer comes from what was kept. The repeated
  // call below shows that reading the kept value does not use it up.
  EXPECT_EQ(test::await(credits.catalogue()).dump(), R"({"v":1})") << "kept";
  EXPECT_EQ(test::await(credits.catalogue()).dump(), R"({"v":1})") << "still kept for the next caller";
  EXPECT_EQ(catalogueRequests(), 1u);

  // The argument forces a new request even though a value is kept. The plain call after it must
  // see the new value 2, so the refresh replaces the kept one.
  EXPECT_EQ(test::await(credits.catalogue(true)).dump(), R"({"v":2})") << "a refresh asks again";
  EXPECT_EQ(test::await(credits.catalogue()).dump(), R"({"v":2})");
  EXPECT_EQ(catalogueRequests(), 2u);

  // Changing the token is enough to make the kept value unusable: the same object, called without
  // a refresh, has to make a third request.
  client.setToken(QStringLiteral("grace"));
  EXPECT_EQ(test::await(credits.catalogue()).dump(), R"({"v":3})") << "another account's prices are its own";
  EXPECT_EQ(catalogueRequests(), 3u);
}

TEST_F(CreditsCatalogueKeeping, AFailureIsNotKept) {
  // The failure comes first and a good answer second, so a kept failure would show as a second
  // 503.
  service.onSequence("GET", api("/billing/credit-catalogue"),
                     {FixtureReply::json(503, R"({"detail": "busy"})"), ok(R"({"v": 1})")});
  CreditsApi credits(client);

  EXPECT_EQ(test::failureOf(credits.catalogue()).statusCode(), 503);
  EXPECT_EQ(test::await(credits.catalogue()).dump(), R"({"v":1})");
  // Two requests confirm that the second call went to the service again instead of reusing the
  // failed one.
  EXPECT_EQ(catalogueRequests(), 2u);
}

}  // namespace
}  // namespace quorvel
