#pragma once

// The demo's accounts, so that switching account can be tried by hand: the
// approval page names the account the next connect signs in and offers the
// others, the hand-off's exchange gives that account's token, and the user
// route answers the account whose token a request carries.
//
// Script form, top level: "account_store": {"approval_page": path,
// "exchange": the hand-off exchange path, "user": the user route's path,
// "accounts": [{"key", "token", "user": fields laid over the scripted user
// route's body}, ...]}. The first account is the one signed in until the page
// is asked for another with "?as=KEY"; a token no account holds reads the
// scripted user.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureAccounts {
 public:
  struct Account {
    std::string key;
    std::string token;
    nlohmann::json user;
  };

  // `exchange` and `user` are the scripted answers of those routes.
  FixtureAccounts(const nlohmann::json& accounts, FixtureReply exchange, FixtureReply user)
      : _exchange(std::move(exchange)), _user(std::move(user)) {
    const nlohmann::json base = nlohmann::json::parse(_user.body);
    for (const auto& account : accounts) {
      nlohmann::json profile = base;
      profile.merge_patch(account.value("user", nlohmann::json::object()));
      _accounts.push_back(
          {account.at("key").get<std::string>(), account.at("token").get<std::string>(), std::move(profile)});
    }
    if (_accounts.empty()) throw std::invalid_argument("an account store holds no account");
  }

  // The page the browser opens; "?as=KEY" makes that account the next one.
  FixtureReply approvalPage(const RecordedRequest& request) {
    std::lock_guard lock(_mutex);
    if (const auto as = request.params.find("as"); as != request.params.end()) {
      for (std::size_t i = 0; i < _accounts.size(); ++i) {
        if (_accounts[i].key == as->second) _chosen = i;
      }
    }
    std::string html =
        "<!doctype html><title>Quorvel demo</title><p>This is the local demo service: the connection is "
        "approved already. Go back to Quorvel.</p><p>The next connect signs in <b>" +
        escaped(label(_accounts[_chosen])) + "</b>.</p><ul>";
    for (std::size_t i = 0; i < _accounts.size(); ++i) {
      if (i == _chosen) continue;
      html += "<li><a href=\"?as=" + escaped(_accounts[i].key) + "\">Sign in " +
              escaped(label(_accounts[i])) + " at the next connect instead</a></li>";
    }
    html += "</ul>";
    FixtureReply reply;
    reply.status = 200;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = std::move(html);
    return reply;
  }

  FixtureReply exchange(const RecordedRequest&) {
    std::lock_guard lock(_mutex);
    FixtureReply reply = _exchange;
    nlohmann::json body = nlohmann::json::parse(reply.body);
    if (body.contains("token")) body["token"] = _accounts[_chosen].token;
    reply.body = body.dump();
    return reply;
  }

  FixtureReply user(const RecordedRequest& request) {
    const auto header = request.headers.find("authorization");
    const std::string bearer = "Bearer ";
    FixtureReply reply = _user;
    if (header == request.headers.end() || !header->second.starts_with(bearer)) return reply;
    const std::string token = header->second.substr(bearer.size());
    for (const Account& account : _accounts) {
      if (account.token == token) reply.body = account.user.dump();
    }
    return reply;
  }

 private:
  static std::string label(const Account& account) {
    const std::string name = account.user.value("name", account.key);
    const std::string email = account.user.value("email", std::string());
    return email.empty() ? name : name + " (" + email + ")";
  }
  static std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += c;
      }
    }
    return out;
  }

  FixtureReply _exchange;
  FixtureReply _user;
  std::vector<Account> _accounts;
  std::mutex _mutex;
  std::size_t _chosen = 0;
};

}  // namespace quorvel::test
