// The fixture service as a program, for running the client against a local
// service by hand:
//
//   quorvel_fixture_server [--port N] [--script FILE]
//
// It listens on 127.0.0.1 (port 8787 by default, the development build's
// service address; 0 picks a free port), answers GET /health with 200 and every
// route of the script, and runs until it is interrupted. A script is a JSON
// file: {"routes": [{"method": "GET", "path": "/api/v1/users/me", "status": 200,
// "content_type": "application/json", "headers": {"etag": "\"1\""},
// "body": {...} or "text"}, ...]}; a route's "events" (a list of texts) makes it
// an event stream that stays open.

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "fixture_service.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

quorvel::test::FixtureReply replyFrom(const nlohmann::json& route) {
  using quorvel::test::FixtureReply;
  FixtureReply reply;
  reply.status = route.value("status", 200);
  reply.contentType = route.value("content_type", std::string("application/json"));
  if (route.contains("body")) {
    const auto& body = route["body"];
    reply.body = body.is_string() ? body.get<std::string>() : body.dump();
  }
  if (route.contains("headers") && route["headers"].is_object()) {
    for (const auto& [name, value] : route["headers"].items()) {
      reply.headers.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
    }
  }
  if (route.contains("events") && route["events"].is_array()) {
    reply.contentType = "text/event-stream";
    for (const auto& event : route["events"]) reply.chunks.push_back(event.get<std::string>());
    reply.end = FixtureReply::End::hold;
  }
  return reply;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 8787;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (argument == "--script" && i + 1 < argc) {
      script = argv[++i];
    } else {
      std::cerr << "usage: quorvel_fixture_server [--port N] [--script FILE]\n";
      return 2;
    }
  }

  try {
    quorvel::test::FixtureService service(port);
    service.on("GET", "/health", quorvel::test::FixtureReply::json(200, R"({"status":"ok"})"));
    if (!script.empty()) {
      std::ifstream file(script);
      const auto routes = nlohmann::json::parse(file).at("routes");
      for (const auto& route : routes) {
        service.on(route.at("method").get<std::string>(), route.at("path").get<std::string>(),
                   replyFrom(route));
      }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cout << "listening on " << service.origin() << std::endl;
    while (interrupted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } catch (const std::exception& error) {
    std::cerr << "quorvel_fixture_server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
