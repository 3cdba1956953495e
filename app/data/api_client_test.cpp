/*
 * Tests the HTTP client against scripted services that record the requests they receive. A test
 * registers replies, starts a client coroutine, waits for its result or failure, and compares what
 * the service saw with what the caller got. Where the moment matters, the reply is stalled: the
 * test waits until the service holds the request, then changes the token, cancels, or deletes the
 * client, and looks at how the pending task ends. Variants of one behaviour are rows in a table
 * run by a parameterised fixture. The probe's time limit runs on a clock that the test moves by
 * hand.
 */
#include "data/api_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api_client_download.h"
#include "data/api_paths.h"
#include "models/json_helpers.h"
#include "models/project.h"
#include "service_test_fixture.h"

namespace quorvel {
namespace {

using test::failureOf;
using test::FixtureReply;
using test::FixtureService;
using test::ServiceTest;
using namespace std::chrono_literals;

using ApiClientTest = ServiceTest;

// One route is asked three times, under a real token, no token and an empty token. An empty string
// has to act like no token, because a bare "Bearer " header would otherwise go out.
TEST_F(ApiClientTest, SendsTheDefaultHeadersAndOnlyTheCurrentToken) {
  service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1"})"));
  client.setToken(QStringLiteral("secret-1"));
  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/users/me"))), Json::parse(R"({"id":"u1"})"));
  client.setToken(std::nullopt);
  test::await(client.getJson(QStringLiteral("/users/me")));
  client.setToken(QString());
  test::await(client.getJson(QStringLiteral("/users/me")));

  // The requests are held in the order they arrived, so index 0 is the one with the token, 1 the
  // cleared one and 2 the one with the empty string.
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].header("accept"), "application/json");
  EXPECT_EQ(requests[0].header("authorization"), "Bearer secret-1");
  EXPECT_FALSE(requests[1].hasHeader("authorization"));
  EXPECT_FALSE(requests[2].hasHeader("authorization"));
  EXPECT_EQ(requests[2].header("accept"), "application/json");
  // The generation counts changes of the token setting, not headers sent: going from nullopt to an
  // empty string still counted, although neither sends an authorization header.
  EXPECT_EQ(client.tokenGeneration(), 3);
}

