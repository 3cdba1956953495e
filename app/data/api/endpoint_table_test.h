#pragma once

// The table every endpoint test file fills: one row per operation with the
// request it must send and what it must make of a realistic answer. The one
// parameterised test over it lives in endpoints_test.cpp; each file adds its
// rows with INSTANTIATE_TEST_SUITE_P(<Area>, EndpointTable, ...).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"

namespace quorvel::test {

inline std::string str(const QString& text) { return text.toStdString(); }

// Answers without a body: "204 No Content", and a 200 with an empty body.
inline FixtureReply noJson() { return FixtureReply::json(204, ""); }
inline FixtureReply noValue() { return FixtureReply::json(200, ""); }

// Objects as their JSON text, "|" between them. Appended piece by piece:
// GCC 12 at -O3 warns, wrongly, on a string literal added to a std::string.
inline std::string joined(const QList<Json>& objects) {
  std::string out;
  for (const Json& object : objects) {
    if (!out.empty()) out += '|';
    out += object.dump();
  }
  return out;
}

struct EndpointCase {
  std::string name;
  std::string method;
  std::string path;  // the API path the service is scripted on (decoded)
  FixtureReply reply;
  std::function<QCoro::Task<std::string>(QuorvelApi&)> call;
  std::string target;  // the API target as sent: encoded path and query
  std::string body;    // the JSON body as sent; empty for none
  std::string read;    // what the operation made of the answer
  // The "Idempotency-Key" the request must carry; empty when it must carry none.
  std::string idempotencyKey = {};
};

class EndpointTable : public ServiceTest, public ::testing::WithParamInterface<EndpointCase> {};

inline FixtureReply ok(std::string body) { return FixtureReply::json(200, std::move(body)); }
inline FixtureReply empty() { return FixtureReply::text(204, ""); }

}  // namespace quorvel::test
