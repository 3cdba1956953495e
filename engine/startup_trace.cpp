#include "engine/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace quorvel::engine {

void markStartup(const char* phase) {
  // Read once: the marks are all made by the thread that starts the program.
  static const bool enabled = std::getenv("QUORVEL_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  // The wall clock, which the benchmark also reads when it starts the program.
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::fprintf(stderr, "quorvel-startup %s %lld\n", phase, static_cast<long long>(now));
  std::fflush(stderr);
}

}  // namespace quorvel::engine