// The exact target is compared, which pins the order too: parameters go out in the order they were
// added (search, paper_ids, archived, page), not sorted by name.
TEST_F(ApiClientTest, WritesTheQueryAndEncodesIdsInPaths) {
  service.on("GET", api("/notes*"), FixtureReply::json(200, "{}"));
  Json query = Json::object();
  // A null value leaves the parameter out altogether, whereas false is a real value and is sent as
  // "archived=false".
  query["absent"] = nullptr;
  query["search"] = "x y+z&w=1";
  // A list becomes one parameter per element under the same name, so [1, 2] is sent as
  // paper_ids=1&paper_ids=2.
  query["paper_ids"] = Json::array({1, 2});
  query["archived"] = false;
  query["page"] = 3;
  // The id is encoded before it is joined to the path. Left raw, its "/" would add a segment, its
  // "?" would start the query and its "#" would start a fragment.
  test::await(client.getJson(
      QStringLiteral("/notes/") + pathSegment(QStringLiteral("a/b?c#d")) + QStringLiteral("/links"), query));
  const auto request = service.lastRequest();
  EXPECT_EQ(request.target,
            "/api/v1/notes/a%2Fb%3Fc%23d/"
            "links?search=x%20y%2Bz%26w%3D1&paper_ids=1&paper_ids=2&archived=false&page=3");
  // Decoding gives back the original text, so the "+", "&" and "=" inside the value were not taken
  // for a space or for separators.
  EXPECT_EQ(request.paramValues("search"), std::vector<std::string>{"x y+z&w=1"});
  EXPECT_EQ(request.paramValues("paper_ids"), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(request.params.count("absent"));
}

// Covers a scheme in lower case, a scheme in upper case and an address that starts with "//" and
// has no scheme. A caller's mistake like this surfaces as std::invalid_argument, not as a request
// failure.
TEST_F(ApiClientTest, RefusesAFullAddressAsAPath) {
  client.setToken(QStringLiteral("secret"));
  for (const char* path : {"https://elsewhere.example/steal", "//elsewhere.example/steal", "HTTP://x/y"}) {
    EXPECT_THROW(test::await(client.getJson(QString::fromLatin1(path))), std::invalid_argument) << path;
  }
  // The refusal comes before the network, so the token set above never leaves with such a request.
  EXPECT_EQ(service.requestCount(), 0u);
}

// One row per client call: how to make it, and what the service must then have received. The path
// is written without the API prefix, which the test adds through api().
struct VerbCase {
  const char* name;
  // Returns a task without a value so that calls with different results fit in one table. Those
  // that answer JSON are wrapped in discard(), while the deletes already return nothing.
  std::function<QCoro::Task<>(ApiClient&)> call;
  std::string method;
  std::string path;
  std::string body;
  // Empty for calls that pass no key; the test compares it with the header in every case, so a key
  // sent unasked would fail the row.
  std::string idempotencyKey;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const VerbCase& verb, std::ostream* os) { *os << verb.name; }

class ApiClientVerbs : public ServiceTest, public ::testing::WithParamInterface<VerbCase> {};

// The body is compared as text, not as parsed JSON, so the order of the keys and the absence of
// spaces are part of what is checked.
TEST_P(ApiClientVerbs, SendTheirMethodPathBodyAndKey) {
  service.on(GetParam().method, api(GetParam().path), FixtureReply::json(200, "{}"));
  test::await(GetParam().call(client));
  const auto request = service.lastRequest();
  EXPECT_EQ(request.method, GetParam().method);
  EXPECT_EQ(request.path, api(GetParam().path));
  EXPECT_EQ(request.body, GetParam().body);
  EXPECT_EQ(request.header("idempotency-key"), GetParam().idempotencyKey);
  // The DELETE rows send no body, so nothing is demanded of their content type.
  if (!GetParam().body.empty()) {
    EXPECT_EQ(request.header("content-type"), "application/json");
  }
}

// Takes the task by value: the coroutine frame then owns it until it has finished, even though the
// caller passed a temporary.
QCoro::Task<> discard(QCoro::Task<Json> task) { co_await std::move(task); }

INSTANTIATE_TEST_SUITE_P(
    Verbs, ApiClientVerbs,
    ::testing::Values(
        VerbCase{"PostWithKey",
                 [](ApiClient& c) {
                   // "name" comes before "b" on purpose for the comparison: a writer that sorted
                   // its keys would send {"b":1,"name":"ml"} and fail the row.
                   return discard(c.postJson(QStringLiteral("/tags"), Json::parse(R"({"name":"ml","b":1})"),
                                             QStringLiteral("desktop-write-1")));
                 },
                 "POST", "/tags", R"({"name":"ml","b":1})", "desktop-write-1"},
        VerbCase{"PostDefaultsToAnEmptyObject",
                 [](ApiClient& c) { return discard(c.postJson(QStringLiteral("/projects/p/restore"))); },
                 "POST", "/projects/p/restore", "{}", ""},
        VerbCase{"Put",
                 [](ApiClient& c) { return discard(c.putJson(QStringLiteral("/x"), Json::parse("[1]"))); },
                 "PUT", "/x", "[1]", ""},
        VerbCase{"PatchWithKey",
                 [](ApiClient& c) {
                   return discard(c.patchJson(QStringLiteral("/papers/1/record"), Json::parse(R"({"t":"a"})"),
                                              QStringLiteral("k")));
                 },
                 "PATCH", "/papers/1/record", R"({"t":"a"})", "k"},
        VerbCase{"Delete", [](ApiClient& c) { return c.deleteJson(QStringLiteral("/tags/4")); }, "DELETE",
                 "/tags/4", "", ""},
        VerbCase{"RevokeToken", [](ApiClient& c) { return c.revokeCurrentToken(); }, "DELETE",
                 "/me/tokens/current", "", ""},
        VerbCase{"StartHandoff",
                 [](ApiClient& c) {
                   // With no renewal id the "renewal_token_id" field is left out of the body, not
                   // sent as null. The scopes keep the order of the list.
                   return discard(c.startHandoff(QStringLiteral("Quorvel for Windows"), std::nullopt,
                                                 {QStringLiteral("read"), QStringLiteral("write")}));
                 },
                 "POST", "/auth/token-handoffs",
                 R"({"client_name":"Quorvel for Windows","scopes":["read","write"]})", ""},
        VerbCase{"StartRenewalHandoff",
                 [](ApiClient& c) {
                   // The same call with a renewal id: the field is added after the scopes, and the
                   // rest of the body keeps its shape.
                   return discard(
                       c.startHandoff(QStringLiteral("Q"), QStringLiteral("t1"), {QStringLiteral("read")}));
                 },
                 "POST", "/auth/token-handoffs",
                 R"({"client_name":"Q","scopes":["read"],"renewal_token_id":"t1"})", ""},
        VerbCase{"ExchangeHandoff",
                 [](ApiClient& c) {
                   // The handoff id goes into the path and the secret only into the body, so the
                   // secret does not appear in the request's address.
                   return discard(c.exchangeHandoff(QStringLiteral("h1"), QStringLiteral("s3")));
                 },
                 "POST", "/auth/token-handoffs/h1/exchange", R"({"secret":"s3"})", ""}),
    test::CaseName());

// How each verb reads the body the service answered.
struct ShapeCase {
  const char* name;
  // Registered for GET and POST alike, so the call alone decides which verb reads it.
  FixtureReply reply;
  std::function<QCoro::Task<Json>(ApiClient&)> call;
  std::optional<Json> expected;  // absent: a type error
};

void PrintTo(const ShapeCase& shape, std::ostream* os) { *os << shape.name; }

class ApiClientShapes : public ServiceTest, public ::testing::WithParamInterface<ShapeCase> {};

// The type error is expected as JsonTypeError itself. It is thrown for an answer that arrived with
// status 200 but has the wrong shape, so it is not looked for as a request failure.
TEST_P(ApiClientShapes, ReadTheAnswerAsTheirContractSays) {
  service.on("GET", api("/r"), GetParam().reply);
  service.on("POST", api("/r"), GetParam().reply);
  if (GetParam().expected) {
    EXPECT_EQ(test::await(GetParam().call(client)), *GetParam().expected);
  } else {
    EXPECT_THROW(test::await(GetParam().call(client)), JsonTypeError);
  }
}

// Folds a list result into a single JSON array, so that list calls can share the table's one type
// of expected value. An empty list becomes [].
QCoro::Task<Json> listAsJson(QCoro::Task<QList<Json>> task) {
  QList<Json> list = co_await std::move(task);
  Json out = Json::array();
  // The loop variable is a non-const reference because each element is moved out; the list is
  // local and not read again.
  for (auto& element : list) out.push_back(std::move(element));
  co_return out;
}

// Replaces a missing result with the string "absent", which keeps it apart from an empty object or
// array in the comparison.
QCoro::Task<Json> sendAsJson(QCoro::Task<std::optional<Json>> task) {
  co_return (co_await std::move(task)).value_or(Json("absent"));
}

const auto getJson = [](ApiClient& c) { return c.getJson(QStringLiteral("/r")); };
const auto getList = [](ApiClient& c) { return listAsJson(c.getList(QStringLiteral("/r"))); };
const auto postJson = [](ApiClient& c) { return c.postJson(QStringLiteral("/r")); };
// Sends a plain GET through the general call, whose result is optional and may be any JSON value,
// including a bare string.
const auto send = [](ApiClient& c) {
  return sendAsJson(c.send(QStringLiteral("GET"), QStringLiteral("/r")));
};

// The rows show how the readers differ. An empty or null JSON answer reads as {} for getJson and
// [] for getList. getJson refuses a list, while postJson turns the same "[1]" into {}. One element
// that is not an object, as in [{"a":1},2], fails the whole list. Content type counts too: an
// empty body is fine as JSON but a type error as text, and "application/problem+json" is parsed as
// JSON.
INSTANTIATE_TEST_SUITE_P(
    Answers, ApiClientShapes,
    ::testing::Values(
        ShapeCase{"GetJsonOfEmptyJson", FixtureReply::json(200, ""), getJson, Json::object()},
        ShapeCase{"GetJsonOfNull", FixtureReply::json(200, "null"), getJson, Json::object()},
        ShapeCase{"GetListOfNull", FixtureReply::json(200, " null "), getList, Json::array()},
        ShapeCase{"SendOfNull", FixtureReply::json(200, "null"), send, Json("absent")},
        ShapeCase{"GetJsonOfEmptyText", FixtureReply::text(200, ""), getJson, std::nullopt},
        ShapeCase{"GetJsonOfList", FixtureReply::json(200, "[1]"), getJson, std::nullopt},
        ShapeCase{"GetListOfEmptyJson", FixtureReply::json(200, ""), getList, Json::array()},
        ShapeCase{"GetListOfObjects", FixtureReply::json(200, R"([{"a":1},{"b":2}])"), getList,
                  Json::parse(R"([{"a":1},{"b":2}])")},
        ShapeCase{"GetListWithANumber", FixtureReply::json(200, R"([{"a":1},2])"), getList, std::nullopt},
        ShapeCase{"GetListOfObject", FixtureReply::json(200, "{}"), getList, std::nullopt},
        ShapeCase{"PostJsonOfList", FixtureReply::json(200, "[1]"), postJson, Json::object()},
        ShapeCase{"PostJsonOfNothing", FixtureReply::json(204, ""), postJson, Json::object()},
        ShapeCase{"SendOfText", FixtureReply::text(200, "plain words"), send, Json("plain words")},
        ShapeCase{"SendOfProblemJson", FixtureReply::text(200, R"({"a":1})", "application/problem+json"),
                  send, Json::parse(R"({"a":1})")}),
    test::CaseName());

// The account check: an answer to a request sent under another authorisation.
struct TokenSwapCase {
  const char* name;
  std::optional<QString> before;
  std::optional<QString> after;
  // True when the answer must be thrown away and the caller told that the account changed.
  bool dropped;
};

class ApiClientAccountCheck : public ServiceTest, public ::testing::WithParamInterface<TokenSwapCase> {};

// The token is swapped while the request is under way. If the request was sent under a token that
// is no longer current, its answer may belong to another account and must not reach the caller,
// even though the service answered with success.
TEST_P(ApiClientAccountCheck, DropsAnAnswerToAnotherAuthorisation) {
  int rejected = 0;
  int reported = 0;
  client.onKeyRejected = [&] { ++rejected; };
  client.onGateRefused = [&](const ApiException&) { ++reported; };
  auto reply = FixtureReply::json(GetParam().dropped ? 200 : 200, R"({"id":"p1"})");
  // Holds the answer back so that the second setToken() falls between sending and receiving.
  reply.stallBeforeHeaders = true;
  service.on("GET", api("/projects/p1"), reply);

  client.setToken(GetParam().before);
  auto task = client.getJson(QStringLiteral("/projects/p1"));
  // Once the service has the request, it has certainly left under the first token. Swapping
  // earlier could change what the test measures.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  client.setToken(GetParam().after);
  service.release();

  if (GetParam().dropped) {
    const auto failure = failureOf(std::move(task));
    EXPECT_EQ(failure.kind(), FailureKind::cancel);
    // The dropped answer is not attached to the failure either, so no caller can read the other
    // account's data from it.
    EXPECT_FALSE(failure.response().has_value());
    ASSERT_NE(failure.apiException(), nullptr);
    EXPECT_EQ(failure.apiException()->message(), QStringLiteral("The account changed during this request."));
    EXPECT_EQ(failure.apiException()->statusCode(), std::nullopt);
    EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)),
              QStringLiteral("The account changed during this request."));
  } else {
    EXPECT_EQ(test::await(std::move(task)), Json::parse(R"({"id":"p1"})"));
  }
  // A swap is neither a rejected key nor a refusal by the service, so neither callback may run,
  // whether the answer was dropped or delivered.
  EXPECT_EQ(rejected, 0);
  EXPECT_EQ(reported, 0);
}

