/*
 * Checks the path from a response body to the sentence the user reads: finding the details object,
 * wording the two refusals, choosing a text for each type of error, and building an ApiException
 * from a failed response. Small helpers build the exceptions, and most checks run over tables
 * whose rows carry a name, an input and the expected result. Expected sentences are spelled out
 * here instead of being taken from the code under test, so a change of wording there shows up as a
 * failure.
 */
#include "data/api_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/api_error_mapping.h"
#include "data/request_failure.h"
#include "data/store/cache_protection_exception.h"
#include "test_support.h"

namespace quorvel {
namespace {

const QString unreachable = QStringLiteral("Could not reach Quorvel. Check your connection and try again.");
const QString incomplete = QStringLiteral("Quorvel could not complete the request.");

// The code is passed separately because the ApiException constructor does not read it from the
// body. The fixed message marks the service's wording: a test that expects the application's own
// sentence fails if this one comes through.
ApiException serviceError(const char* body, std::optional<QString> code = std::nullopt) {
  return ApiException(QStringLiteral("The service's own words."), 409,
                      ResponseBody::fromJson(Json::parse(body)), std::move(code));
}

// The failure's own message is left empty and its kind is badResponse, which has no connection
// wording. A specific sentence in the result can therefore come only from the inner exception, not
// from the failure around it.
RequestFailure wrapped(ApiException inner) {
  return RequestFailure(FailureKind::badResponse, {}, std::nullopt, QString(),
                        std::make_shared<const ApiException>(std::move(inner)));
}

struct DetailsCase {
  const char* name;
  ResponseBody body;
  Json expected;
};

class ErrorDetails : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(ErrorDetails, ReadsTheDetailsObject) {
  // Status and message are fillers here, as errorDetails reads nothing but the body.
  const ApiException error(QStringLiteral("x"), 400, GetParam().body);
  EXPECT_EQ(error.errorDetails(), GetParam().expected);
}

// The rows separate two situations that look alike. With "error" as an object only its "details"
// count, so the "reason" beside it in ErrorObjectWithoutDetails is lost and the result is empty.
// With "error" as a text the whole body is the details object. Bytes are not parsed at this stage,
// even when they hold valid JSON.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ErrorDetails,
    ::testing::Values(
        DetailsCase{"NestedDetails", ResponseBody::fromJson(Json::parse(R"({"error":{"details":{"a":1}}})")),
                    Json::parse(R"({"a":1})")},
        DetailsCase{"ErrorObjectWithoutDetails",
                    ResponseBody::fromJson(Json::parse(R"({"error":{"code":"c"},"reason":"r"})")),
                    Json::object()},
        DetailsCase{"ErrorTextMeansTheWholeBody",
                    ResponseBody::fromJson(Json::parse(R"({"error":"no","reason":"r"})")),
                    Json::parse(R"({"error":"no","reason":"r"})")},
        DetailsCase{"DetailsNotAnObject", ResponseBody::fromJson(Json::parse(R"({"error":{"details":[1]}})")),
                    Json::object()},
        DetailsCase{"ListBody", ResponseBody::fromJson(Json::parse("[1]")), Json::object()},
        DetailsCase{"BytesBody", ResponseBody::fromBytes("{\"a\":1}"), Json::object()},
        DetailsCase{"NoBody", ResponseBody(), Json::object()}),
    test::CaseName());

TEST(ApiErrorMessage, WordsTheMemberLimitWhateverTheServiceSaid) {
  const QString expected = QStringLiteral(
      "This Free-owned project has room for the owner and one other person, including pending invitations. "
      "Existing members stay. Remove a member or revoke a pending invitation to free a place.");
  // No code is given in either check, so the match rests on the "reason" alone, once nested in a
  // wrapped exception and once at the top level of a bare one.
  EXPECT_EQ(
      apiErrorMessage(wrapped(serviceError(R"({"error":{"details":{"reason":"project_member_limit"}}})"))),
      expected);
  // "error" is a text, so the details are the whole body.
  EXPECT_EQ(apiErrorMessage(serviceError(R"({"error":"full","reason":"project_member_limit"})")), expected);
}

// The details are JSON text that is pasted into a larger body, while the other two texts are the
// figures expected in the sentence, without their unit.
struct StorageCase {
  const char* name;
  const char* details;
  const char* used;
  const char* cap;
};

class StorageQuota : public ::testing::TestWithParam<StorageCase> {};

TEST_P(StorageQuota, GivesBothFiguresInDecimalGigabytes) {
  // The first literal leaves two objects open, which the closing "}}" ends after the details. The
  // code stands in the body as a real response would have it, but it is the copy passed to
  // serviceError that selects the storage wording.
  const std::string body =
      std::string(R"({"error":{"code":"storage_quota_exceeded","details":)") + GetParam().details + "}}";
  const auto error = serviceError(body.c_str(), QStringLiteral("storage_quota_exceeded"));
  EXPECT_EQ(
      apiErrorMessage(wrapped(error)),
      QStringLiteral("Storage full: %1 GB of %2 GB used by the project owner. Free space in owned projects, "
                     "including Recently deleted, then retry or choose another project. Reading, export, "
                     "deletion and restore still work.")
          .arg(QString::fromLatin1(GetParam().used), QString::fromLatin1(GetParam().cap)));
}

// The rows sit on the edges of the rounding. 1005000000 leaves a remainder of exactly 5000000
// after division by 10000000 and goes up to 1.01, while 1004999999 leaves 4999999 and stays at
// 1.00. The lowest signed value leaves 4775808 and is cut to .85, and the highest unsigned one
// leaves 9551615, which lifts .70 to .71. A missing figure and a number given as text both read
// "?".
INSTANTIATE_TEST_SUITE_P(
    Figures, StorageQuota,
    ::testing::Values(
        StorageCase{"Whole", R"({"used_bytes":5000000000,"cap_bytes":5000000000})", "5.00", "5.00"},
        StorageCase{"CapMissing", R"({"used_bytes":5000000000})", "5.00", "?"},
        StorageCase{"HalfRoundsUp", R"({"used_bytes":1500000000,"cap_bytes":1005000000})", "1.50", "1.01"},
        StorageCase{"JustBelowHalf", R"({"used_bytes":1004999999,"cap_bytes":0})", "1.00", "0.00"},
        StorageCase{"RealNumber", R"({"used_bytes":2.5e9,"cap_bytes":"10"})", "2.50", "?"},
        StorageCase{"EndsOfTheIntegerRange",
                    R"({"used_bytes":-9223372036854775808,"cap_bytes":18446744073709551615})",
                    "-9223372036.85", "18446744073.71"}),
    test::CaseName());

// The error is made by a function, so each exception is created when its test runs and not while
// the table is being built.
struct MessageCase {
  const char* name;
  std::function<std::exception_ptr()> error;
  QString expected;
};

class ApiErrorMessageOf : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ApiErrorMessageOf, GivesTheUsersSentence) {
  EXPECT_EQ(apiErrorMessage(GetParam().error()), GetParam().expected);
}

