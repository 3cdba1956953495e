#pragma once

// The service's answers under which the first-run welcome guide opens: a
// welcome-credits offer, untouched welcome credits and a priced catalogue.
// For the tests of the pages and the shell that show the guide.

#include <string>

#include "fixture_service.h"

namespace quorvel::test {

inline void serveAnOpenWelcomeGuide(FixtureService& service) {
  const std::string api = "/api/v1";
  service.on("GET", api + "/platform/status",
             FixtureReply::json(200, R"({"welcome_credits_offer": {"credits": 1250, "days": 30}})"));
  service.on("GET", api + "/billing/credits/summary",
             FixtureReply::json(200, R"({"welcome_credits": {"ends_at": "2026-03-05T12:00:00Z",
                                         "credits": 500, "remaining": 500}})"));
  service.on("GET", api + "/billing/credit-catalogue",
             FixtureReply::json(200, R"({"actions": {"paper.extract_text": {"credits": 10},
                 "paper.references": {"credits": 20}, "paper.summarize": {"credits": 60},
                 "paper.index": {"credits": 30}}})"));
}

}  // namespace quorvel::test
