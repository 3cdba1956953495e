#pragma once

// The account's gates and notices in the demo world, kept as they are
// answered: the terms (POST "/me/terms" accepts them, and GET "/me/terms"
// then asks for nothing), the e-mail confirmation (POST "/me/reverification"
// sends a new link while one is needed and is refused with
// "verification_not_required" once the address is confirmed), the
// announcements (GET "/me/announcements" without the dismissed ones, each
// "seen" once marked so; an unknown one is 404) and the push registrations
// (POST "/me/push-devices" registers a device, DELETE ".../{id}" forgets a
// registered one, 404 for any other).
//
// Script form: the scripted GET "/me/terms", "/me/reverification" and
// "/me/announcements" answers are the first states.

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureAccountGates {
 public:
  FixtureAccountGates(nlohmann::json terms, nlohmann::json reverification, nlohmann::json announcements)
      : _terms(std::move(terms)),
        _reverification(std::move(reverification)),
        _announcements(std::move(announcements)) {}

  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> routes(const std::string& base) {
    return {{"GET", base + "/me/terms"},
            {"POST", base + "/me/terms"},
            {"POST", base + "/me/reverification"},
            {"GET", base + "/me/announcements"},
            {"POST", base + "/me/announcements/*"},
            {"POST", base + "/me/push-devices"},
            {"DELETE", base + "/me/push-devices/*"}};
  }

  FixtureReply answer(const std::string& base, const RecordedRequest& request) {
    std::lock_guard lock(_mutex);
    const std::string path = request.path.substr(base.size());
    const nlohmann::json body =
        nlohmann::json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    if (path == "/me/terms") {
      if (request.method == "POST") _terms["acceptance_required"] = false;
      return FixtureReply::json(200, _terms.dump());
    }
    if (path == "/me/reverification") {
      if (!_reverification.value("verification_required", false))
        return refused(409, "verification_not_required", "This address is confirmed already.");
      return FixtureReply::json(202, nlohmann::json{{"sent_to", _reverification.value("email", "")}}.dump());
    }
    if (path == "/me/announcements") {
      nlohmann::json shown = nlohmann::json::array();
      for (auto item : _announcements.value("items", nlohmann::json::array())) {
        const std::string id = idOf(item);
        if (_dismissed.count(id)) continue;
        if (_seen.count(id)) item["seen"] = true;
        shown.push_back(std::move(item));
      }
      return FixtureReply::json(200, nlohmann::json{{"items", shown}}.dump());
    }
    const std::string announcements = "/me/announcements/";
    if (path.starts_with(announcements)) {
      const std::string rest = path.substr(announcements.size());
      const std::size_t slash = rest.find('/');
      const std::string id = rest.substr(0, slash);
      const std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
      bool known = false;
      for (const auto& item : _announcements.value("items", nlohmann::json::array()))
        known = known || (idOf(item) == id && !_dismissed.count(id));
      if (!known) return refused(404, "not_found", "There is no such announcement.");
      if (action == "seen")
        _seen.insert(id);
      else if (action == "dismiss")
        _dismissed.insert(id);
      else
        return refused(404, "not_found", "Not found.");
      return FixtureReply::json(204, "");
    }
    if (path == "/me/push-devices" && request.method == "POST") {
      if (!body.is_object() || body.value("token", std::string()).empty())
        return refused(422, "validation_error", "A device token is needed.");
      const std::string id = "device-" + std::to_string(_nextDevice++);
      _devices.insert(id);
      return FixtureReply::json(201, nlohmann::json{{"id", id}}.dump());
    }
    const std::string devices = "/me/push-devices/";
    if (path.starts_with(devices) && request.method == "DELETE") {
      if (_devices.erase(path.substr(devices.size())) == 0)
        return refused(404, "not_found", "This device is not registered.");
      return FixtureReply::json(204, "");
    }
    return refused(404, "not_found", "Not found.");
  }

 private:
  static FixtureReply refused(int status, const std::string& code, const std::string& message) {
    return FixtureReply::json(status,
                              nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump());
  }
  static std::string idOf(const nlohmann::json& item) {
    const auto id = item.find("id");
    if (id == item.end()) return {};
    return id->is_string() ? id->get<std::string>() : id->dump();
  }

  std::mutex _mutex;
  nlohmann::json _terms;
  nlohmann::json _reverification;
  nlohmann::json _announcements;
  std::set<std::string> _seen;
  std::set<std::string> _dismissed;
  std::set<std::string> _devices;
  int _nextDevice = 1;
};

}  // namespace quorvel::test
