/*
 * Drives the sign-in service against a scripted HTTP service, an in-memory key store and a local
 * store in a temporary directory, with time taken from a fake clock. A hand-off test scripts the
 * service, starts the hand-off, opens the approval page and then runs the polling loop; the fake
 * browser scripts the approving replies only when it is opened, so that order matters. The
 * signed-in fixture adds a token, a record and an unsent write and restores them, which gives
 * sign-out and token rejection something to clear or keep. The approval address cases use none of
 * this and test the site check alone.
 */
#include "services/auth_service.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "data/request_failure.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Both paths leave out the API prefix: the browser puts "/api/v1" in front itself, and the tests
// go through api().
const std::string kHandoffs = "/auth/token-handoffs";
// The h1 segment has to match the id in scriptHandoff's answer, because the exchange is addressed
// by the session's id.
const std::string kExchange = "/auth/token-handoffs/h1/exchange";

// The user's browser: records what it was asked to open and, like a user who
// takes a moment, approves the hand-off on the service after two more checks.
class ApprovingBrowser final : public ApprovalBrowser {
 public:
  explicit ApprovingBrowser(test::FixtureService& service) : _service(service) {}

  // Records the address before looking at the flags, so an open that fails still shows in the
  // list, and an empty list proves that the browser was never asked.
  bool open(const QUrl& address) override {
    opened.append(address);
    if (!works) return false;
    if (approves) {
      // Takes the place of the single pending reply from scriptHandoff. The first answer asks for
      // 2.9 seconds, which poll reads as 2, while the approval test demands at least 6 between
      // checks, so the sequence also tests the loop's own minimum.
      _service.onSequence("POST", "/api/v1" + kExchange,
                          {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2.9})"),
                           FixtureReply::json(200, R"({"status":"pending"})"),
                           FixtureReply::json(200, R"({"status":"complete","token":"tok-secret",)"
                                                   R"("item":{"id":"t1","created_at":"2026-01-05T09:00:00Z",)"
                                                   R"("scopes":["read","write"]}})")});
    }
    return true;
  }

  QList<QUrl> opened;
  // When false, open reports failure and scripts no approval.
  bool works = true;
  // When false, the exchange keeps the pending reply from scriptHandoff, so approval never
  // arrives.
  bool approves = true;

 private:
  // Belongs to the base fixture, so it is built before this browser and destroyed after it.
  test::FixtureService& _service;
};

