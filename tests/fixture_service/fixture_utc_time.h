#pragma once

// Times as the service writes them: "2026-12-16T09:00:00Z", to the second,
// in UTC. Every store stamps its records through these, so a stamp reads the
// same whichever route wrote it; the service answers on many threads, so the
// calendar is worked out with gmtime_r, never std::gmtime's shared result.

#include <chrono>
#include <ctime>
#include <string>

namespace quorvel::test {

// `seconds` since 1970 as the service writes a time.
inline std::string utcTimestamp(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// `at`, to the second it falls in, as the service writes a time.
inline std::string utcTimestamp(std::chrono::system_clock::time_point at) {
  return utcTimestamp(std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at)));
}

// Now as the service writes a time.
inline std::string utcNow() { return utcTimestamp(std::chrono::system_clock::now()); }

}  // namespace quorvel::test
