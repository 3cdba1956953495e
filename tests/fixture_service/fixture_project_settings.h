#pragma once

// The demo projects' records and shared settings, kept as they are written:
// the settings with their version (a write on an older one is refused with
// 409), single dotted keys merged into the nested object, the credit cap,
// the visibility, the keywords, and the project's name, brief, archive flag
// and deletion, which the projects list follows. Every write checks the
// user's rights in the project as the service does and refuses with 403.
//
// It answers GET and PATCH "/projects/{p}", DELETE "/projects/{p}", GET and
// PATCH ".../settings", PUT ".../visibility", POST ".../visit" (the list's
// "resume" then offers the project visited last), GET and POST ".../keywords",
// DELETE ".../keywords/{k}", GET ".../members" and POST
// ".../transfer-ownership" for each kept project, POST ".../restore" for one
// in the bin, and POST "/projects", which makes a new project owned by the
// user and kept like the others (its routes served under "/projects/*").

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureProjectSettings {
 public:
  // `store`: {"projects": {project id: {"record": the project record,
  // "state": the settings answer, "members": [member objects]}}}.
  // With a `keptFile`, what was written is saved there after each write and
  // read back at the start, so a demo service started again keeps it.
  explicit FixtureProjectSettings(const nlohmann::json& store, std::string keptFile = {});

  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  // `peopleKept`: projects whose members another store keeps (the people
  // store), which then also answers their member list and ownership offers.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(
      const std::string& apiBase, const std::set<std::string>& peopleKept = {}) const;
  // A projects list answer with the kept projects as they are now: renamed,
  // archived ones only on the archived tab, deleted ones only on the deleted
  // tab (`tab` is "", "archived" or "deleted").
  FixtureReply overlayList(FixtureReply reply, const std::string& tab);
  // A notifications answer with the kept projects' names as they are now,
  // so a renamed project is not named by its old name.
  FixtureReply overlayNames(FixtureReply reply);
  // Where another store keeps a project's roster, its member count is that
  // store's (none: this store's own figure).
  void setMemberCount(std::function<std::optional<std::int64_t>(const std::string&)> count) {
    std::lock_guard lock(_mutex);
    _memberCount = std::move(count);
  }
  // The papers each project's library holds now, for the project list.
  void setPaperCount(std::function<std::optional<std::int64_t>(const std::string&)> count) {
    std::lock_guard lock(_mutex);
    _paperCount = std::move(count);
  }
  // Told of each project made, with its record, so the stores that keep a
  // project's pages start them for it; at once for the projects made before
  // a restart (read back from the kept file). Called without this store's
  // lock, so it may ask this store and stores that ask it back.
  void onCreated(std::function<void(const std::string& projectId, const nlohmann::json& record)> created);
  // The project's name as it stands (none for a project not kept here).
  [[nodiscard]] std::optional<std::string> nameOf(const std::string& projectId) {
    std::lock_guard lock(_mutex);
    const auto found = _projects.find(projectId);
    if (found == _projects.end()) return std::nullopt;
    return found->second.record.value("name", std::string());
  }
  // Whether a project of this id was made here since the start.
  [[nodiscard]] bool madeHere(const std::string& projectId);

 private:
  struct Kept {
    nlohmann::json record;
    nlohmann::json state;
    nlohmann::json members;
    bool deleted = false;
    bool purged = false;  // deleted for good: on no tab any more
    int nextKeyword = 100;
    // The list tab the script shows it on.
    std::string scriptedTab;
    bool made = false;            // made here, not scripted
    std::int64_t visitOrder = 0;  // when it was last visited here (0: not since the start)
  };

  static bool can(const nlohmann::json& record, const std::string& permission);
  static bool canEdit(const nlohmann::json& record);
  FixtureReply settingsWrite(Kept& kept, const nlohmann::json& body);
  void save() const;
  // Lays what `saved` (the kept file) holds over the scripted projects.
  void restore(const nlohmann::json& saved);
  FixtureReply route(const std::string& apiBase, const RecordedRequest& request);
  FixtureReply create(const nlohmann::json& body);

  std::string _keptFile;
  std::mutex _mutex;
  std::map<std::string, Kept> _projects;
  std::function<std::optional<std::int64_t>(const std::string&)> _memberCount;
  std::function<std::optional<std::int64_t>(const std::string&)> _paperCount;
  std::function<void(const std::string&, const nlohmann::json&)> _created;
  std::set<std::string> _madeHere;
  std::string _justMade;  // made by the write being answered, told of once it is done
  int _nextProject = 1;
  std::int64_t _visits = 0;
  std::string _lastVisit;  // the time of the last visit answered
  // `body` with "member_count" as the roster counts it now.
  [[nodiscard]] nlohmann::json counted(const std::string& projectId, nlohmann::json body) const;
};

}  // namespace quorvel::test