class AuthServiceTest : public test::ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_support.isValid());
    LocalStoreOptions options;
    // A different key store from secrets, so whatever the local store keeps in it cannot turn up
    // among the token entries that the tests check.
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = _support.path();
    options.clock = &clock;
    store = test::await(LocalStore::open(std::move(options)));
    // The store must be open by now because it is dereferenced here. The development flag is on so
    // that pages on the fixture service's own origin pass the site check, which refuses plain http
    // on loopback without it.
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    // Times each hand-off check as it leaves, on the fake clock.
    client.gate = [this](const QString& method, const QString& path, const Json&) {
      // Other requests are left out, so the start of the hand-off and later calls add no entries
      // and the expected count of three checks holds.
      if (method == u"POST" && path.endsWith(u"/exchange")) pollTimes.push_back(clock.elapsed());
      // An empty optional injects no error and lets the request go on to the service.
      return std::optional<ApiException>();
    };
  }

  // Scripts a start that answers with hand-off h1 and an exchange that stays pending until the
  // browser or a test scripts something else. Call it before start, which sends the first of these
  // requests.
  void scriptHandoff() {
    // Built from the running service's origin, so that the address passes the site check
    // configured in SetUp.
    const std::string approval = service.origin() + "/connect/h1";
    service.on("POST", api(kHandoffs),
               FixtureReply::json(201, R"({"id":"h1","secret":"s3cret","approval_url":")" + approval +
                                           R"(","expires_at":"2026-01-05T09:10:00Z","user_code":"QX-12"})"));
    service.on("POST", api(kExchange), FixtureReply::json(200, R"({"status":"pending"})"));
  }

  std::optional<QString> kv(const QString& key) { return test::await(store->value(key)); }

  // Runs the approval loop, moving the fake clock a second at a time while
  // it waits between checks.
  HandoffOutcome runApproval(const HandoffSession& session) {
    std::optional<HandoffOutcome> outcome;
    // The lambda captures nothing, because a coroutine's captures live in the closure object and
    // not in its frame. The session is taken by value and so is copied into the frame; the result
    // is a reference to a local that stays alive through the stepping below.
    auto loop = [](AuthService& service, HandoffSession handoff,
                   std::optional<HandoffOutcome>& result) -> QCoro::Task<> {
      auto approve = [] { return true; };
      result = co_await service.awaitApproval(handoff, approve);
    };
    auto task = loop(*auth, session, outcome);
    // The limit of 900 steps, at most 900 seconds of fake time, ends a loop that never concludes.
    // Each step lets pending work run before the clock moves, and moving by one second keeps the
    // recorded gaps accurate to about a second.
    for (int step = 0; step < 900 && !outcome; ++step) {
      test::waitUntil([&] { return outcome.has_value(); }, 30);
      if (!outcome) clock.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(outcome.has_value());
    // The fallback only avoids reading an empty optional; the expectation above has already failed
    // by then.
    return outcome.value_or(HandoffOutcome::abandoned);
  }

  // Member order matters on teardown: auth goes before the browser and store it was built with,
  // and the store goes before the directory that holds its files.
  QTemporaryDir _support;
  std::unique_ptr<LocalStore> store;
  // Shared with the auth service, so tests can plant entries and read back what the service wrote.
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  ApprovingBrowser browser{service};
  std::unique_ptr<AuthService> auth;
  // Elapsed fake time at each exchange request, in the order sent.
  std::vector<std::chrono::milliseconds> pollTimes;
};

TEST_F(AuthServiceTest, BrowserHandoffStoresTheTokenAndPollsAtLeastSixSecondsApart) {
  scriptHandoff();
  const HandoffSession session = test::await(auth->start("Quorvel on desk", AuthService::desktopScopes()));
  EXPECT_EQ(session.id, "h1");
  EXPECT_EQ(session.userCode, "QX-12");
  EXPECT_EQ(session.expiresAt, QDateTime(QDate(2026, 1, 5), QTime(9, 10), Qt::UTC));
  // JSON arrays compare in order, so this fixes the order of the requested scopes as well as their
  // names.
  const Json sent = Json::parse(service.requestsTo(api(kHandoffs)).at(0).body);
  EXPECT_EQ(sent, Json::parse(R"({"client_name":"Quorvel on desk",
      "scopes":["read","write","import","account","integrations"]})"));

  // Opening the page is what scripts the approval; without this step the loop would see only
  // pending answers.
  test::await(auth->openApproval(session));
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened.at(0), session.approvalUrl);

  EXPECT_EQ(runApproval(session), HandoffOutcome::approved);
  ASSERT_EQ(pollTimes.size(), 3U);
  // Starts at 1 to compare neighbours: three checks give two gaps.
  for (std::size_t i = 1; i < pollTimes.size(); ++i) {
    EXPECT_GE(pollTimes[i] - pollTimes[i - 1], std::chrono::seconds(6)) << "between checks " << i;
  }
  // The body holds the secret alone, since the hand-off id travels in the path.
  EXPECT_EQ(Json::parse(service.requestsTo(api(kExchange)).at(0).body),
            Json::parse(R"({"secret":"s3cret"})"));

  // These values come from the last scripted exchange reply: its token goes under one key and its
  // item's id under the other.
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok-secret"));
  EXPECT_EQ(secrets->value(AuthService::tokenIdKey), QString("t1"));
  EXPECT_TRUE(client.hasToken());
  // The details are the item object of the completed exchange, read back after the loop has ended.
  const auto details = test::await(auth->tokenDetails());
  ASSERT_TRUE(details.has_value());
  EXPECT_EQ(details->at("id"), "t1");

  // The next request carries the new token.
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1"})"));
  (void)test::await(client.getJson("/users/me"));
  EXPECT_EQ(service.lastRequest().header("authorization"), "Bearer tok-secret");
}

