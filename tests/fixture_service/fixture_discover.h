#pragma once

// One project's Discover that follows what is sent to it, so that the demo's
// triage, adds and digests stick and its scans run.
//
// It answers the view of any seed: the scripted view with the seed kind's own
// fields laid over it, "seed_key" made from the seed ("brief", "paper:2001",
// "words:<text>"), every candidate with the triage sent for its work, and the
// scan of that seed key. A scan comes from one of three places: a scan started
// here runs for `scanMillis` of real time (its progress rising, its stages
// turning) and is then done; a seed kind's scripted scan whose "events" flag
// is set follows the "discover" events of the project's event stream as they
// reach the client, a chunk gap apart from the moment it connected; any other
// scripted scan is answered as scripted. Once the stream has told all of its
// "discover" events, those scans are done: a client connecting again (the
// project opened again) is not told them a second time, and they stay done
// with the time they finished; a stream that connects again before then
// tells them from the start. Candidates marked "after_scan" are
// listed only once the seed's scan is done. Adds give the work a new paper id;
// a work the library holds (listed "in_library", or added here before and not
// deleted since) is answered as a duplicate with the paper that holds it, and
// nothing is added. A reference-only add can be undone by deleting that paper.
// A project the user may only read refuses every change (refuseChanges): its
// view still answers, its scans, triage, adds and digests do not.
//
// Given a kept file (keepIn()), the triage, adds (with the papers they
// made, and the undo of a reference-only one), digests and the scans
// started here outlive a restart of the service; a scan keeps running by
// the wall clock across it. So do the stream's scans once it told them to
// their end; a run of them cut short by the restart starts over.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureDiscover {
 public:
  using Clock = std::chrono::steady_clock;

  // `view`: the scripted view; `seeds`: per seed kind, the fields laid over
  // it; `stream`: the project's event stream as scripted (its chunks and the
  // gap between them).
  // `now` reads the time (the steady clock unless a test gives its own).
  FixtureDiscover(nlohmann::json view, nlohmann::json seeds, FixtureReply stream, std::int64_t nextPaperId,
                  std::chrono::milliseconds scanMillis, std::function<Clock::time_point()> now = Clock::now);

  // Works that no seed lists but other views of the project suggest (the
  // citation graph's suggested papers): they can be added and triaged too.
  void alsoKnow(nlohmann::json works);

  // Where the works added become papers (the one paper store): `add` keeps
  // the paper made from a work and gives its id, `remove` takes back a
  // reference-only add that was undone. Without them a work added only
  // takes the next of this Discover's own ids.
  void addPapersTo(std::function<std::int64_t(nlohmann::json paper)> add,
                   std::function<void(std::int64_t)> remove);

  // The fields of the view that follow the library as it stands (its
  // folders, papers and count, the seeds they make available), laid over
  // the view before each answer; asked under this Discover's lock.
  void followLibrary(std::function<nlohmann::json()> fields);

  // Answers every change sent to this Discover with `status` and `message`
  // (a member whose role cannot add papers or spend credits): the service
  // decides what a role may do, whatever the client shows.
  void refuseChanges(int status, std::string message);

  // Keeps what is sent to this Discover in `file` (fixture_kept_file.h)
  // from now on: what is kept there takes the place of the scripted start,
  // and every change after is written to it. Nothing is kept for an empty
  // name.
  void keepIn(std::string file);

  // Answers a request under `base` ("/api/v1/projects/p1") or a paper delete
  // under `papersBase` ("/api/v1/papers"); the event stream's request is
  // answered with the scripted stream, and its time kept.
  FixtureReply answer(const std::string& base, const RecordedRequest& request);
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> routes(const std::string& base,
                                                                        const std::string& streamPath) const;

 private:
  struct StreamEvent {
    std::chrono::milliseconds at;
    std::string seedKey;
    nlohmann::json data;
  };
  struct StartedScan {
    Clock::time_point at;
    nlohmann::json sources;
    std::int64_t startedAtMs = 0;  // the wall clock's, for a restart to go on from
  };

  FixtureReply route(const std::string& base, const RecordedRequest& request);
  // The project's event stream for a client connecting now.
  FixtureReply connect();
  // Whether the stream has told all of its "discover" events by `now`.
  [[nodiscard]] bool toldToTheEnd(Clock::time_point now) const;
  // Writes what is kept to the kept file; the caller holds _mutex.
  void save() const;

  [[nodiscard]] static std::string seedKey(const nlohmann::json& seed);
  [[nodiscard]] static nlohmann::json seedOfQuery(const RecordedRequest& request);
  [[nodiscard]] nlohmann::json viewFor(const nlohmann::json& seed) const;
  [[nodiscard]] std::optional<nlohmann::json> scanFor(const std::string& key, const std::string& kind) const;
  [[nodiscard]] nlohmann::json triageFor(const std::string& state, const nlohmann::json& folderId,
                                         std::optional<std::int64_t> paperId) const;
  [[nodiscard]] const nlohmann::json* candidate(const std::string& workId) const;
  nlohmann::json add(const std::string& workId, const nlohmann::json& folderId, bool referenceOnly);

  mutable std::mutex _mutex;
  nlohmann::json _view;
  nlohmann::json _seeds;
  nlohmann::json _works = nlohmann::json::array();
  FixtureReply _stream;
  // The stream without its "discover" events, once it has told them.
  FixtureReply _quietStream;
  std::vector<StreamEvent> _events;
  std::optional<Clock::time_point> _connected;
  std::int64_t _connectedAtMs = 0;                  // the wall clock's, for a restart to go on from
  std::map<std::string, nlohmann::json> _triage;    // by work id
  std::map<std::string, bool> _digest;              // by seed key
  std::map<std::string, StartedScan> _scans;        // by seed key
  std::map<std::int64_t, std::string> _references;  // paper id → work id, for the undo
  std::map<std::string, std::int64_t> _held;        // work id → the paper added for it here
  std::optional<std::pair<int, std::string>> _refusal;
  std::int64_t _nextPaperId;
  std::function<nlohmann::json()> _library;
  std::function<std::int64_t(nlohmann::json)> _addPaper;
  std::function<void(std::int64_t)> _removePaper;
  std::chrono::milliseconds _scanMillis;
  std::function<Clock::time_point()> _now;
  std::string _keptFile;
};

}  // namespace quorvel::test
