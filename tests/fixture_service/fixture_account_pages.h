#pragma once

// What the account pages change, kept while the demo runs: the profile's
// edits and photo (laid over the user route's answer), the notification
// preferences and the appearance.
//
// Script form, top level: "account_pages_store": {"api_base", "notification_preferences": the first
// preferences, "appearance": the first appearance record}.

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureAccountPages {
 public:
  explicit FixtureAccountPages(const nlohmann::json& kept)
      : _notifications(kept.value("notification_preferences", nlohmann::json::object())),
        _appearance(kept.value("appearance", nlohmann::json::object())) {}

  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> routes(const std::string& base) {
    return {{"PATCH", base + "/users/me"},
            {"GET", base + "/users/me/avatar"},
            {"POST", base + "/users/me/avatar"},
            {"DELETE", base + "/users/me/avatar"},
            {"GET", base + "/me/notification-preferences"},
            {"PATCH", base + "/me/notification-preferences"},
            {"GET", base + "/me/preferences"},
            {"PATCH", base + "/me/preferences"}};
  }

  // The user route's answer with the kept edits laid over it.
  [[nodiscard]] FixtureReply user(FixtureReply scripted) const {
    std::lock_guard lock(_mutex);
    if (scripted.status != 200) return scripted;
    nlohmann::json body = nlohmann::json::parse(scripted.body, nullptr, false);
    if (!body.is_object()) return scripted;
    body.merge_patch(_profile);
    if (!_avatar.empty()) body["profile_picture_url"] = "/users/me/avatar";
    scripted.body = body.dump();
    return scripted;
  }

  FixtureReply answer(const std::string& base, const RecordedRequest& request,
                      const FixtureReply& scriptedUser) {
    const std::string& path = request.path;
    const std::string& method = request.method;
    if (path == base + "/users/me") {
      const auto changes = nlohmann::json::parse(request.body, nullptr, false);
      if (!changes.is_object()) return error(400, "The profile change is not a JSON object.");
      {
        std::lock_guard lock(_mutex);
        for (const auto& [key, value] : changes.items()) {
          if (key == "name" || key == "affiliation" || key == "orcid") _profile[key] = value;
        }
      }
      return user(scriptedUser);
    }
    if (path == base + "/users/me/avatar") {
      if (method == "POST") {
        for (const auto& part : request.parts) {
          if (part.name != "file") continue;
          {
            std::lock_guard lock(_mutex);
            _avatar = part.content;
            _avatarType = part.contentType.empty() ? "image/png" : part.contentType;
          }
          return user(scriptedUser);
        }
        return error(422, "Choose an image to upload.");
      }
      std::lock_guard lock(_mutex);
      if (method == "DELETE") {
        _avatar.clear();
        return FixtureReply::json(204, "");
      }
      if (_avatar.empty()) return error(404, "No photo.");
      return FixtureReply::bytes(200, _avatar, _avatarType);
    }
    if (path == base + "/me/notification-preferences") return merged(request, _notifications);
    return merged(request, _appearance);
  }

 private:
  static FixtureReply error(int status, const std::string& message) {
    return FixtureReply::json(status, nlohmann::json{{"error", {{"message", message}}}}.dump());
  }
  FixtureReply merged(const RecordedRequest& request, nlohmann::json& kept) {
    std::lock_guard lock(_mutex);
    if (request.method == "PATCH") {
      const auto changes = nlohmann::json::parse(request.body, nullptr, false);
      if (!changes.is_object()) return error(400, "The change is not a JSON object.");
      kept.merge_patch(changes);
    }
    return FixtureReply::json(200, kept.dump());
  }
  mutable std::mutex _mutex;
  nlohmann::json _profile = nlohmann::json::object();
  std::string _avatar;
  std::string _avatarType;
  nlohmann::json _notifications;
  nlohmann::json _appearance;
};

}  // namespace quorvel::test
