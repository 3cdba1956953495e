/*
 * Runs the controller against a scripted service and a clock moved by hand. Most tests script the
 * answers first, then call configure to sign in and await refresh, and only then ask what would be
 * refused or which state is held. The rule table covers single decisions, while the later tests
 * cover timing, account changes, resending and disposal. Request counts prove what was or was not
 * sent, so each baseline is taken after the loading requests are done.
 */
#include "state/platform_gates_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "data/service_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using test::FixtureReply;

class GatesTest : public test::ServiceTest {
 protected:
  // gates is already built when this body runs, which does no harm: it reads the client's token
  // generation only from configure on.
  GatesTest() { client.setToken(QStringLiteral("token")); }

  // Scripts the three gate answers and loads them.
  void load(const std::string& status, bool terms = false, bool verification = false) {
    // Scripted before the refresh below, which reads all three. Loading again in one test replaces
    // the earlier answers, and the next refresh replaces the state they left.
    service.on("GET", api("/platform/status"), FixtureReply::json(200, status));
    service.on("GET", api("/me/terms"),
               FixtureReply::json(
                   200, std::string(R"({"acceptance_required":)") + (terms ? "true" : "false") + "}"));
    service.on("GET", api("/me/reverification"),
               FixtureReply::json(200, std::string(R"({"email":"a@b.c","verification_required":)") +
                                           (verification ? "true" : "false") + "}"));
    // Signs in without starting a refresh as long as the controller is inactive, so the line below
    // makes the one that reads the answers.
    gates.configure(true, true);
    test::await(gates.refresh());
  }

  // Each refusal the controller builds carries a code, so an empty result here means that the
  // request may go.
  std::optional<QString> codeFor(const char* method, const char* path) const {
    const auto refusal = gates.refusal(QString::fromLatin1(method), QString::fromLatin1(path));
    return refusal ? refusal->code() : std::nullopt;
  }

  // Destroyed before the inherited client it refers to, since members of the derived class go
  // first.
  PlatformGatesController gates{client};
};

// One row of the rule table: status, terms and verification go to load, method and path to
// refusal.
struct RuleCase {
  const char* name;
  const char* status;
  bool terms;
  bool verification;
  const char* method;
  const char* path;
  const char* code;  // "" when the request may go
};

// Adds the row parameter to the same fixture, so the table cases load their state just as the
// plain tests do.
class GateRuleCases : public GatesTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(GateRuleCases, RefusesExactlyWhatTheServiceWould) {
  const auto& c = GetParam();
  load(c.status, c.terms, c.verification);
  const auto code = codeFor(c.method, c.path);
  // The empty string in a row stands for no refusal and has to be compared with nullopt, not with
  // an empty code.
  if (std::string(c.code).empty()) {
    EXPECT_EQ(code, std::nullopt);
  } else {
    EXPECT_EQ(code, QString::fromLatin1(c.code));
  }
}

// The empty object leaves each default in place, with uploads open and AI available. The four
// below close one gate each, so a refusal can be traced to a single cause.
constexpr const char* open = "{}";
constexpr const char* maintenance = R"({"maintenance":{"enabled":true}})";
constexpr const char* uploadsPaused = R"({"uploads":{"open":false}})";
constexpr const char* noGeneration = R"({"ai":{"generation":{"available":false}}})";
constexpr const char* noEmbeddings = R"({"ai":{"embeddings":{"available":false}}})";