// With no inner exception, the kind and the failure's own message alone decide the sentence.
RequestFailure bare(FailureKind kind, QString own) {
  return RequestFailure(kind, {}, std::nullopt, std::move(own), nullptr);
}

// The time-out and connection rows carry texts of their own, "late" and "x", to show that these
// are dropped for the unreachable sentence. A send time-out is not among those kinds and keeps its
// text. The thrown 42 does not derive from std::exception, so it reaches the last handler of the
// pointer overload.
INSTANTIATE_TEST_SUITE_P(
    Errors, ApiErrorMessageOf,
    ::testing::Values(
        MessageCase{"ApiExceptionItself",
                    [] { return std::make_exception_ptr(ApiException(QStringLiteral("Plain words."))); },
                    QStringLiteral("Plain words.")},
        MessageCase{"InnerApiException",
                    [] { return std::make_exception_ptr(wrapped(ApiException(QStringLiteral("Inner.")))); },
                    QStringLiteral("Inner.")},
        MessageCase{"CacheProtection",
                    [] {
                      return std::make_exception_ptr(CacheProtectionException(
                          QStringLiteral("The account changed during this operation.")));
                    },
                    QStringLiteral("The account changed during this operation.")},
        MessageCase{
            "UnsupportedSchema", [] { return std::make_exception_ptr(UnsupportedCacheSchemaException()); },
            QStringLiteral("This pre-release offline cache is unsupported. Reinstall Quorvel to start with "
                           "an empty cache.")},
        MessageCase{"OtherError", [] { return std::make_exception_ptr(std::runtime_error("Disk is full.")); },
                    QStringLiteral("Disk is full.")},
        MessageCase{
            "ReceiveTimeoutWithoutInner",
            [] { return std::make_exception_ptr(bare(FailureKind::receiveTimeout, QStringLiteral("late"))); },
            unreachable},
        MessageCase{
            "ConnectionErrorWithoutInner",
            [] { return std::make_exception_ptr(bare(FailureKind::connectionError, QStringLiteral("x"))); },
            unreachable},
        MessageCase{"SendTimeoutGivesItsOwnMessage",
                    [] {
                      return std::make_exception_ptr(
                          bare(FailureKind::sendTimeout, QStringLiteral("Stalled.")));
                    },
                    QStringLiteral("Stalled.")},
        MessageCase{"NoMessageAtAll",
                    [] { return std::make_exception_ptr(bare(FailureKind::badResponse, QString())); },
                    incomplete},
        MessageCase{"NotAnException", [] { return std::make_exception_ptr(42); },
                    QStringLiteral("Something went wrong.")}),
    test::CaseName());