// Setting "a" again over "a" keeps the answer, so it is a real change of token that counts. A
// request sent without a token had no account to begin with, and its answer stands even when a
// token arrives meanwhile.
INSTANTIATE_TEST_SUITE_P(
    Swaps, ApiClientAccountCheck,
    ::testing::Values(TokenSwapCase{"Replaced", QStringLiteral("a"), QStringLiteral("b"), true},
                      TokenSwapCase{"Cleared", QStringLiteral("a"), std::nullopt, true},
                      TokenSwapCase{"SameTokenAgain", QStringLiteral("a"), QStringLiteral("a"), false},
                      TokenSwapCase{"SentWithoutToken", std::nullopt, QStringLiteral("b"), false}),
    test::CaseName());

// Which 401 answers count as the service rejecting the current token.
struct RejectionCase {
  const char* name;
  std::optional<QString> token;
  std::string path;
  // When true, the answer is stalled and a newer token is set before it is released.
  bool swapDuringRequest;
  // How many times onKeyRejected must run; the next field is the same count for onGateRefused.
  int keyRejected;
  int reported;
};

class ApiClientRejectedKey : public ServiceTest, public ::testing::WithParamInterface<RejectionCase> {};

// The caller sees the same 401 with the service's own message in each row; only the callbacks
// differ. This is unlike a successful answer after a swap, which is turned into a cancellation.
TEST_P(ApiClientRejectedKey, CallsOnKeyRejectedOnceForTheCurrentToken) {
  int rejected = 0;
  QList<ApiException> reports;
  client.onKeyRejected = [&] { ++rejected; };
  client.onGateRefused = [&](const ApiException& error) { reports.append(error); };
  auto reply = FixtureReply::json(401, R"({"error":{"code":"invalid_token","message":"Sign in again."}})");
  reply.stallBeforeHeaders = GetParam().swapDuringRequest;
  service.on("POST", api(GetParam().path), reply);

  client.setToken(GetParam().token);
  auto task = client.postJson(QString::fromStdString(GetParam().path));
  if (GetParam().swapDuringRequest) {
    // The swap must come after the request has left with the old token, so that the 401 is a
    // verdict on a token no longer in use.
    ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
    client.setToken(QStringLiteral("newer"));
    service.release();
  }
  const auto failure = failureOf(std::move(task));
  EXPECT_EQ(failure.kind(), FailureKind::badResponse);
  EXPECT_EQ(failure.statusCode(), 401);
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), QStringLiteral("Sign in again."));
  EXPECT_EQ(rejected, GetParam().keyRejected);
  ASSERT_EQ(reports.size(), GetParam().reported);
  if (!reports.isEmpty()) {
    EXPECT_EQ(reports.first().code(), QStringLiteral("invalid_token"));
  }
}

// A 401 rejects the key only if the request carried the token that is still current. The handoff
// exchange is excepted: its 401 is reported but leaves the token alone. After a swap the answer
// says nothing about the newer token, so both counts stay at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, ApiClientRejectedKey,
    ::testing::Values(RejectionCase{"CurrentToken", QStringLiteral("t"), "/notes", false, 1, 1},
                      RejectionCase{"HandoffExchange", QStringLiteral("t"),
                                    "/auth/token-handoffs/h1/exchange", false, 0, 1},
                      RejectionCase{"WithoutToken", std::nullopt, "/notes", false, 0, 1},
                      RejectionCase{"TokenReplacedMeanwhile", QStringLiteral("t"), "/notes", true, 0, 0}),
    test::CaseName());