// The two reads pass with Terms, maintenance and confirmation all set, and "head" also checks that
// the method is put in upper case. Rows with two closed gates fix the order: Terms win over
// maintenance, and maintenance over confirmation. In IdIsOneSegment, "/projects/p/q/papers" has
// two segments where "{id}" takes one, so no rule for adding papers applies and the write goes.
// The full, prefixed and query forms must all reduce to the bare path.
INSTANTIATE_TEST_SUITE_P(
    Rules, GateRuleCases,
    ::testing::Values(
        RuleCase{"GetNeverRefused", maintenance, true, true, "GET", "/projects/p/papers", ""},
        RuleCase{"HeadNeverRefused", maintenance, true, true, "head", "/papers/1/file", ""},
        RuleCase{"OpenServiceLetsWritesGo", open, false, false, "POST", "/projects/p/papers/upload", ""},
        RuleCase{"FeedbackDuringMaintenance", maintenance, false, false, "POST", "/feedback", ""},
        RuleCase{"PresenceDuringMaintenance", maintenance, false, false, "POST", "/projects/p/presence", ""},
        RuleCase{"LeavingDuringMaintenance", maintenance, false, false, "DELETE", "/projects/p/presence/c1",
                 ""},
        RuleCase{"UnruledWriteDuringMaintenance", maintenance, false, false, "PATCH", "/notes/n1",
                 "maintenance"},
        RuleCase{"MaintenanceBeforeVerification", maintenance, false, true, "POST", "/papers/1/summarize",
                 "maintenance"},
        RuleCase{"UploadsPaused", uploadsPaused, false, false, "POST", "/projects/p/papers/upload",
                 "uploads_paused"},
        RuleCase{"UploadNeedsConfirmedEmail", open, false, true, "POST", "/projects/p/papers/upload",
                 "verification_required"},
        RuleCase{"SummaryNeedsConfirmedEmail", open, false, true, "POST", "/papers/1/summarize",
                 "verification_required"},
        RuleCase{"NoGenerationSummarize", noGeneration, false, false, "POST", "/papers/1/summarize",
                 "ai_paused"},
        RuleCase{"NoGenerationProcess", noGeneration, false, false, "POST", "/papers/1/process", "ai_paused"},
        RuleCase{"NoGenerationIndexGoes", noGeneration, false, false, "POST", "/papers/1/index", ""},
        RuleCase{"NoEmbeddingsIndex", noEmbeddings, false, false, "POST", "/papers/1/index", "ai_paused"},
        RuleCase{"NoEmbeddingsScan", noEmbeddings, false, false, "POST", "/projects/p/discover/scans",
                 "ai_paused"},
        RuleCase{"ScanIgnoresEmail", open, false, true, "POST", "/projects/p/discover/scans", ""},
        RuleCase{"FullAddress", uploadsPaused, false, false, "POST",
                 "https://api.quorvel.app/api/v1/projects/p/papers/import?x=1", "uploads_paused"},
        RuleCase{"PrefixedPath", uploadsPaused, false, false, "POST", "/api/v1/projects/p/papers",
                 "uploads_paused"},
        RuleCase{"PathWithQuery", uploadsPaused, false, false, "POST", "/papers/9/attachments?kind=pdf",
                 "uploads_paused"},
        RuleCase{"IdIsOneSegment", uploadsPaused, false, false, "POST", "/projects/p/q/papers", ""},
        RuleCase{"TermsAcceptItselfGoes", open, true, false, "POST", "/me/terms", ""},
        RuleCase{"TermsBlockPresence", open, true, false, "POST", "/projects/p/presence",
                 "terms_acceptance_required"},
        RuleCase{"TermsBeforeMaintenance", maintenance, true, false, "PATCH", "/notes/n1",
                 "terms_acceptance_required"},
        RuleCase{"TermsDeleteGated", open, true, false, "DELETE", "/papers/1/tags/2",
                 "terms_acceptance_required"},
        RuleCase{"TermsUnlistedWriteGoes", open, true, false, "POST", "/me/reverification", ""}),
    test::CaseName());