TEST_F(AuthServiceTest, AnExpiredHandoffEndsTheLoop) {
  scriptHandoff();
  browser.approves = false;
  HandoffSession session = test::await(auth->start("c", {"read"}));
  // Replaces the fixed date in the scripted answer with one 20 seconds ahead on the fake clock.
  // That is far inside the 900 steps of runApproval, so the expiry ends the loop and not the step
  // limit.
  session.expiresAt = clock.now().addSecs(20);
  EXPECT_EQ(runApproval(session), HandoffOutcome::expired);
  EXPECT_FALSE(client.hasToken());
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
}

// Checks the wait that a single poll reports, which can be below 6 seconds; the minimum spacing
// between checks belongs to the loop in awaitApproval.
TEST_F(AuthServiceTest, PollAnswersTheServicesWaits) {
  scriptHandoff();
  const HandoffSession session = test::await(auth->start("c", {"read"}));
  struct Case {
    FixtureReply reply;
    std::chrono::seconds wait;
  };
  FixtureReply throttled = FixtureReply::json(429, R"({"error":{"code":"rate_limited"}})");
  // A 429 is not an error to poll: it reads as still pending, with the wait taken from this
  // header.
  throttled.headers = {{"Retry-After", "15"}};
  FixtureReply throttledOddly = throttled;
  // Not a whole number of seconds, so the header is passed over and a throttled answer falls back
  // to 10 seconds.
  throttledOddly.headers = {{"Retry-After", "1.5"}};
  FixtureReply throttledForAges = throttled;
  // Still a valid 64-bit integer, so it reaches the one hour cap and not the 10 second fallback
  // for text that does not parse.
  throttledForAges.headers = {{"Retry-After", "9223372036854775807"}};
  // With no wait given the answer is 6 seconds. Fractions are cut, not rounded, so 2.9 gives 2;
  // values below zero give 0, and 4000 is capped at 3600.
  const std::vector<Case> cases = {
      {FixtureReply::json(200, R"({"status":"pending"})"), std::chrono::seconds(6)},
      {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":2.9})"), std::chrono::seconds(2)},
      {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":30})"), std::chrono::seconds(30)},
      {throttled, std::chrono::seconds(15)},
      {throttledOddly, std::chrono::seconds(10)},
      // Waits past an hour (past the clock's range, even) are read as an hour.
      {throttledForAges, std::chrono::seconds(3600)},
      {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":1e300})"),
       std::chrono::seconds(3600)},
      {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":-1e300})"),
       std::chrono::seconds(0)},
      {FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":4000})"),
       std::chrono::seconds(3600)},
  };
  // Each round replaces the exchange reply and polls with the same session, which a pending answer
  // leaves usable.
  for (const auto& c : cases) {
    service.on("POST", api(kExchange), c.reply);
    const HandoffPoll poll = test::await(auth->poll(session));
    EXPECT_FALSE(poll.complete);
    EXPECT_EQ(poll.wait, c.wait) << c.reply.body;
  }

  // A wait of the wrong type fails the poll, whereas a missing one takes the default.
  service.on("POST", api(kExchange),
             FixtureReply::json(200, R"({"status":"pending","retry_after_seconds":"x"})"));
  EXPECT_ANY_THROW(test::await(auth->poll(session)));
  service.on("POST", api(kExchange), FixtureReply::json(200, R"({"status":"complete","item":{"id":"t"}})"));
  // Written as try and catch because EXPECT_THROW would check the type but not the message.
  try {
    test::await(auth->poll(session));
    ADD_FAILURE() << "a completion without a token was taken";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), "The approved connection returned no access token");
  }
  // Unlike 429, a 410 is a final refusal and reaches the caller as an exception.
  service.on("POST", api(kExchange), FixtureReply::json(410, R"({"error":{"message":"Gone"}})"));
  EXPECT_THROW(test::await(auth->poll(session)), RequestFailure);
  EXPECT_FALSE(client.hasToken());
}

