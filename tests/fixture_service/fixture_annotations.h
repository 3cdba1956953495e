#pragma once

// The marks of the demo's papers, following the writes sent to them, so that
// a mark made, changed or deleted in the reader settles as it does against
// the service, and a reply sent shows in the mark's discussion.
//
// It answers each paper's listing (GET "/papers/{id}/annotations", with the
// ids deleted so far under "removed"), the paper's sync (POST
// "/papers/{id}/annotations/sync": each op applied and answered with the mark
// as stored, or a "conflict" with the stored mark when its "base_version" is
// stale), one mark made, changed or deleted on its own (POST
// "/papers/{id}/annotations", PATCH and DELETE "/annotations/{id}", the
// delete's "base_version" in the query; a stale one is 409 with the stored
// mark), replies (POST "/annotations/{id}/replies", PATCH and DELETE
// "/annotation-replies/{id}") and resolving (POST "/annotations/{id}/resolve"),
// each of the last three answering the whole mark. The first replies posted
// can be given scripted refusals: a service that is busy at first. Marks can
// be kept from deletion: a delete of one is rejected with its own reason.
// A mark given to editElsewhere() was changed on another device just before
// the first change or delete sent to it here, which therefore comes back as
// a "conflict" with the other device's version. Such a conflict is settled
// by POST "/annotations/{id}/conflict": "keep_newest" keeps whichever edit
// was made last, "keep_both" keeps the stored mark and adds the edit sent as
// a new one; either answers the marks as they now stand.
//
// Given a kept file (keepIn()), the marks of every paper, their replies and
// what the service has already met (the refused first replies, another
// device's edits) outlive a restart of the service.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureAnnotations {
 public:
  // `author`: the fields a mark or reply written here takes ("author_id",
  // "author_name"); `refusedReplies`: the answers the first reply posts get,
  // in order, before replies are taken; `keptMarks`: mark ids whose delete
  // is rejected, each with the error it is rejected with.
  FixtureAnnotations(nlohmann::json author, std::vector<FixtureReply> refusedReplies,
                     std::map<std::string, std::string> keptMarks = {});

  // Keeps the marks of `paperId` from `listing` (the listing's first answer,
  // {"annotations": [...]}); `projectId` is the project a new mark is filed in.
  void addPaper(std::int64_t paperId, const std::string& projectId, const nlohmann::json& listing);

  // Lays `fields` (with their "updated_at") over mark `markId`, as a new
  // version, just before the first change or delete of it arrives.
  void editElsewhere(const std::string& markId, nlohmann::json fields);

  // Keeps the marks in `file` (fixture_kept_file.h) from now on, called
  // once the scripted papers and other devices' edits are in: each paper
  // kept there takes the place of its scripted marks (a paper the script
  // gained since starts as scripted), and every write after is saved to it.
  // Nothing is kept for an empty name.
  void keepIn(std::string file);

  // Of a list of marks: how many are highlights (every kind but a note) and
  // how many comments (a mark's own text, and each reply).
  static std::pair<std::int64_t, std::int64_t> countMarks(const nlohmann::json& marks);
  // The counts of a kept paper's marks as they stand; none for another paper.
  [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> counts(std::int64_t paperId) const;

  // Answers a request whose path lies under `apiBase` ("/api/v1"). Anything
  // it does not serve is 404.
  FixtureReply answer(const std::string& apiBase, const RecordedRequest& request);
  // The same, for the marks of a paper the store was not given: a paper of
  // the library (`projectId`'s) that starts with no marks and takes them.
  FixtureReply answerForPaper(const std::string& apiBase, std::int64_t paperId, const std::string& projectId,
                              const RecordedRequest& request);

  // The routes (method, path as the service matches it) that answer() serves.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& apiBase) const;

 private:
  struct Paper {
    std::string projectId;
    std::vector<nlohmann::json> marks;  // in the order listed
    std::vector<std::string> removed;
  };

  FixtureReply route(const std::string& apiBase, const RecordedRequest& request, const nlohmann::json& body);
  // Writes the store to its kept file; the caller holds _mutex.
  void save() const;
  FixtureReply list(std::int64_t paperId) const;
  FixtureReply sync(std::int64_t paperId, const nlohmann::json& body);
  FixtureReply single(Paper& paper, std::int64_t paperId, const nlohmann::json& op);
  nlohmann::json apply(Paper& paper, std::int64_t paperId, const nlohmann::json& op);
  FixtureReply reply(const std::string& markId, const nlohmann::json& body);
  FixtureReply resolve(const std::string& markId, const nlohmann::json& body);
  FixtureReply settle(const std::string& markId, const nlohmann::json& body);
  FixtureReply changeReply(const std::string& replyId, const nlohmann::json* body);
  nlohmann::json* find(const std::string& markId);

  mutable std::mutex _mutex;
  std::map<std::int64_t, Paper> _papers;
  nlohmann::json _author;
  std::vector<FixtureReply> _refusedReplies;
  std::map<std::string, std::string> _keptMarks;
  std::map<std::string, nlohmann::json> _elsewhere;  // edits waiting for a mark's first change, by id
  std::set<std::string> _elsewhereMet;               // marks whose other device's edit has landed
  std::set<std::int64_t> _scripted;                  // the papers the script gave marks
  std::string _keptFile;
  std::size_t _repliesPosted = 0;
  std::int64_t _nextMark = 1;
  std::int64_t _nextReply = 1;
};

}  // namespace quorvel::test