// The gate is asked before each request with its method, path and body. Returning an error stops
// the request, and returning nullopt lets it go.
TEST_F(ApiClientTest, GateRefusalFailsARequestBeforeItLeaves) {
  QStringList asked;
  client.gate = [&](const QString& method, const QString& path,
                    const Json& body) -> std::optional<ApiException> {
    // Written as one line of text, for example: POST /ask/questions {"q":"why"}. A request without
    // a body shows up as "null".
    asked.append(method + QLatin1Char(' ') + path + QLatin1Char(' ') + QString::fromStdString(body.dump()));
    if (method == QStringLiteral("GET") || method == QStringLiteral("HEAD")) return std::nullopt;
    return ApiException(QStringLiteral("AI features are temporarily paused. Nothing was charged."), 503, {},
                        QStringLiteral("ai_paused"));
  };
  int reported = 0;
  client.onGateRefused = [&](const ApiException&) { ++reported; };
  service.on("GET", api("/ask/threads"), FixtureReply::json(200, "{}"));

  const auto failure =
      failureOf(client.postJson(QStringLiteral("/ask/questions"), Json::parse(R"({"q":"why"})")));
  // The kind is unknown because no answer was received. The 503 below comes from the gate's own
  // exception, not from the service, which is why there is no response to read.
  EXPECT_EQ(failure.kind(), FailureKind::unknown);
  EXPECT_FALSE(failure.response().has_value());
  ASSERT_NE(failure.apiException(), nullptr);
  EXPECT_EQ(failure.apiException()->statusCode(), 503);
  EXPECT_EQ(failure.apiException()->code(), QStringLiteral("ai_paused"));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)),
            QStringLiteral("AI features are temporarily paused. Nothing was charged."));
  EXPECT_EQ(service.requestCount(), 0u);

  test::await(client.getJson(QStringLiteral("/ask/threads")));
  EXPECT_EQ(service.requestCount(), 1u);
  // The gate saw both requests, the refused one and the allowed one, each exactly once.
  EXPECT_EQ(asked, (QStringList{QStringLiteral(R"(POST /ask/questions {"q":"why"})"),
                                QStringLiteral("GET /ask/threads null")}));
  // onGateRefused is for refusals that the service answers with. A refusal by the local gate
  // already reached the caller and is not reported a second time.
  EXPECT_EQ(reported, 0);

  // ensureAllowed() asks the gate without sending anything and throws the gate's exception
  // directly, not wrapped in a request failure.
  try {
    client.ensureAllowed(QStringLiteral("/feedback"));
    ADD_FAILURE() << "ensureAllowed let a refused request go";
  } catch (const ApiException& refusal) {
    EXPECT_EQ(refusal.code(), QStringLiteral("ai_paused"));
  }
  // The check was put to the gate as a POST with a null body, so a gate that decides by method
  // treats it as a write.
  EXPECT_EQ(asked.last(), QStringLiteral("POST /feedback null"));
}

// A failed answer goes two ways: to the callback as an ApiException and to the caller as a failure
// that still holds the body.
TEST_F(ApiClientTest, ReportsFailedAnswersAndKeepsTheirBody) {
  QList<ApiException> reports;
  client.onGateRefused = [&](const ApiException& error) { reports.append(error); };
  service.on("POST", api("/papers/import"),
             FixtureReply::json(503, R"({"error":{"code":"uploads_paused","message":"Paused."}})"));
  service.on("GET", api("/export"), FixtureReply::bytes(409, R"({"detail":"Busy."})", "application/json"));

  const auto failure = failureOf(client.postJson(QStringLiteral("/papers/import")));
  // Counted before the second request is made, so this one report belongs to the import.
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].code(), QStringLiteral("uploads_paused"));
  EXPECT_EQ(reports[0].statusCode(), 503);
  // The whole error body stays readable as JSON, so a caller can look up fields beyond the code
  // and the message.
  EXPECT_EQ(failure.apiException()->body().json()["error"]["code"], "uploads_paused");

  // A raw-bytes request: its JSON error body is still read for the message.
  const auto bytesFailure = failureOf(client.getBytes(QStringLiteral("/export")));
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(bytesFailure)), QStringLiteral("Busy."));
  EXPECT_EQ(bytesFailure.statusCode(), 409);
}

// A token is set but must not travel with this call, while the default Accept header still does.
TEST_F(ApiClientTest, PublicStatusGoesWithoutTheToken) {
  service.on("GET", api("/platform/status"), FixtureReply::json(200, R"({"maintenance":false})"));
  client.setToken(QStringLiteral("secret"));
  EXPECT_EQ(test::await(client.publicJson()), Json::parse(R"({"maintenance":false})"));
  EXPECT_FALSE(service.lastRequest().hasHeader("authorization"));
  EXPECT_EQ(service.lastRequest().header("accept"), "application/json");
}

// Two requests to the same stalled route differ only in the cancel handle, which shows that
// cancelling acts on the request and not on the route or the client.
TEST_F(ApiClientTest, CancelsOneRequestAndLeavesTheOthers) {
  auto slow = FixtureReply::json(200, "{}");
  slow.stallBeforeHeaders = true;
  service.on("GET", api("/slow"), slow);
  service.on("GET", api("/fast"), FixtureReply::json(200, R"({"fast":true})"));

  CancelHandle cancel;
  ApiRequest request;
  request.path = QStringLiteral("/slow");
  // The request's copy and the local handle share one state, so cancelling through the local one
  // below reaches the request.
  request.cancel = cancel;
  auto cancelled = client.execute(request);
  auto other = client.getJson(QStringLiteral("/slow"));
  // Both requests must be at the service first; otherwise this would test a cancellation before
  // sending, which is the last step of the test.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 2; }));
  cancel.cancel();
  const auto failure = failureOf(std::move(cancelled));
  EXPECT_EQ(failure.kind(), FailureKind::cancel);
  EXPECT_EQ(apiErrorMessage(std::make_exception_ptr(failure)), QStringLiteral("The request was cancelled."));

  EXPECT_EQ(test::await(client.getJson(QStringLiteral("/fast"))), Json::parse(R"({"fast":true})"));
  // The second slow request is still waiting, although its twin was cancelled and a later request
  // has already been answered.
  EXPECT_FALSE(test::finished(other));
  service.release();
  EXPECT_EQ(test::await(std::move(other)), Json::object());

  // A handle cancelled before the request never lets it leave.
  const auto early = failureOf(client.execute(request));
  // The same request object is used again and its handle is still cancelled. The count stays at 3:
  // two slow requests and one fast one.
  EXPECT_EQ(early.kind(), FailureKind::cancel);
  EXPECT_EQ(service.requestCount(), 3u);
}

// Paper 1 redirects to another origin and must lose the authorization header there. Paper 2
// redirects within the API's origin and must keep it.
TEST_F(ApiClientTest, KeepsAuthorizationWithItsOriginOnRedirects) {
  test::FixtureService elsewhere;
  // Made after the second service, so its connections close before that service stops.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  service.on("GET", api("/papers/1/file"), FixtureReply::redirect(302, elsewhere.origin() + "/signed/1.pdf"));
  service.on("GET", api("/papers/2/file"), FixtureReply::redirect(302, "/api/v1/moved/2"));
  service.on("GET", api("/moved/2"), FixtureReply::bytes(200, "%PDF-1.7 two", "application/pdf"));
  elsewhere.on("GET", "/signed/1.pdf", FixtureReply::bytes(200, "%PDF-1.7 one", "application/pdf"));
  client.setToken(QStringLiteral("secret"));

  EXPECT_EQ(test::await(client.getBytes(QStringLiteral("/papers/1/file"))), QByteArray("%PDF-1.7 one"));
  ASSERT_EQ(elsewhere.requestCount(), 1u);
  EXPECT_FALSE(elsewhere.lastRequest().hasHeader("authorization"));

  EXPECT_EQ(test::await(client.getBytes(QStringLiteral("/papers/2/file"))), QByteArray("%PDF-1.7 two"));
  // The last request is the redirected one, so the header checked next is that of the second hop.
  EXPECT_EQ(service.lastRequest().path, api("/moved/2"));
  EXPECT_EQ(service.lastRequest().header("authorization"), "Bearer secret");
}