// Conditions of the account answer 403, and pauses of the service answer 503.
TEST_F(GatesTest, RefusalsCarryTheServicesCodesStatusesAndTexts) {
  struct Expected {
    const char* status;
    bool terms;
    bool verification;
    const char* path;
    int statusCode;
    const char* message;
  };
  // Each row closes exactly one gate, so the order of the checks plays no part here.
  const Expected expected[] = {
      {open, true, false, "/projects/p/notes", 403,
       "Please accept the updated Terms in the browser. Your saved papers and queued changes are kept."},
      {maintenance, false, false, "/projects/p/notes", 503,
       "Quorvel is in maintenance. Your library is read-only until it finishes."},
      {uploadsPaused, false, false, "/projects/p/papers", 503,
       "Adding papers is paused for now. Your library is still readable."},
      {open, false, true, "/projects/p/papers", 403,
       "Please confirm your email address to keep adding papers and using AI features."},
      {noGeneration, false, false, "/writings/w/suggest", 503,
       "AI features are temporarily paused. Nothing was charged."},
  };
  for (const auto& each : expected) {
    // The fresh status starts from defaults and the two account answers are explicit, so no gate
    // closed by one row remains for the next.
    load(each.status, each.terms, each.verification);
    const auto refusal = gates.refusal(QStringLiteral("POST"), QString::fromLatin1(each.path));
    // Stops the test here, because the lines below read the value.
    ASSERT_TRUE(refusal.has_value()) << each.path;
    EXPECT_EQ(refusal->statusCode(), each.statusCode);
    EXPECT_EQ(refusal->message(), QString::fromUtf8(each.message));
  }
}

TEST_F(GatesTest, TheClientRefusesOnTheComputerThroughTheHook) {
  // Set before load, whose own requests are GETs and so pass the gate.
  client.gate = gates.gateHook();
  load(maintenance);
  // Taken after load; an equal count at the end shows that the PATCH never reached the service.
  const std::size_t before = service.requestCount();
  const auto failure = test::failureOf(client.patchJson(QStringLiteral("/notes/n1"), Json::object()));
  ASSERT_NE(failure.apiException(), nullptr);
  EXPECT_EQ(failure.apiException()->code(), QStringLiteral("maintenance"));
  EXPECT_EQ(service.requestCount(), before);
}

TEST_F(GatesTest, StatusIsReadLeniently) {
  // Holds a text where a boolean belongs, a fraction where a whole number belongs, and an offer
  // without its days.
  const auto status = PlatformStatus::fromWire(Json::parse(
      R"({"maintenance":{"enabled":"yes"},"uploads":{"max_mb":12.9},"integrations":{"dropbox":{"available":true}},
          "maintenance_message":"Back soon","maintenance_until":"2026-01-05T10:00:00Z",
          "welcome_credits_offer":{"credits":100}})"));
  // "yes" is not a boolean, so maintenance keeps its default; 12.9 below is cut to 12, not rounded
  // to 13.
  EXPECT_FALSE(status.maintenance);
  EXPECT_EQ(status.uploadLimitMb, 12);
  EXPECT_TRUE(status.uploadsOpen);
  EXPECT_TRUE(status.dropboxAvailable);
  EXPECT_EQ(status.maintenanceMessage, QStringLiteral("Back soon"));
  ASSERT_TRUE(status.maintenanceUntil.has_value());
  EXPECT_EQ(status.maintenanceUntil->toUTC(), QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC));
  // Credits of 100 without days do not make an offer.
  EXPECT_FALSE(status.welcomeCreditsOffer.has_value());
  // Even an answer that is not an object yields the plain defaults instead of an error.
  EXPECT_EQ(PlatformStatus::fromWire(Json::array()), PlatformStatus());
}

TEST_F(GatesTest, ServiceRefusalsTurnGatesOnUntilTheNextRefresh) {
  load(open);
  // The provider in the details is what directs this refusal to embeddings and leaves generation
  // available.
  const Json embedding = Json::parse(R"({"error":{"code":"ai_paused","details":{"provider":"embedding"}}})");
  gates.refused(ApiException(QStringLiteral("paused"), 503, ResponseBody::fromJson(embedding),
                             QStringLiteral("ai_paused")));
  EXPECT_FALSE(gates.status().embeddingsAvailable);
  EXPECT_TRUE(gates.status().generationAvailable);
  // The same code with an empty body names no provider, so it closes generation.
  gates.refused(ApiException(QStringLiteral("paused"), 503, {}, QStringLiteral("ai_paused")));
  EXPECT_FALSE(gates.status().generationAvailable);
  gates.refused(ApiException(QStringLiteral("x"), 403, {}, QStringLiteral("terms_acceptance_required")));
  EXPECT_TRUE(gates.termsRequired());
  // An unknown code is ignored.
  gates.refused(ApiException(QStringLiteral("x"), 400, {}, QStringLiteral("other")));

  // The refresh that follows corrects the status from the service's answer.
  test::await(gates.refresh());
  EXPECT_TRUE(gates.status().generationAvailable);
  EXPECT_TRUE(gates.status().embeddingsAvailable);
  EXPECT_FALSE(gates.termsRequired());
}

