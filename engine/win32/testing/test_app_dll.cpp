// A stand-in for the application code on Windows, loaded by the minimal
// engine's tests from data\app.so: its entry keeps what it was given and says
// so on the channel "quorvel/test" with the number of its arguments.

#include "engine/core/method_channel.h"
#include "engine/win32/minimal_engine.h"

namespace {

quorvel::engine::win32::AppStart lastStart;
int calls = 0;

}  // namespace

extern "C" __declspec(dllexport) int quorvel_app_main(const quorvel::engine::win32::AppStart& start) {
  lastStart = start;
  ++calls;
  if (start.messenger != nullptr) {
    quorvel::engine::MethodChannel(*start.messenger, "quorvel/test")
        .invokeMethod("started", static_cast<std::int64_t>(start.arguments.size()));
  }
  return 0;
}

extern "C" __declspec(dllexport) int quorvel_test_app_calls() { return calls; }
extern "C" __declspec(dllexport) const quorvel::engine::win32::AppStart* quorvel_test_app_last_start() {
  return &lastStart;
}
