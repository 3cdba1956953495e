#include "fixture_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace quorvel::test {
namespace {

// A body large and repetitive enough that any compressor would shrink it.
std::string largeJson() {
  std::string body = "[";
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) body += ',';
    body += R"({"id":"paper-)" + std::to_string(i) + R"(","title":"A study of repeated titles"})";
  }
  return body + "]";
}

struct Accepting {
  const char* acceptEncoding;
  const char* contentType;
};

class FixtureServiceEncodingTest : public ::testing::TestWithParam<Accepting> {};

// Answers go out as scripted whatever the client accepts: compressing them on
// loopback costs far more than sending them, and the client's own decoding is
// what tests and benchmarks measure.
TEST_P(FixtureServiceEncodingTest, SendsScriptedBodiesUncompressed) {
  FixtureService service;
  const std::string body = largeJson();
  service.on("GET", "/page", FixtureReply::text(200, body, GetParam().contentType));

  httplib::Client client("127.0.0.1", service.port());
  client.set_decompress(false);
  const auto result = client.Get("/page", {{"Accept-Encoding", GetParam().acceptEncoding}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_FALSE(result->has_header("Content-Encoding")) << result->get_header_value("Content-Encoding");
  EXPECT_EQ(result->get_header_value("Content-Type"), GetParam().contentType);
  EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(body.size()));
  // Compared whole, but reported by size: a mismatch would print megabytes.
  EXPECT_TRUE(result->body == body) << "got " << result->body.size() << " bytes of " << body.size();
}

INSTANTIATE_TEST_SUITE_P(Encodings, FixtureServiceEncodingTest,
                         ::testing::Values(Accepting{"br", "application/json"},
                                           Accepting{"gzip", "application/json"},
                                           Accepting{"gzip, deflate, br", "application/json"},
                                           Accepting{"gzip, deflate, br", "text/plain"},
                                           Accepting{"", "application/json"}));

TEST(FixtureServiceTest, AMergingRecordTakesTheEditAndMovesItsVersionOn) {
  FixtureService service;
  FixtureReply record = FixtureReply::json(200, R"({"id":2,"doi":"10.1/a","title":"T","sync_version":3})");
  record.mergeRequestBody = true;
  service.on("PATCH", "/record", record);

  httplib::Client client("127.0.0.1", service.port());
  const auto edited = client.Patch("/record", R"({"doi":"10.1/b","base_version":3})", "application/json");
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->body, R"({"id":2,"doi":"10.1/b","title":"T","sync_version":4})");
  // A body that is no JSON object leaves the scripted answer as it is.
  const auto odd = client.Patch("/record", "[1]", "application/json");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->body, R"({"id":2,"doi":"10.1/a","title":"T","sync_version":3})");
}

TEST(FixtureServiceTest, EmptyBodyStaysEmpty) {
  FixtureService service;
  service.on("GET", "/nothing", FixtureReply::text(200, ""));

  httplib::Client client("127.0.0.1", service.port());
  client.set_decompress(false);
  const auto result = client.Get("/nothing", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(result->body.empty());
}

TEST(FixtureServiceTest, ARouteThatNamesAQueryAnswersOnlyRequestsHoldingIt) {
  FixtureService service;
  service.on("GET", "/page", FixtureReply::text(200, "plain"));
  service.on("GET", "/page?tab=archived", FixtureReply::text(200, "archived"));
  service.on("GET", "/page?tab=deleted&sort=name", FixtureReply::text(200, "deleted by name"));

  httplib::Client client("127.0.0.1", service.port());
  const struct {
    const char* target;
    const char* body;
  } cases[] = {
      {"/page", "plain"},
      {"/page?tab=active", "plain"},
      {"/page?sort=recent&tab=archived", "archived"},
      {"/page?tab=deleted", "plain"},
      {"/page?tab=deleted&sort=name", "deleted by name"},
      {"/page?tab=archivedx", "plain"},
  };
  for (const auto& each : cases) {
    const auto result = client.Get(each.target);
    ASSERT_TRUE(result) << each.target;
    EXPECT_EQ(result->body, each.body) << each.target;
  }
}

TEST(FixtureServiceTest, AnExactPathWinsOverThePrefixesThatCoverIt) {
  FixtureService service;
  service.on("POST", "/marks/*", FixtureReply::text(200, "any mark"));
  service.on("POST", "/marks/export/*", FixtureReply::text(200, "an export"));
  service.on("POST", "/marks/export", FixtureReply::text(200, "the export"));

  httplib::Client client("127.0.0.1", service.port());
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/marks/m1/replies", "any mark"},
      {"/marks/export", "the export"},
      {"/marks/export/preview", "an export"},
  };
  for (const auto& each : cases) {
    const auto result = client.Post(each.path, "{}", "application/json");
    ASSERT_TRUE(result) << each.path;
    EXPECT_EQ(result->body, each.body) << each.path;
  }
}

}  // namespace
}  // namespace quorvel::test
