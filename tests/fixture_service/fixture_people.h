#pragma once

// The membership of the demo's projects, following what is sent to it: the
// member lists with each member's permissions from their role and
// overrides, the invitations sent, the invite link and the activity, with
// the rights of the signed-in user's role checked on every write (a viewer's
// change is refused with 403, as the service does). Each write adds an
// activity entry and announces "activity" on the project's event stream.
//
// It answers, under each kept project: GET ".../members" and
// ".../members/{id}", PATCH and DELETE ".../members/{id}", POST
// ".../invitations", GET and PUT ".../invite-link", POST
// ".../invite-link/rotate", GET ".../activity", POST
// ".../transfer-ownership" and POST ".../leave"; and GET "/roles", DELETE
// "/invitations/{id}" and POST "/invitations/{id}/resend".

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixturePeople {
 public:
  // `kept`: {"roles": the role matrix, "permissions": [{"key", "label",
  // "group", "roles": [roles that hold it], "grantable"}], "projects":
  // {project id: {"your_role", "you", "events": stream path, "members",
  // "invitations", "link", "activity"}}}.
  FixturePeople(FixtureService& service, const nlohmann::json& kept);

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

  // The signed-in user as the user route answers now: their own row takes
  // its name and e-mail, so the roster and the account menu say the same.
  using CurrentUser = std::function<nlohmann::json(const RecordedRequest&)>;
  void setCurrentUser(CurrentUser user) { _user = std::move(user); }
  // Keeps the members of a project made while the service runs: the user
  // who made it, its owner, alone, with no invitations, the invite link off
  // and no activity yet; its writes announce on `events`.
  void addProject(const std::string& projectId, const std::string& events);
  // Who is present in a project made here: the user, in the library.
  [[nodiscard]] nlohmann::json presenceOfMade(const std::string& projectId,
                                              const RecordedRequest& request) const;
  // Whether the project's members are kept here.
  [[nodiscard]] bool keeps(const std::string& projectId) const;
  // How many members the project has now; none when it is not kept here.
  [[nodiscard]] std::optional<std::int64_t> memberCount(const std::string& projectId) const;
  // Who is present in the project: of the `scripted` presence answer, the
  // entries of members still in the project, named as the roster names them.
  [[nodiscard]] nlohmann::json presence(const std::string& projectId, nlohmann::json scripted,
                                        const RecordedRequest& request) const;

 private:
  struct Project {
    std::string id;
    nlohmann::json state;
  };
  FixtureReply project(Project& project, const std::string& method, const std::vector<std::string>& parts,
                       const nlohmann::json& body, const RecordedRequest& request);
  FixtureReply invitation(const std::string& method, const std::vector<std::string>& parts);
  [[nodiscard]] bool can(const Project& project, const std::string& permission) const;
  [[nodiscard]] nlohmann::json memberList(const Project& project) const;
  [[nodiscard]] nlohmann::json memberRow(const Project& project, const nlohmann::json& member,
                                         bool withPermissions) const;
  [[nodiscard]] nlohmann::json assignable(const Project& project) const;
  void record(Project& project, const std::string& what);

  FixtureService& _service;
  mutable std::mutex _mutex;
  nlohmann::json _roles;
  nlohmann::json _permissions;
  std::vector<Project> _projects;
  CurrentUser _user;
  std::int64_t _nextId = 9000;
  std::int64_t _tick = 0;
};

}  // namespace quorvel::test
