// The fixture service as a program, for running the client against a local
// service by hand:
//
//   quorvel_fixture_server [--port N] [--script FILE] [--today YYYY-MM-DD] [--log]
//
// It listens on 127.0.0.1 (port 8787 by default, the development build's
// service address; 0 picks a free port), answers GET /health with 200 and every
// route of the script (see fixture_script.h; demo.json is the one `make run`
// uses), and runs until it is interrupted. With --log it prints one line per
// request it is sent, marking those no route answers (they get 404). With
// --today the script's dates are moved from the day it was written on to
// that day (fixture_script_days.h), so the demo does not age, and so are the
// script's own dates that the state folder (QUORVEL_DEMO_STATE_DIR) kept;
// without it they are served as written, as the tests read them.

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_script.h"
#include "fixture_script_days.h"
#include "fixture_service.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  int port = 8787;
  std::string script;
  std::string today;
  bool log = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (argument == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else if (argument == "--today" && i + 1 < argc) {
      today = argv[++i];
    } else if (argument == "--log") {
      log = true;
    } else {
      std::cerr << "usage: quorvel_fixture_server [--port N] [--script FILE] [--today YYYY-MM-DD] [--log]\n";
      return 2;
    }
  }

  try {
    // The port is held from the start, and the first requests wait until the
    // whole script is loaded: a client started as soon as the port is taken
    // (scripts/launch) would otherwise meet a second of "not scripted".
    quorvel::test::FixtureService service(port, quorvel::test::FixtureService::Accepting::whenTold);
    service.on("GET", "/health", quorvel::test::FixtureReply::json(200, R"({"status":"ok"})"));
    if (!script.empty()) {
      nlohmann::json read = quorvel::test::readScript(script);
      if (!today.empty()) {
        // With the script's own dates that the state folder keeps.
        const int days = quorvel::test::moveDemoToToday(read, today, quorvel::test::keptStateDir());
        std::cout << "the script's dates, written on " << read["as_of"].get<std::string>() << ", moved by "
                  << days << (days == 1 || days == -1 ? " day" : " days") << " to " << today << std::endl;
      } else if (read.contains("as_of") && read["as_of"].is_string()) {
        // Served as written: what the state folder kept of the script's
        // dates is brought back to them too, so the next moved start
        // knows from which day to move it.
        quorvel::test::moveDemoToToday(read, read["as_of"].get<std::string>(), quorvel::test::keptStateDir());
      }
      if (port != 8787) quorvel::test::moveScriptAddresses(read, "http://127.0.0.1:8787", service.origin());
      quorvel::test::loadScript(service, read);
    }
    service.acceptRequests();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "listening on " << service.origin() << std::endl;
    std::size_t logged = 0;
    while (interrupted == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!log || service.requestCount() == logged) continue;
      const auto requests = service.requests();
      // Each request once its answer is made, labelled by what it was: a
      // store may answer a route the script never named (a project made here).
      for (; logged < requests.size() && requests[logged].status != 0; ++logged) {
        const auto& request = requests[logged];
        std::cout << request.method << ' ' << request.target
                  << (request.unscripted      ? "  (not scripted: 404)"
                      : request.status >= 500 ? "  (" + std::to_string(request.status) + ")"
                                              : std::string())
                  << std::endl;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "quorvel_fixture_server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