TEST_F(AuthServiceTest, AConnectionErrorIsRetriedOnlyBeforeTheExpiry) {
  // Nothing is expected to listen on this loopback port, so the request fails in the transport
  // without any answer from a service.
  ApiClient offline("http://127.0.0.1:9/api/v1", clock);
  AuthService unreachable(secrets, offline, *store, browser, {});
  HandoffSession session;
  session.id = "h1";
  // With 60 seconds left the failed connection reads as pending with the default wait; one second
  // past the expiry, below, the same failure is thrown.
  session.expiresAt = clock.now().addSecs(60);
  const HandoffPoll poll = test::await(unreachable.poll(session));
  EXPECT_EQ(poll.wait, std::chrono::seconds(6));
  session.expiresAt = clock.now().addSecs(-1);
  EXPECT_THROW(test::await(unreachable.poll(session)), RequestFailure);
}

TEST_F(AuthServiceTest, ARenewalAsksAgainWithAtMostTheOldScopes) {
  scriptHandoff();
  // Must be stored before start, which reads it. The request is the overlap of both lists: read,
  // write and import asked, read and write held before, so import is dropped, and the old id goes
  // along.
  test::await(store->setValue(AuthService::renewalKey, R"({"id":"old","scopes":["read","write"]})"));
  (void)test::await(auth->start("c", {"read", "write", "import"}));
  EXPECT_EQ(Json::parse(service.lastRequest().body),
            Json::parse(R"({"client_name":"c","scopes":["read","write"],"renewal_token_id":"old"})"));
  // This marker stands for a discard that has not finished, and start refuses to begin a new
  // hand-off while it is there.
  test::await(store->setValue(AuthService::discardKey, "2"));
  EXPECT_THROW(test::await(auth->start("c", {"read"})), AuthStateError);
}

TEST_F(AuthServiceTest, AHandoffAnswerWithoutItsFieldsFailsTheStart) {
  // In turn: the expiry is missing, the expiry is not a date, and the id is a number instead of
  // text.
  for (
      const char* body :
      {R"({"id":"h1","secret":"s","approval_url":"https://x","user_code":"c"})",
       R"({"id":"h1","secret":"s","approval_url":"https://x","expires_at":"soon","user_code":"c"})",
       R"({"id":1,"secret":"s","approval_url":"https://x","expires_at":"2026-01-05T09:10:00Z","user_code":"c"})"}) {
    service.on("POST", api(kHandoffs), FixtureReply::json(201, body));
    EXPECT_THROW(test::await(auth->start("c", {"read"})), ApiException) << body;
  }
}

// One row of the address table: the configured site, the address to test and the expected answer.
struct ApprovalCase {
  const char* name;
  const char* webBase;
  bool development;
  const char* address;
  bool allowed;
};

class ApprovalAddressTest : public ::testing::TestWithParam<ApprovalCase> {};

TEST_P(ApprovalAddressTest, OpensOnlyTheConfiguredWebApplication) {
  const ApprovalCase& c = GetParam();
  const ApprovalSite site{QUrl(c.webBase), c.development};
  EXPECT_EQ(site.allows(QUrl(c.address)), c.allowed);
}

// An address passes with the site's scheme, host and port and no user info; plain http passes only
// for loopback in development. In the UserInfo row the text before the @ is a user name, so the
// real host is evil.example. CredentialsBeforeHost has the right host and is still refused.
const ApprovalCase kApprovalCases[] = {
    {"HttpsOnTheWebHost", "https://app.quorvel.example", false, "https://app.quorvel.example/connect/h1",
     true},
    {"HostInOtherCase", "https://app.quorvel.example", false, "https://APP.quorvel.example/connect", true},
    {"PlainHttp", "https://app.quorvel.example", false, "http://app.quorvel.example/connect", false},
    {"OtherHost", "https://app.quorvel.example", false, "https://evil.example/connect", false},
    {"LookalikeSubdomain", "https://app.quorvel.example", false, "https://app.quorvel.example.evil.example/c",
     false},
    {"UserInfo", "https://app.quorvel.example", false, "https://app.quorvel.example@evil.example/c", false},
    {"CredentialsBeforeHost", "https://app.quorvel.example", false, "https://u:p@app.quorvel.example/c",
     false},
    {"OtherPort", "https://app.quorvel.example", false, "https://app.quorvel.example:8443/c", false},
    {"FileScheme", "https://app.quorvel.example", false, "file:///etc/passwd", false},
    {"ScriptScheme", "https://app.quorvel.example", false, "javascript:alert(1)", false},
    {"Empty", "https://app.quorvel.example", false, "", false},
    {"LoopbackInDevelopment", "http://127.0.0.1:8787", true, "http://127.0.0.1:8787/connect", true},
    {"LoopbackOtherPort", "http://127.0.0.1:8787", true, "http://127.0.0.1:9999/connect", false},
    {"LoopbackOutsideDevelopment", "http://127.0.0.1:8787", false, "http://127.0.0.1:8787/connect", false},
    {"HttpOnPublicHostInDevelopment", "http://app.quorvel.example", true, "http://app.quorvel.example/c",
     false},
};

// Googletest needs generated test names to be unique and made of letters, digits or underscores,
// so new rows must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, ApprovalAddressTest, ::testing::ValuesIn(kApprovalCases), test::CaseName());

TEST_F(AuthServiceTest, AnAddressOffTheWebHostIsNeverOpened) {
  HandoffSession session;
  session.approvalUrl = QUrl("https://evil.example/connect");
  try {
    test::await(auth->openApproval(session));
    ADD_FAILURE() << "opened";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), "Could not open the browser approval page");
  }
  // The site check comes before the browser is asked, so a refused address leaves no trace here.
  EXPECT_TRUE(browser.opened.isEmpty());
  // Now the address is allowed but the browser cannot open it, which has to fail with an exception
  // too.
  browser.works = false;
  session.approvalUrl = QUrl(QString::fromStdString(service.origin() + "/connect"));
  EXPECT_THROW(test::await(auth->openApproval(session)), ApiException);
}

