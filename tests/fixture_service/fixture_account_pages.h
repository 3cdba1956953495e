#pragma once

// What the account pages change, kept while the demo runs: the profile's
// edits and photo (laid over the user route's answer), the notification
// preferences, the appearance, and a credit ledger long enough to page.
//
// Script form, top level: "account_pages_store": {"api_base", "notification_preferences": the first
// preferences, "appearance": the first appearance record, "ledger": {"rows": count, "start": ISO time,
// "balance": balance after the newest row}}.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <ctime>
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
        _appearance(kept.value("appearance", nlohmann::json::object())) {
    const auto ledger = kept.value("ledger", nlohmann::json::object());
    const int count = ledger.value("rows", 0);
    std::int64_t balance = ledger.value("balance", std::int64_t{0});
    static const char* const tasks[][3] = {{"Summary", "file-text", "-4"},
                                           {"Question", "message-square", "-2"},
                                           {"Discover scan", "search", "-6"},
                                           {"Table extraction", "table-2", "-3"},
                                           {"Held credits returned", "rotate-ccw", "20"},
                                           {"Translation", "languages", "-5"}};
    // Newest first, one movement every six hours back from the start.
    const std::int64_t start = ledger.value("start_epoch", std::int64_t{1798106400});
    for (int i = 0; i < count; ++i) {
      const auto& task = tasks[i % 6];
      const std::int64_t amount = std::stoll(task[2]);
      nlohmann::json row{{"when", isoTime(start - std::int64_t{i} * 6 * 3600)},
                         {"task", std::string(task[0]) + " " + std::to_string(count - i)},
                         {"icon", task[1]},
                         {"amount", amount},
                         {"balance_after", balance},
                         {"project_name", "Thesis"}};
      if (i == 1) row["state"] = "held";
      _ledger.push_back(std::move(row));
      balance -= amount;
    }
  }

  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> routes(const std::string& base) {
    return {{"PATCH", base + "/users/me"},
            {"GET", base + "/users/me/avatar"},
            {"POST", base + "/users/me/avatar"},
            {"DELETE", base + "/users/me/avatar"},
            {"GET", base + "/me/notification-preferences"},
            {"PATCH", base + "/me/notification-preferences"},
            {"GET", base + "/me/preferences"},
            {"PATCH", base + "/me/preferences"},
            {"GET", base + "/billing/credits/ledger"}};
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
    if (path == base + "/me/preferences") return merged(request, _appearance);
    return ledgerPage(request);
  }

 private:
  static std::string isoTime(std::int64_t epoch) {
    const std::time_t time = static_cast<std::time_t>(epoch);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
  }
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
  FixtureReply ledgerPage(const RecordedRequest& request) const {
    auto number = [&](const char* key, std::int64_t fallback) -> std::int64_t {
      const auto found = request.params.find(key);
      if (found == request.params.end()) return fallback;
      try {
        return std::stoll(found->second);
      } catch (...) {
        return fallback;
      }
    };
    const std::int64_t limit = std::clamp<std::int64_t>(number("limit", 20), 1, 200);
    const std::int64_t offset = std::max<std::int64_t>(0, number("offset", 0));
    // The cycle is the newest 30 movements.
    const bool cycle = request.params.count("cycle") && request.params.find("cycle")->second == "true";
    const std::int64_t size =
        cycle ? std::min<std::int64_t>(30, std::int64_t(_ledger.size())) : std::int64_t(_ledger.size());
    nlohmann::json entries = nlohmann::json::array();
    for (std::int64_t i = offset; i < std::min(size, offset + limit); ++i)
      entries.push_back(_ledger.at(std::size_t(i)));
    return FixtureReply::json(
        200, nlohmann::json{{"entries", entries}, {"has_more", offset + limit < size}}.dump());
  }

  mutable std::mutex _mutex;
  nlohmann::json _profile = nlohmann::json::object();
  std::string _avatar;
  std::string _avatarType;
  nlohmann::json _notifications;
  nlohmann::json _appearance;
  std::vector<nlohmann::json> _ledger;
};

}  // namespace quorvel::test