// Following a 307 would send the write again to a new address. Instead the redirect itself becomes
// the failure, with its status kept, and the service sees one request.
TEST_F(ApiClientTest, DoesNotFollowARedirectOfAPost) {
  service.on("POST", api("/notes"), FixtureReply::redirect(307, "/api/v1/other"));
  const auto failure = failureOf(client.postJson(QStringLiteral("/notes")));
  EXPECT_EQ(failure.kind(), FailureKind::badResponse);
  EXPECT_EQ(failure.statusCode(), 307);
  EXPECT_EQ(service.requestCount(), 1u);
}

// ---- hostile answers ------------------------------------------------------------

struct HeaderCase {
  const char* name;
  // Sets up the bad value and makes the request in one step, since the value may be a token, a key
  // or an ETag.
  std::function<QCoro::Task<>(ApiClient&)> call;
  std::string header;  // the header named in the refusal
};

void PrintTo(const HeaderCase& header, std::ostream* os) { *os << header.name; }

class ApiClientHeaderValues : public ServiceTest, public ::testing::WithParamInterface<HeaderCase> {};

// A line break in a value could end the header early and start another one, so the request fails
// before it is sent.
TEST_P(ApiClientHeaderValues, WithALineBreakAreRefusedBeforeAnythingIsSent) {
  // Both routes would answer 200, so a request that slipped through would succeed and be noticed
  // instead of failing for some other reason.
  service.on("GET", api("/*"), FixtureReply::json(200, "{}"));
  service.on("POST", api("/*"), FixtureReply::json(200, "{}"));
  const auto failure = failureOf(GetParam().call(client));
  EXPECT_EQ(failure.kind(), FailureKind::unknown);
  const QString message = QStringLiteral("The request was not sent: its “%1” header holds a line break.")
                              .arg(QString::fromStdString(GetParam().header));
  EXPECT_EQ(failure.message(), message);
  ASSERT_NE(failure.apiException(), nullptr);
  EXPECT_EQ(failure.apiException()->message(), message);
  // The message names the header but never quotes its value, which could be the token.
  EXPECT_FALSE(QString::fromUtf8(failure.what()).contains(QStringLiteral("X-Injected")));
  EXPECT_EQ(service.requestCount(), 0u);
}

// The rows cover a carriage return with line feed, a line feed alone and a carriage return alone,
// because either character by itself must be enough for a refusal. They also cover the different
// ways a caller's text gets into a header.
INSTANTIATE_TEST_SUITE_P(
    Headers, ApiClientHeaderValues,
    ::testing::Values(HeaderCase{"TokenWithCarriageReturnAndLineFeed",
                                 [](ApiClient& c) {
                                   c.setToken(QStringLiteral("secret\r\nX-Injected: 1"));
                                   return discard(c.getJson(QStringLiteral("/users/me")));
                                 },
                                 "Authorization"},
                      HeaderCase{"TokenWithLineFeed",
                                 [](ApiClient& c) {
                                   c.setToken(QStringLiteral("secret\nX-Injected: 1"));
                                   return discard(c.getJson(QStringLiteral("/users/me")));
                                 },
                                 "Authorization"},
                      HeaderCase{"IdempotencyKey",
                                 [](ApiClient& c) {
                                   return discard(c.postJson(QStringLiteral("/tags"), Json::object(),
                                                             QStringLiteral("key\r\nX-Injected: 1")));
                                 },
                                 "Idempotency-Key"},
                      HeaderCase{"ETag",
                                 [](ApiClient& c) -> QCoro::Task<> {
                                   (void)co_await c.downloadPaperIfChanged(
                                       1, QStringLiteral("\"1\"\rX-Injected: 1"));
                                 },
                                 "If-None-Match"}),
    test::CaseName());

