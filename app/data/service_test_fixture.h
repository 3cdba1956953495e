#pragma once

// A test fixture for the service client: the scripted service on loopback, a
// fake clock and an ApiClient on "<service>/api/v1" that uses both.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "data/api_client.h"
#include "data/request_failure.h"
#include "fake_clock.h"
#include "fixture_service.h"
#include "models/source_location.h"
#include "test_support.h"

namespace quorvel::test {

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : client(QString::fromStdString(service.origin() + "/api/v1"), clock) {}

  // The full service path of an API path.
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  FakeClock clock;
  FixtureService service;
  ApiClient client;
};

// Runs the task and gives the RequestFailure it ends with; a task that
// succeeds or fails otherwise fails the test.
template <class T>
RequestFailure failureOf(QCoro::Task<T>&& task, SourceLocation where = SourceLocation::current()) {
  try {
    if constexpr (std::is_void_v<T>) {
      await(std::move(task));
    } else {
      (void)await(std::move(task));
    }
  } catch (const RequestFailure& failure) {
    return failure;
  }
  ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
      << "the request did not fail with a RequestFailure";
  return RequestFailure(FailureKind::unknown, {}, std::nullopt, {}, nullptr);
}

// Whether the task has finished, after the events now pending ran.
template <class T>
bool finished(const QCoro::Task<T>& task) {
  QCoreApplication::processEvents();
  return task.isReady();
}

}  // namespace quorvel::test
