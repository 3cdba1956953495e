#pragma once

// One project's folder tree that follows the writes sent to it, so that the
// demo's folders can be made, renamed, moved and deleted by hand and the rail
// shows each change after its reload.
//
// It answers the tree, the library counts (their "folders" entry made from
// the tree: each folder's direct papers as first scripted, a new folder none,
// totals summed over the subfolders) and the four writes, with the service's
// refusals: an unknown folder or parent (404), a stale "base_version" (409
// "version_conflict"), a name a sibling has (409 "folder_name_taken"), a
// blank name or a move into the folder itself or below it (422). Deleting a
// folder takes its subfolders with it; the papers stay in the library.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureFolderTree {
 public:
  // `tree`: the folders as GET ".../folders/tree" first answers them;
  // `counts`: the library counts answer, or null when the tree serves none;
  // `nextId`: the id the first folder made takes.
  FixtureFolderTree(const nlohmann::json& tree, nlohmann::json counts, std::int64_t nextId);

  // Answers a request whose path lies under `base`, the project's path
  // ("/api/v1/projects/p1"): GET "/folders/tree" and "/library/counts",
  // POST "/folders", PATCH "/folders/{id}" (rename) and "/folders/{id}/move",
  // DELETE "/folders/{id}". Anything else is 404.
  FixtureReply answer(const std::string& base, const RecordedRequest& request);

  // The routes (method, path as the service matches it) that answer() serves
  // under `base`.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& base) const;

  // Each folder's parent, for the folders that have one, as the tree now stands.
  [[nodiscard]] std::map<std::int64_t, std::int64_t> parents() const;
  // Every folder with its parent (none at the top).
  [[nodiscard]] std::map<std::int64_t, std::optional<std::int64_t>> layout() const;
  // The folder at a path of names ("Thesis/Background", in any case), each
  // one missing made on the way; none for a blank path.
  std::optional<std::int64_t> folderAt(const std::string& path);
  // Where the tree's "paper_count"s come from: each folder's papers (its
  // subfolders' included) as the library holds them now. Asked without the
  // tree's lock held, so it may ask the tree in turn.
  void setPaperTotals(std::function<std::map<std::int64_t, std::int64_t>()> totals);
  // Keeps the tree in `file` (fixture_kept_file.h) from now on: the folders
  // kept there take the place of those the tree started with, and every
  // change after is written to it. Nothing is kept for an empty name.
  void keepIn(std::string file);

 private:
  struct Folder {
    std::int64_t id = 0;
    std::optional<std::int64_t> parent;
    std::string name;
    std::int64_t version = 1;
    std::int64_t direct = 0;  // papers filed in it, for the counts
    nlohmann::json extra;     // the scripted fields the tree does not change
  };

  void add(const nlohmann::json& folder, std::optional<std::int64_t> parent);
  // A new empty folder; the caller holds _mutex.
  Folder& made(std::optional<std::int64_t> parent, const std::string& name);
  [[nodiscard]] nlohmann::json node(const Folder& folder) const;
  [[nodiscard]] nlohmann::json tree() const;
  [[nodiscard]] nlohmann::json counts() const;
  [[nodiscard]] std::int64_t total(std::int64_t id) const;
  [[nodiscard]] bool within(std::int64_t id, std::int64_t ancestor) const;
  [[nodiscard]] bool nameTaken(std::optional<std::int64_t> parent, const std::string& name,
                               std::optional<std::int64_t> except) const;
  FixtureReply create(const nlohmann::json& body);
  FixtureReply rename(std::int64_t id, const nlohmann::json& body);
  FixtureReply move(std::int64_t id, const nlohmann::json& body);
  FixtureReply remove(std::int64_t id, const std::string& baseVersion);
  // The writes answer() serves (`rest`: the path after the project's); the
  // caller holds _mutex.
  FixtureReply write(const std::string& rest, const RecordedRequest& request);
  // Writes the tree to its kept file; the caller holds _mutex.
  void save() const;

  mutable std::mutex _mutex;
  std::map<std::int64_t, Folder> _folders;  // by id, which is also the order siblings are listed in
  nlohmann::json _counts;
  std::int64_t _nextId;
  std::function<std::map<std::int64_t, std::int64_t>()> _paperTotals;
  std::string _keptFile;
};

}  // namespace quorvel::test