// Starts each test as a signed-in user with one offline record and one unsent write, so a test can
// tell clearing everything from keeping the write.
class SignedInAuthTest : public AuthServiceTest {
 protected:
  void SetUp() override {
    // Has to run first, since it creates the store and the auth service used below.
    AuthServiceTest::SetUp();
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    // The id matches the stored token id; after a rejection these details come back as the
    // renewal.
    test::await(store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read","write"]})"));
    test::await(store->upsertRecord("project", "p1", {{"id", "p1"}}));
    QueuedWrite write;
    // The test that keeps nothing completes the write by this id.
    write.id = "desktop-write-1";
    write.kind = QueuedWrite::kApi;
    write.payload =
        QueuedWrite::apiPayload("POST", "/papers/1/tags", Json{{"name", "t"}}, std::nullopt, "Tag");
    test::await(store->enqueue(write));
    // Comes last because it reads the token planted above and hands it to the client.
    ASSERT_TRUE(test::await(auth->restore()));
  }

  // One while the local data stands, zero once it has been cleared.
  qsizetype records() { return test::await(store->records("project")).size(); }
};

TEST_F(SignedInAuthTest, RestoreGivesTheStoredTokenToTheClient) {
  EXPECT_TRUE(client.hasToken());
  // An empty token counts as none: restore answers false and also takes away the token the client
  // already had.
  secrets->setValue(AuthService::tokenKey, "");
  EXPECT_FALSE(test::await(auth->restore()));
  EXPECT_FALSE(client.hasToken());
}

