#pragma once

// A project's credit balance that follows what is spent: its first state is
// the scripted answer of GET ".../projects/P/credits" ({"balance":
// {"available", ...}, ...}), and each charge lowers "available" (never below
// zero), so the credit meter moves after an answer is paid for.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureCredits {
 public:
  explicit FixtureCredits(nlohmann::json answer) : _answer(std::move(answer)) {}

  void charge(std::int64_t credits) {
    if (credits <= 0) return;
    std::lock_guard lock(_mutex);
    auto& balance = _answer["balance"];
    const std::int64_t available = balance.value("available", std::int64_t{0});
    balance["available"] = std::max<std::int64_t>(0, available - credits);
  }

  [[nodiscard]] std::int64_t available() const {
    std::lock_guard lock(_mutex);
    return _answer.value("balance", nlohmann::json::object()).value("available", std::int64_t{0});
  }

  [[nodiscard]] FixtureReply answer() const {
    std::lock_guard lock(_mutex);
    return FixtureReply::json(200, _answer.dump());
  }

 private:
  mutable std::mutex _mutex;
  nlohmann::json _answer;
};

}  // namespace quorvel::test