TEST_F(GatesTest, AnAccountChangeDropsAnAnswerUnderWay) {
  FixtureReply stalled = FixtureReply::json(200, maintenance);
  // Holds the answer back until release, so that the account can change while the request is open.
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/platform/status"), stalled);
  gates.configure(true, true);
  auto refreshing = gates.refresh();
  // Without this wait the account could change before the request was sent, and nothing would be
  // under way to drop.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  client.setToken(QStringLiteral("another"));
  // The controller is inactive, so this starts no new refresh; one would read the same scripted
  // maintenance answer and make the last check fail.
  gates.configure(true, true);
  service.release();
  // The dropped run still finishes, so its waiter returns even though the answer was not applied.
  test::await(std::move(refreshing));
  EXPECT_FALSE(gates.status().maintenance);
}

TEST_F(GatesTest, RefreshesEveryFifteenSecondsWhileActive) {
  load(open);
  const auto statusRequests = [&] { return service.requestsTo(api("/platform/status")).size(); };
  // load has already made one status request, so the checks below count from here.
  const std::size_t before = statusRequests();
  gates.setActive(true);
  test::await(gates.refresh());  // joins the refresh that became active started
  EXPECT_EQ(statusRequests(), before + 1);
  clock.advance(15s);
  test::await(gates.refresh());  // joins the one the timer started
  EXPECT_EQ(statusRequests(), before + 2);
  gates.setActive(false);
  // Four periods pass; a timer still running would have asked again.
  clock.advance(60s);
  // Gives a wrongly started request the chance to go out before the count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(statusRequests(), before + 2);
}

TEST_F(GatesTest, MissingScopeReadsTheUserRecord) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, open));
  // A Terms answer without its field reads as nothing to accept.
  service.on("GET", api("/me/terms"), FixtureReply::json(200, "{}"));
  service.on("GET", api("/me/reverification"),
             FixtureReply::json(403, R"({"error":{"code":"insufficient_scope","message":"no"}})"));
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, R"({"email":"x@y.z","verification_required":true})"));
  gates.configure(true, true);
  test::await(gates.refresh());
  EXPECT_TRUE(gates.scopeMissing());
  EXPECT_TRUE(gates.verificationRequired());
  EXPECT_EQ(gates.email(), QStringLiteral("x@y.z"));
  // With the scope missing, no new e-mail can be asked for.
  test::await(gates.resend());
  // The count covers both methods on this address, so 1 means the refresh's GET alone and no POST.
  EXPECT_TRUE(service.requestsTo(api("/me/reverification")).size() == 1);
}

// Three answers in turn: accepted, refused because the address bounces, and refused because no
// confirmation is needed.
TEST_F(GatesTest, ResendRecordsItsOutcome) {
  load(open, false, true);
  service.on("POST", api("/me/reverification"), FixtureReply::json(202, "{}"));
  test::await(gates.resend());
  EXPECT_TRUE(gates.resent());
  EXPECT_FALSE(gates.resending());

  service.on("POST", api("/me/reverification"),
             FixtureReply::json(422, R"({"error":{"code":"bounced","message":"The address bounced.",)"
                                     R"("details":{"email_suppressed":true}}})"));
  test::await(gates.resend());
  // The earlier success is withdrawn as soon as a new attempt begins.
  EXPECT_FALSE(gates.resent());
  EXPECT_EQ(gates.deliverySuppressed(), true);
  EXPECT_EQ(gates.resendError(), QStringLiteral("The address bounced."));

  // Needed before the third attempt: the suppressed delivery would stop resend at once. This
  // refresh's answer does not mention delivery, which unsets the flag, while the error text stays
  // until the next attempt.
  load(open, false, true);
  service.on("POST", api("/me/reverification"),
             FixtureReply::json(409, R"({"error":{"code":"verification_not_required","message":"done"}})"));
  // The service has the address confirmed; the refresh the resend waits for says so too.
  service.on("GET", api("/me/reverification"),
             FixtureReply::json(200, R"({"email":"a@b.c","verification_required":false})"));
  test::await(gates.resend());
  EXPECT_FALSE(gates.verificationRequired());
  EXPECT_EQ(gates.resendError(), std::nullopt);
}