TEST_F(SignedInAuthTest, ALockedKeyRingIsAFailureNotASignOut) {
  // A locked store does not tell whether a token exists, so restore throws instead of answering
  // false, and the local data stays.
  secrets->setLocked(true);
  EXPECT_ANY_THROW(test::await(auth->restore()));
  EXPECT_EQ(records(), 1);
  secrets->setLocked(false);
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

TEST_F(SignedInAuthTest, SignOutRevokesThenClearsEverything) {
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  test::await(auth->signOut());
  const auto revoke = service.requestsTo(api("/me/tokens/current"));
  ASSERT_EQ(revoke.size(), 1U);
  // The request still carries the token, which shows that revoking comes before the client forgets
  // it.
  EXPECT_EQ(revoke.at(0).header("authorization"), "Bearer tok");
  EXPECT_FALSE(client.hasToken());
  EXPECT_EQ(records(), 0);
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
  EXPECT_FALSE(secrets->value(AuthService::tokenIdKey).has_value());
}

// With 401 the service no longer accepts the token, so nothing is left to revoke and the local
// clearing goes ahead.
TEST_F(SignedInAuthTest, ARevokeRefusedWith401CountsAsDone) {
  service.on("DELETE", api("/me/tokens/current"),
             FixtureReply::json(401, R"({"error":{"code":"bad_token"}})"));
  test::await(auth->signOut());
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
}

// Clearing waits for the revoke to succeed, so after a 500 the token is still there and the user
// can try again.
TEST_F(SignedInAuthTest, AFailedRevokeClearsNothing) {
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  EXPECT_THROW(test::await(auth->signOut()), RequestFailure);
  EXPECT_TRUE(client.hasToken());
  EXPECT_EQ(records(), 1);
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

TEST_F(SignedInAuthTest, ASignOutWhoseServiceClosesMeanwhileEndsWithoutClearing) {
  FixtureReply late = FixtureReply::json(204, "");
  // Holds the reply back until release, which keeps the sign-out suspended in the middle of its
  // request.
  late.stallBeforeHeaders = true;
  service.on("DELETE", api("/me/tokens/current"), late);
  auto signOut = auth->signOut();
  // Waits until the request has arrived, so the service is destroyed during the call and not
  // before it.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/me/tokens/current")).size() == 1; }));
  auth.reset();
  service.release();
  // The task can only be moved. It must end quietly although its owner is gone, and the
  // expectations below show that it skipped the clearing.
  EXPECT_NO_THROW(test::await(std::move(signOut)));
  EXPECT_EQ(records(), 1) << "nothing is cleared for a service that is gone";
  EXPECT_EQ(secrets->value(AuthService::tokenKey), QString("tok"));
}

TEST_F(SignedInAuthTest, ARejectedTokenKeepsTheUnsentWritesAndTheRenewal) {
  test::await(auth->rememberUserId("u1"));
  EXPECT_EQ(test::await(auth->userId()), QString("u1"));
  // Clears the token and the records like a sign-out, but sends no revoke and leaves the outbox
  // alone.
  const KeptWrites kept = test::await(auth->forgetRejectedKey());
  EXPECT_TRUE(service.requests().empty()) << "no request for a refused token";
  EXPECT_EQ(kept.userId, QString("u1"));
  EXPECT_EQ(kept.count(), 1);
  EXPECT_FALSE(client.hasToken());
  EXPECT_FALSE(secrets->value(AuthService::tokenKey).has_value());
  EXPECT_EQ(records(), 0);
  // A missing value becomes JSON null, so the comparison fails with a readable message instead of
  // the parser throwing.
  EXPECT_EQ(Json::parse(kv(AuthService::renewalKey).value_or("null").toStdString()),
            Json::parse(R"({"id":"t9","scopes":["read","write"]})"));
  const auto recovery = test::await(auth->recovery());
  ASSERT_TRUE(recovery.has_value());
  // One write is held, and no discard was left unfinished.
  EXPECT_EQ(*recovery, (AccountRecovery{1, false}));

  // Discarding the held writes leaves nothing to recover.
  test::await(auth->discardRecovery());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_FALSE(kv(AuthService::discardKey).has_value());
}

// A rejected token keeps the unsent write for whichever owner can be named,
// and for an owner not known when none can: it is never deleted.
struct RejectedOwnerCase {
  const char* name;
  // The user id remembered on this computer before the rejection.
  std::optional<QString> stored;
  // The id and label that the caller passes to forgetRejectedKey.
  std::optional<QString> known;
  std::optional<QString> knownLabel;
  // The owner and label expected on the kept writes.
  std::optional<QString> keptFor;
  std::optional<QString> keptLabel;
};

// The fixture already derives from testing::Test, so the parameter comes in through the interface
// class and not through TestWithParam.
class RejectedOwnerTest : public SignedInAuthTest, public ::testing::WithParamInterface<RejectedOwnerCase> {};

TEST_P(RejectedOwnerTest, KeepsTheWriteForTheOwnerItCanName) {
  const RejectedOwnerCase& c = GetParam();
  if (c.stored) test::await(auth->rememberUserId(*c.stored));
  const KeptWrites kept = test::await(auth->forgetRejectedKey(c.known, c.knownLabel));
  EXPECT_EQ(kept.userId, c.keptFor);
  EXPECT_EQ(kept.userLabel, c.keptLabel);
  EXPECT_EQ(kept.count(), 1);
  EXPECT_EQ(kept.dropped, 0);
  EXPECT_EQ(test::await(store->outbox()).size(), 1) << "the unsent write stays";
  // The returned summary has to equal the stored one, which later reads such as recovery depend
  // on.
  EXPECT_EQ(test::await(store->keptWrites()), kept);
  const auto recovery = test::await(auth->recovery());
  ASSERT_TRUE(recovery.has_value());
  EXPECT_EQ(recovery->count, 1);
  EXPECT_EQ(recovery->ownerKnown, c.keptFor.has_value());
  EXPECT_EQ(recovery->ownerLabel, c.keptLabel);
}

// The stored id wins over the one passed in. When they differ, u2 against u1, the label is dropped
// because it describes u1; when only the caller knows the owner, its id and label are both used.
INSTANTIATE_TEST_SUITE_P(
    Owners, RejectedOwnerTest,
    ::testing::Values(RejectedOwnerCase{"StoredAndKnown", QString("u1"), QString("u1"), QString("a@x.org"),
                                        QString("u1"), QString("a@x.org")},
                      RejectedOwnerCase{"KnownOnly", std::nullopt, QString("u1"), QString("a@x.org"),
                                        QString("u1"), QString("a@x.org")},
                      RejectedOwnerCase{"StoredDiffersFromKnown", QString("u2"), QString("u1"),
                                        QString("a@x.org"), QString("u2"), std::nullopt},
                      RejectedOwnerCase{"NobodyKnown", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt}),
    test::CaseName());

TEST_F(SignedInAuthTest, RecoveryAfterARejectionWithNothingKeptCountsZero) {
  // Empties the outbox first. Recovery then still exists, with a count of zero, instead of being
  // absent.
  test::await(store->completeWrite("desktop-write-1"));
  (void)test::await(auth->forgetRejectedKey());
  EXPECT_EQ(test::await(auth->recovery()), (AccountRecovery{0, false}));
}

TEST_F(SignedInAuthTest, DiscardRefusesWhileATokenIsStoredAndAMarkerReadsUnfinished) {
  EXPECT_THROW(test::await(auth->discardRecovery()), AuthStateError);
  // An empty token counts as signed out, which lets recovery report the marker.
  secrets->setValue(AuthService::tokenKey, "");
  test::await(store->setValue(AuthService::discardKey, "4"));
  // The 4 comes from the marker's text, not from the outbox, which still holds the single write of
  // the fixture.
  EXPECT_EQ(test::await(auth->recovery()), (AccountRecovery{4, true}));
}

TEST_F(SignedInAuthTest, TokenDetailsThatAreNotJsonReadAsNone) {
  // Overwrites the valid details from SetUp, so text that does not parse must read as absent
  // instead of throwing.
  test::await(store->setValue(AuthService::detailsKey, "{not json"));
  EXPECT_FALSE(test::await(auth->tokenDetails()).has_value());
  EXPECT_FALSE(test::await(auth->userId()).has_value());
}

}  // namespace
}  // namespace quorvel