// Text nested this deep overflows the stack of any recursive reader.
std::string deeplyNested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(ApiClientTest, DeeplyNestedAnswersAreRefusedWithoutOverflowingTheStack) {
  // Holds 100,000 opening and as many closing brackets, 200,000 characters in all. That is far
  // below the size cap, so the depth alone has to be the reason for refusing it.
  const std::string deep = deeplyNested(100'000);
  service.on("GET", api("/message"), FixtureReply::json(500, R"({"message":)" + deep + "}"));
  service.on("GET", api("/detail"), FixtureReply::json(422, R"({"detail":)" + deep + "}"));
  service.on("GET", api("/answer"), FixtureReply::json(200, R"({"items":)" + deep + "}"));

  // For a failed answer the status still decides the kind of failure. Since its message cannot be
  // read, the general sentence stands in for it.
  for (const char* path : {"/message", "/detail"}) {
    const auto failure = failureOf(client.getJson(QString::fromLatin1(path)));
    EXPECT_EQ(failure.kind(), FailureKind::badResponse) << path;
    ASSERT_NE(failure.apiException(), nullptr);
    EXPECT_EQ(failure.apiException()->message(), QStringLiteral("Quorvel could not complete the request."))
        << path;
    // The body stays the bytes it was: nothing deep was built from it.
    EXPECT_TRUE(failure.apiException()->body().isBytes()) << path;
  }
  // A successful answer is different: the caller needs its content, so being unable to read it is
  // the failure, with a message of its own.
  const auto unreadable = failureOf(client.getJson(QStringLiteral("/answer")));
  ASSERT_NE(unreadable.apiException(), nullptr);
  EXPECT_EQ(unreadable.apiException()->message(),
            QStringLiteral("Quorvel sent an answer the app could not read."));
}

// One object of 80,000 keys (about 1.3 MB, so it is parsed on a worker), with
// repeats near its start and its end: each repeat keeps the first place and
// takes the last value.
TEST_F(ApiClientTest, AnObjectOfManyKeysIsReadWholeWithRepeatsInTheirFirstPlace) {
  constexpr int keys = 80'000;
  std::string text = "{";
  // Each entry ends with a comma, the last one too, because the repeated keys are appended right
  // after the loop.
  for (int i = 0; i < keys; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // key3 comes twice more, first as "again" and then as "last", so its value must end up as "last"
  // and not as the first repeat.
  text += R"("key3":"again","key79999":[true],"key40000":{"last":1},"key3":"last"})";
  service.on("GET", api("/many"), FixtureReply::json(200, text));

  const Json answer = test::await(client.getJson(QStringLiteral("/many")));
  // Four entries were repeated, yet the size is 80,000 and not 80,004: a repeat replaces a value
  // and never adds a member.
  ASSERT_EQ(answer.size(), std::size_t(keys));
  auto member = answer.items().begin();
  for (int i = 0; i < keys; ++i, ++member) {
    // Walks the members in stored order, so a repeat that had moved its key to the end would break
    // the match at that key's old place.
    ASSERT_EQ(member.key(), "key" + std::to_string(i));
    // These three keys hold replaced values, which are compared after the loop.
    if (i != 3 && i != 40'000 && i != 79'999) {
      ASSERT_EQ(member.value(), i);
    }
  }
  EXPECT_EQ(answer.at("key3"), "last");
  EXPECT_EQ(answer.at("key40000"), Json::parse(R"({"last":1})"));
  EXPECT_EQ(answer.at("key79999"), Json::parse("[true]"));
}

// Compares an answer with an announced length, one without, and a stream. None of them may pass
// off a partial body as a complete one.
TEST_F(ApiClientTest, ABodyCutShortIsAConnectionFailure) {
  const std::string whole(100'000, 'x');
  auto cut = FixtureReply::bytes(200, whole, "application/octet-stream");
  // 100,000 bytes are announced and the connection ends after 50,000.
  cut.cutAfterBytes = 50'000;
  service.on("GET", api("/cut"), cut);
  // Events are sent without a total length. The body starts like a PDF but lacks a PDF's ending,
  // which is what gives the cut away.
  auto unterminated = FixtureReply::events({"%PDF-1.7 ", std::string(50'000, 'y')}, FixtureReply::End::drop);
  unterminated.contentType = "application/pdf";
  service.on("GET", api("/papers/1/file"), unterminated);
  service.on("GET", api("/papers/2/file"), cut);
  service.on("GET", api("/whole"), FixtureReply::bytes(200, whole, "application/octet-stream"));

  // An announced length is checked. (A chunked body of arbitrary bytes whose
  // connection drops can reach the client as a whole body of unknown length:
  // when Qt's queued read finds the socket already closed and empty, it ends
  // the reply without the error. Only a PDF's own ending can tell it apart.)
  const auto failure = failureOf(client.getBytes(QStringLiteral("/cut")));
  EXPECT_EQ(failure.kind(), FailureKind::connectionError);
  EXPECT_FALSE(failure.response().has_value());
  // Neither half a PDF nor its ETag is ever handed over as the file.
  EXPECT_EQ(failureOf(client.downloadPaperIfChanged(1, std::nullopt)).kind(), FailureKind::connectionError);
  EXPECT_EQ(failureOf(client.downloadPaperIfChanged(2, std::nullopt)).kind(), FailureKind::connectionError);

  // openStream() itself succeeds, since the headers were fine. The failure comes later, from
  // next(), once the data runs out.
  ApiRequest request;
  request.path = QStringLiteral("/cut");
  auto stream = test::await(client.openStream(request));
  QByteArray streamed;
  // The stream and the buffer are passed as parameters, which live in the coroutine frame.
  // Captures would live in the lambda object, a temporary that a coroutine does not keep alive.
  const auto streamFailure = failureOf([](ApiStream& s, QByteArray& into) -> QCoro::Task<> {
    while (auto chunk = co_await s.next()) into.append(*chunk);
  }(*stream, streamed));
  // The cut is found by the length check or reported by Qt as a broken read,
  // depending on which comes first; never as the end of the stream.
  EXPECT_THAT(streamFailure.kind(), ::testing::AnyOf(FailureKind::connectionError, FailureKind::unknown));
  // The bytes that arrived before the cut are all handed over first, so someone reading a stream
  // must not treat them as complete until the end is reported.
  EXPECT_EQ(streamed.size(), 50'000);

  // The same body without the cut reads in full, so the failures above come from the cut and not
  // from the size.
  EXPECT_EQ(test::await(client.getBytes(QStringLiteral("/whole"))).size(), 100'000);
}

// The cap has to hold whether or not the service says how large the answer is; both ways end in
// the same message.
TEST_F(ApiClientTest, AnAnswerLargerThanItsCapIsStoppedWhileItArrives) {
  // One byte beyond the cap is enough filler: the opening text comes on top, so the body is over
  // the limit in both cases.
  const auto past = static_cast<std::size_t>(maxJsonBodyBytes) + 1;
  // Announced in "Content-Length": stopped when the headers arrive.
  auto announced = FixtureReply::json(200, R"({"items":")");
  announced.fillerBytes = past;
  service.on("GET", api("/announced"), announced);
  // Chunked, of unknown length: stopped while it arrives.
  auto chunked = FixtureReply::events({R"({"items":")"}, FixtureReply::End::complete);
  chunked.fillerBytes = past;
  service.on("GET", api("/chunked"), chunked);

  for (const char* path : {"/announced", "/chunked"}) {
    const auto failure = failureOf(client.getJson(QString::fromLatin1(path)));
    // Stopping is the client's own decision, so it is not presented as a lost connection or a bad
    // status.
    EXPECT_EQ(failure.kind(), FailureKind::unknown) << path;
    EXPECT_EQ(failure.message(),
              QStringLiteral("Quorvel sent an answer larger than the app reads at once (more than 64 MB)."))
        << path;
    ASSERT_NE(failure.apiException(), nullptr);
    EXPECT_EQ(failure.apiException()->message(), failure.message());
  }
}

// Both redirects end at a storage host whose errors look like the API's. They must reach the
// caller as failures but must neither sign the user out nor count as a refusal by the API.
TEST_F(ApiClientTest, OnlyTheApiOriginSpeaksForTheTokenAndTheGates) {
  test::FixtureService storage;
  // Made after the second service, so its connections close before that service stops.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  int rejected = 0;
  int reported = 0;
  client.onKeyRejected = [&] { ++rejected; };
  client.onGateRefused = [&](const ApiException&) { ++reported; };
  client.setToken(QStringLiteral("secret"));
  service.on("GET", api("/papers/1/file"), FixtureReply::redirect(302, storage.origin() + "/signed/1.pdf"));
  storage.on("GET", "/signed/1.pdf", FixtureReply::json(401, R"({"message":"signature expired"})"));
  service.on("GET", api("/papers/2/file"), FixtureReply::redirect(302, storage.origin() + "/signed/2.pdf"));
  // The body has the API's own error shape, so the shape cannot be what decides whether it is
  // reported.
  storage.on("GET", "/signed/2.pdf", FixtureReply::json(403, R"({"error":{"code":"gate"}})"));

  const auto failure = failureOf(client.getBytes(QStringLiteral("/papers/1/file")));
  EXPECT_EQ(failure.statusCode(), 401);
  EXPECT_EQ(failureOf(client.getBytes(QStringLiteral("/papers/2/file"))).statusCode(), 403);
  EXPECT_EQ(rejected, 0);
  EXPECT_EQ(reported, 0);

  // The API's own 401 still counts.
  service.on("GET", api("/users/me"), FixtureReply::json(401, "{}"));
  (void)failureOf(client.getJson(QStringLiteral("/users/me")));
  // Both counts go from 0 to 1 here, which also shows that the callbacks were connected during the
  // checks above.
  EXPECT_EQ(rejected, 1);
  EXPECT_EQ(reported, 1);
}

// API -> another host -> back to an API path: the token stayed behind on the
// second hop, so the API's 401 to the third is no verdict on the token, for a
// plain request and for a stream alike. The same 401 to a request that
// carried the token still signs out.
TEST_F(ApiClientTest, ARedirectChainBackToTheApiDoesNotRejectTheToken) {
  test::FixtureService elsewhere;
  // Made after the second service, so its connections close before that service stops.
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  int rejected = 0;
  client.onKeyRejected = [&] { ++rejected; };
  client.setToken(QStringLiteral("secret"));
  for (const char* path : {"/me", "/me/events"}) {
    // For "/me" the chain is /me on the API, then /bounce/me on the other host, then /landed/me
    // back on the API, which answers 401. The stream path takes the same route.
    service.on("GET", api(path), FixtureReply::redirect(302, elsewhere.origin() + "/bounce" + path));
    elsewhere.on("GET", std::string("/bounce") + path,
                 FixtureReply::redirect(302, service.origin() + api("/landed") + path));
    service.on("GET", api("/landed") + path, FixtureReply::json(401, R"({"message":"no token"})"));
  }

  EXPECT_EQ(failureOf(client.getJson(QStringLiteral("/me"))).statusCode(), 401);
  // The last request is the third hop. It went to the API's own origin and still carried no token.
  EXPECT_FALSE(service.lastRequest().hasHeader("authorization"));
  ApiRequest stream;
  stream.path = QStringLiteral("/me/events");
  EXPECT_EQ(failureOf(client.openStream(stream)).statusCode(), 401);
  EXPECT_EQ(service.lastRequest().path, api("/landed/me/events"));
  EXPECT_EQ(rejected, 0);
  // The token is still set after two such 401 answers, so the request below can carry it.
  EXPECT_TRUE(client.hasToken());

  (void)failureOf(client.getJson(QStringLiteral("/landed/me")));
  // Asking for the landing path directly sends the token, and only now does the very same reply
  // count as a rejection.
  EXPECT_EQ(service.lastRequest().header("authorization"), "Bearer secret");
  EXPECT_EQ(rejected, 1);
}

// The probe asks whether this host is healthy. Both redirect targets would answer 200, so
// following either one would wrongly give true.
TEST_F(ApiClientTest, ReachableDoesNotFollowARedirect) {
  test::FixtureService elsewhere;
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"), clock);
  elsewhere.on("GET", "/health", FixtureReply::json(200, ""));
  service.on("GET", "/health", FixtureReply::redirect(302, elsewhere.origin() + "/health"));
  service.on("GET", "/other", FixtureReply::json(200, ""));
  EXPECT_FALSE(test::await(client.reachable()));
  // Checked before the second redirect is set up: the other host never heard from the client.
  EXPECT_EQ(elsewhere.requestCount(), 0u);
  service.on("GET", "/health", FixtureReply::redirect(307, "/other"));
  EXPECT_FALSE(test::await(client.reachable()));
  EXPECT_TRUE(service.requestsTo("/other").empty());
}

struct ProbeCase {
  const char* name;
  int status;
  bool expected;
};

class ApiClientReachable : public ServiceTest, public ::testing::WithParamInterface<ProbeCase> {};

// The probe goes around the client's usual handling: it ignores the gate, leaves the token out,
// uses the host root instead of the API prefix, and does not report a 503. A 204 is a success in
// HTTP but still counts as not reachable.
TEST_P(ApiClientReachable, IsTrueOnlyForExactly200AtTheHostRoot) {
  service.on("GET", "/health", FixtureReply::json(GetParam().status, ""));
  client.setToken(QStringLiteral("secret"));
  int reported = 0;
  client.onGateRefused = [&](const ApiException&) { ++reported; };
  // Refuses everything, so a probe that asked the gate would give false even in the 200 row.
  client.gate = [](const QString&, const QString&, const Json&) -> std::optional<ApiException> {
    return ApiException(QStringLiteral("refused"));
  };
  EXPECT_EQ(test::await(client.reachable()), GetParam().expected);
  const auto request = service.lastRequest();
  EXPECT_EQ(request.target, "/health");
  EXPECT_FALSE(request.hasHeader("authorization"));
  EXPECT_EQ(reported, 0);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ApiClientReachable,
                         ::testing::Values(ProbeCase{"Ok", 200, true}, ProbeCase{"NoContent", 204, false},
                                           ProbeCase{"Unavailable", 503, false}),
                         test::CaseName());

// A probe that gets no answer has to end as false, not as a failure and not as an endless wait.
TEST_F(ApiClientTest, ReachableIsFalseWhenNothingAnswersInThreeSeconds) {
  auto stalled = FixtureReply::json(200, "");
  stalled.stallBeforeHeaders = true;
  service.on("GET", "/health", stalled);
  auto probe = client.reachable();
  // The clock is moved only after the request has reached the service, so the probe is truly
  // waiting when its time runs.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1; }));
  clock.advance(2999ms);
  // At 2,999 ms the probe must still be open, and the last millisecond brings it to exactly three
  // seconds.
  EXPECT_FALSE(test::finished(probe));
  clock.advance(1ms);
  EXPECT_FALSE(test::await(std::move(probe)));

  // The other way to get no answer: a loopback port where no listener is expected. The connection
  // error becomes false as well, without any move of the clock.
  ApiClient closed(QStringLiteral("http://127.0.0.1:1/api/v1"), clock);
  EXPECT_FALSE(test::await(closed.reachable()));
}

// ---- a client deleted while its requests are under way ------------------------

template <class T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
  (void)co_await std::move(task);
}

// A client on the same service that each test deletes mid-flight. Every wait
// is bounded, so a request that never ends fails the test instead of hanging.
class ApiClientDeleted : public ServiceTest {
 protected:
  // Runs even when an assertion has ended the test early, so replies that are still stalled are
  // let go before the service is taken down.
  void TearDown() override { service.release(); }

  // Deletes the client and expects the task to end, on a later turn of the
  // event loop, as a cancelled request.
  template <class T>
  void expectCancelledOnDelete(QCoro::Task<T>& task) {
    // The task must still be pending, or the checks below would say nothing about the deletion. A
    // failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_FALSE(test::finished(task)) << "the request ended before the client went";
    doomed.reset();
    // Looked at before the event loop turns again. A coroutine resumed inside the destructor could
    // use a client that is already partly destroyed.
    EXPECT_FALSE(task.isReady()) << "resumed inside the client's destructor";
    ASSERT_TRUE(test::waitUntil([&] { return task.isReady(); })) << "the request never ended";
    const RequestFailure failure = failureOf(std::move(task));
    EXPECT_EQ(failure.kind(), FailureKind::cancel);
    ASSERT_NE(failure.apiException(), nullptr);
    EXPECT_EQ(failure.apiException()->message(), QStringLiteral("The request was cancelled."));
  }

  // Lets the answer's headers and first bytes reach the client.
  static void settle() {
    // The condition is never true, so this runs until its limit. It serves only to give the
    // answer's first part time to arrive, and its result is of no interest.
    test::waitUntil([] { return false; }, 150);
  }

  // Returns a stream that is known to be working: one event has been read, and the service then
  // holds the connection open without sending more. The caller owns the stream and may keep it
  // longer than the client.
  [[nodiscard]] std::unique_ptr<ApiStream> openEvents(ApiClient& on) {
    service.on("GET", api("/events"),
               FixtureReply::events({"event: hello\ndata: {}\n\n"}, FixtureReply::End::hold));
    ApiRequest request;
    request.path = QStringLiteral("/events");
    request.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));
    auto stream = test::await(on.openStream(std::move(request)));
    const auto first = test::await(stream->next());
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(first && first->contains("hello"));
    return stream;
  }

  // Declared in the derived fixture, so the service and the clock exist before it and outlive it.
  // Tests that delete it early leave the pointer empty, which the fixture's own clean-up allows.
  std::unique_ptr<ApiClient> doomed =
      std::make_unique<ApiClient>(QString::fromStdString(service.origin() + "/api/v1"), clock);
};

// One way of being busy when the client goes: what the service does, which call is made, and how
// to tell that the right moment has come.
struct DeletedCase {
  const char* name;
  std::function<void(FixtureService&)> script;
  std::function<QCoro::Task<>(ApiClient&)> start;
  std::string path;      // the service path the request goes to
  std::size_t requests;  // requests to it before the client goes
  // Needed when the request has to be in the middle of its body. The other rows are ready as soon
  // as the service has counted their requests.
  bool settles = false;  // whether the answer starts arriving first
};

void PrintTo(const DeletedCase& deleted, std::ostream* os) { *os << deleted.name; }

class ApiClientDeletedMidFlight : public ApiClientDeleted,
                                  public ::testing::WithParamInterface<DeletedCase> {};

TEST_P(ApiClientDeletedMidFlight, EndsTheRequestAsCancelled) {
  GetParam().script(service);
  auto task = GetParam().start(*doomed);
  // Counts requests to this path only. The paged list needs two, so its deletion falls in the wait
  // for the second page.
  ASSERT_TRUE(
      test::waitUntil([&] { return service.requestsTo(GetParam().path).size() == GetParam().requests; }));
  if (GetParam().settles) settle();
  expectCancelledOnDelete(task);
}

FixtureReply stalledBeforeHeaders(FixtureReply reply) {
  reply.stallBeforeHeaders = true;
  return reply;
}

// The cursor is inserted as raw JSON, so a text needs its own quotes: id a with "c1" gives
// {"projects": [{"id": "a"}], "next_cursor": "c1"}, while null marks the last page.
std::string projectPage(const std::string& id, const std::string& next) {
  return R"({"projects": [{"id": ")" + id + R"("}], "next_cursor": )" + next + "}";
}

const DeletedCase deletedCases[] = {
    {"GetStalledBeforeHeaders",
     [](FixtureService& service) {
       service.on("GET", "/api/v1/slow", stalledBeforeHeaders(FixtureReply::json(200, "{}")));
     },
     [](ApiClient& client) { return discardResult(client.getJson(QStringLiteral("/slow"))); }, "/api/v1/slow",
     1},
    {"GetStalledMidBody",
     [](FixtureService& service) {
       FixtureReply reply = FixtureReply::json(200, R"({"text": ")" + std::string(4000, 'x') + R"("})");
       // The headers and 100 bytes of a body of more than 4,000 get through, so the client is
       // deleted while it is collecting the body.
       reply.stallAfterBytes = 100;
       service.on("GET", "/api/v1/slow", reply);
     },
     [](ApiClient& client) { return discardResult(client.getJson(QStringLiteral("/slow"))); }, "/api/v1/slow",
     1, true},
    {"PostStalledBeforeHeaders",
     [](FixtureService& service) {
       service.on("POST", "/api/v1/slow", stalledBeforeHeaders(FixtureReply::json(200, "{}")));
     },
     [](ApiClient& client) {
       return discardResult(client.postJson(QStringLiteral("/slow"), Json::parse(R"({"a": 1})")));
     },
     "/api/v1/slow", 1},
    {"StreamOpeningBeforeHeaders",
     [](FixtureService& service) {
       // The request is deleted before the stream exists, so the task that opens it has to end;
       // the caller never gets a stream object.
       service.on("GET", "/api/v1/events",
                  stalledBeforeHeaders(FixtureReply::events({"data: {}\n\n"}, FixtureReply::End::hold)));
     },
     [](ApiClient& client) {
       ApiRequest request;
       request.path = QStringLiteral("/events");
       return discardResult(client.openStream(std::move(request)));
     },
     "/api/v1/events", 1},
    {"ProjectListStalledOnItsSecondPage",
     [](FixtureService& service) {
       // The first page answers with a cursor and the second one stalls. listProjects() keeps a
       // ProjectsApi built on the client in its own coroutine frame, so the cancellation has to
       // travel up through nested tasks, and the page already read is not returned as a result.
       service.onSequence("GET", "/api/v1/projects/page",
                          {FixtureReply::json(200, projectPage("a", R"("c1")")),
                           stalledBeforeHeaders(FixtureReply::json(200, projectPage("b", "null")))});
     },
     [](ApiClient& client) { return discardResult(client.listProjects()); }, "/api/v1/projects/page", 2},
};

INSTANTIATE_TEST_SUITE_P(ApiClientDeleted, ApiClientDeletedMidFlight, ::testing::ValuesIn(deletedCases),
                         test::CaseName());

TEST_F(ApiClientDeleted, EndsAnOpenStreamThatIsWaitingForData) {
  auto stream = openEvents(*doomed);
  // Left pending on purpose: the service sends nothing after the first event, so only the deletion
  // can end this read.
  auto rest = stream->next();
  expectCancelledOnDelete(rest);
  stream.reset();  // outlives its client without harm
  // Handles events still queued now that both the client and the stream are gone, so a late
  // callback into either would show up here.
  QCoreApplication::processEvents();
}

// Here no read is pending when the client goes. The stream has to remember the loss and end a
// later read as cancelled, not as a normal end of the data.
TEST_F(ApiClientDeleted, FailsTheNextReadOfAStreamWhoseClientIsGone) {
  auto stream = openEvents(*doomed);
  doomed.reset();
  QCoreApplication::processEvents();
  auto later = stream->next();
  ASSERT_TRUE(test::waitUntil([&] { return later.isReady(); })) << "the read never ended";
  EXPECT_EQ(failureOf(std::move(later)).kind(), FailureKind::cancel);
}

// Two clients have the same request open at the same service. Deleting one must not disturb the
// other's.
TEST_F(ApiClientDeleted, LeavesTheOtherClientsRequestsAlone) {
  service.on("GET", api("/slow"), stalledBeforeHeaders(FixtureReply::json(200, R"({"ok": true})")));
  auto mine = doomed->getJson(QStringLiteral("/slow"));
  auto theirs = client.getJson(QStringLiteral("/slow"));
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/slow")).size() == 2; }));
  expectCancelledOnDelete(mine);
  // Released only after the deletion has been checked, so the surviving request was still waiting
  // while the other client went away.
  service.release();
  EXPECT_EQ(test::await(std::move(theirs)), Json::parse(R"({"ok": true})"));
}

}  // namespace
}  // namespace quorvel