// The new Terms and the new address can come only from the refresh, so finding them right after
// resend returns proves that it waited for the whole run.
TEST_F(GatesTest, AnAddressThatNeedsNoConfirmationWaitsForTheRefreshedState) {
  load(open, false, true);
  EXPECT_EQ(gates.email(), QStringLiteral("a@b.c"));
  const auto reverification = [&] { return service.requestsTo(api("/me/reverification")).size(); };
  // load has already read this address once.
  const std::size_t before = reverification();
  service.on("POST", api("/me/reverification"),
             FixtureReply::json(409, R"({"error":{"code":"verification_not_required","message":"done"}})"));
  // Changed after load, which had reported nothing to accept.
  service.on("GET", api("/me/terms"), FixtureReply::json(200, R"({"acceptance_required":true})"));
  service.on("GET", api("/me/reverification"),
             FixtureReply::json(200, R"({"email":"new@b.c","verification_required":false})"));
  test::await(gates.resend());
  // The POST and the GET of the refresh it waited for.
  EXPECT_EQ(reverification(), before + 2);
  EXPECT_FALSE(gates.resending());
  EXPECT_FALSE(gates.verificationRequired());
  EXPECT_TRUE(gates.termsRequired());
  EXPECT_EQ(gates.email(), QStringLiteral("new@b.c"));
}

TEST_F(GatesTest, DisposeReleasesTheListeners) {
  int heard = 0;
  QObject::connect(&gates, &ChangeNotifier::changed, [&] { ++heard; });
  gates.configure(true, true);
  // Signing in notifies once; no refresh follows to add more, since the controller is inactive.
  EXPECT_EQ(heard, 1);
  gates.dispose();
  // Emitted by hand because a disposed controller returns early from its own calls; this tests the
  // connection itself.
  emit gates.changed();
  EXPECT_EQ(heard, 1);
}

TEST_F(GatesTest, SignOutClearsTheAccountConditions) {
  load(open, true, true);
  EXPECT_TRUE(gates.termsRequired());
  // The token is unchanged, so signing out alone must clear the account's conditions.
  gates.configure(true, false);
  EXPECT_FALSE(gates.termsRequired());
  EXPECT_FALSE(gates.verificationRequired());
  EXPECT_EQ(gates.email(), std::nullopt);
  // Presence waits for the Terms when signed in, so letting it go shows that this gate was lifted.
  EXPECT_EQ(codeFor("POST", "/projects/p/presence"), std::nullopt);
}

TEST(MaintenanceBanner, Texts) {
  const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
  // Ignores its argument, so the expected texts do not depend on the computer's time zone.
  const auto format = [](const QDateTime&) { return QStringLiteral("10:00"); };
  PlatformStatus status;
  status.maintenance = true;
  // Blanks alone are trimmed to nothing and bring the standard text.
  status.maintenanceMessage = QStringLiteral("   ");
  EXPECT_EQ(maintenanceBannerText(status, format, now),
            QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes."));
  // 3600 s after 09:00 is 10:00, still ahead of now, so the end is named.
  status.maintenanceUntil = now.addSecs(3600);
  status.maintenanceMessage = QStringLiteral(" Upgrading storage. ");
  EXPECT_EQ(maintenanceBannerText(status, format, now), QStringLiteral("Upgrading storage. Back by 10:00."));
  // One minute past the planned end, the time is no longer named and the delay is.
  status.maintenanceUntil = now.addSecs(-60);
  status.maintenanceMessage = QStringLiteral("  ");
  EXPECT_EQ(
      maintenanceBannerText(status, format, now),
      QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes. Maintenance is "
                     "taking longer than planned."));
}

}  // namespace
}  // namespace quorvel