// A row without a status stands for a failure that got no response; its body is then not used.
struct MappingCase {
  const char* name;
  FailureKind kind;
  std::optional<int> status;
  ResponseBody body;
  QString message;
  std::optional<QString> code;
};

class ErrorMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(ErrorMapping, TakesCodeAndMessageFromTheBodyElseTheFallback) {
  const auto& param = GetParam();
  std::optional<ApiResponse> response;
  if (param.status) response = ApiResponse{*param.status, {}, param.body};
  // The same own message goes in for every row, so "Own words." in the result shows that the body
  // gave no usable message, and its absence shows that something took precedence.
  const auto exception = apiExceptionFor(param.kind, response, QStringLiteral("Own words."));
  EXPECT_EQ(exception->message(), param.message);
  EXPECT_EQ(exception->code(), param.code);
  EXPECT_EQ(exception->statusCode(), param.status);
}

ResponseBody json(const char* text) { return ResponseBody::fromJson(Json::parse(text)); }

// "message" wins over "detail" when a body has both, and a text under "error" serves as the
// message itself. In NumericCode the number 7 becomes the text "7", while the missing message is
// still filled by the fallback. HtmlPage is a JSON string and ListBody an array, so neither is
// searched for a message. A connect time-out ignores the own message, but a send time-out uses it.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ErrorMapping,
    ::testing::Values(MappingCase{"ErrorObject", FailureKind::badResponse, 422,
                                  json(R"({"error":{"code":"bad_doi","message":"That DOI is unknown."}})"),
                                  QStringLiteral("That DOI is unknown."), QStringLiteral("bad_doi")},
                      MappingCase{"MessageBeforeDetail", FailureKind::badResponse, 400,
                                  json(R"({"detail":"D","message":"M"})"), QStringLiteral("M"), std::nullopt},
                      MappingCase{"OnlyDetail", FailureKind::badResponse, 400, json(R"({"detail":"D"})"),
                                  QStringLiteral("D"), std::nullopt},
                      MappingCase{"ErrorText", FailureKind::badResponse, 400, json(R"({"error":"E"})"),
                                  QStringLiteral("E"), std::nullopt},
                      MappingCase{"NumericCode", FailureKind::badResponse, 400,
                                  json(R"({"error":{"code":7}})"), QStringLiteral("Own words."),
                                  QStringLiteral("7")},
                      MappingCase{"NoneOfThem", FailureKind::badResponse, 500, json(R"({"ok":false})"),
                                  QStringLiteral("Own words."), std::nullopt},
                      MappingCase{"HtmlPage", FailureKind::badResponse, 502,
                                  json(R"("<html>Bad gateway</html>")"), QStringLiteral("Own words."),
                                  std::nullopt},
                      MappingCase{"ListBody", FailureKind::badResponse, 500, json(R"([{"message":"M"}])"),
                                  QStringLiteral("Own words."), std::nullopt},
                      MappingCase{"ConnectTimeout", FailureKind::connectTimeout, std::nullopt, ResponseBody(),
                                  unreachable, std::nullopt},
                      MappingCase{"SendTimeout", FailureKind::sendTimeout, std::nullopt, ResponseBody(),
                                  QStringLiteral("Own words."), std::nullopt}),
    test::CaseName());

TEST(ErrorMapping, DecodesJsonBytesOnlyUnderAJsonContentType) {
  using Raw = QList<std::pair<QByteArray, QByteArray>>;
  // The charset parameter is there on purpose: the content type must be recognised by what it
  // contains, not by equality.
  const ResponseHeaders jsonHeaders(Raw{{"Content-Type", "application/json; charset=utf-8"}});
  const ResponseHeaders textHeaders(Raw{{"Content-Type", "text/plain"}});
  EXPECT_EQ(decodeErrorBody(ResponseBody::fromBytes(R"({"a":1})"), jsonHeaders).json(),
            Json::parse(R"({"a":1})"));
  // These are the same bytes that decoded under the JSON header, so the content type alone makes
  // the difference.
  EXPECT_TRUE(decodeErrorBody(ResponseBody::fromBytes(R"({"a":1})"), textHeaders).isBytes());
  // Not UTF-8, and not JSON: both stay bytes.
  EXPECT_TRUE(decodeErrorBody(ResponseBody::fromBytes("{\"a\":\"\xff\"}"), jsonHeaders).isBytes());
  EXPECT_TRUE(decodeErrorBody(ResponseBody::fromBytes("{oops"), jsonHeaders).isBytes());
}

}  // namespace
}  // namespace quorvel
