#pragma once

// The shared co-editing state of one file of a writing, as the service keeps
// it: an epoch, a snapshot with the sequence number it includes, the numbered
// log of updates after it, and the stored file's text and version. It answers
// the file's collaboration endpoint (GET with or without "after" and "epoch";
// POST "seed", "update", "snapshot", "awareness") and the file itself (GET,
// and PUT, which starts a new epoch). Payloads are kept as sent: the store
// never looks inside them.
//
// With announceOn it tells the listeners of project event streams what the
// service announces: "writing.collab" with the epoch when an update joined
// the log, "writing.awareness" with the payload a member posted.
//
// Faults are scripted per action ("read", "seed", "update", "snapshot",
// "awareness", "file"): each request of that action takes the next scripted
// reply in place of its answer until none is left.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fixture_service.h"

namespace quorvel::test {

class FixtureCollab {
 public:
  // `content` and `version`: the stored file before any shared state exists.
  FixtureCollab(std::string writingId, std::string fileId, std::string content = {},
                std::int64_t version = 1);

  // Serves the file's routes under `apiBase` ("/api/v1").
  void install(FixtureService& service, const std::string& apiBase = "/api/v1");
  // Takes the store's lock once, so that what requests served on the
  // service's thread wrote is ordered before this thread goes on (the thread
  // checker sees it too): called before a test's store goes away.
  void settle() const { std::lock_guard lock(_mutex); }
  // The same for a store the routes keep alive (a script's kept files).
  static void serve(const std::shared_ptr<FixtureCollab>& collab, FixtureService& service,
                    const std::string& apiBase = "/api/v1");

  // Announces on these event streams of `service` (decoded paths), which
  // hold open after their scripted chunks. Set before the routes are used.
  void announceOn(FixtureService& service, std::vector<std::string> streamPaths);
  // The answer to any request of the file's routes (the collaboration
  // endpoint, the file): for a test that serves them under its own route.
  FixtureReply answer(const RecordedRequest& request);

  // The next requests of `action` get these replies, in order.
  void fail(const std::string& action, std::vector<FixtureReply> replies);
  // Another member's update, as if posted; answers its "seq". The log names
  // who posted it and when, as the service does, when they are given.
  std::int64_t addUpdate(const std::string& payload, const std::string& userId = {},
                         const std::string& createdAt = {});
  // The file replaced outside the shared editor: a new epoch, no shared state.
  void replaceFile(const std::string& content);
  // A shared state seeded by someone else.
  void seed(const std::string& payload);
  // Another member's snapshot up to `headSeq` with the file's text.
  void storeSnapshot(const std::string& payload, std::int64_t headSeq, const std::string& content);
  // A service that lost the shared state and starts over under the same
  // epoch's name; the stored file stays as it is.
  void restart();

  [[nodiscard]] std::string epoch() const;
  [[nodiscard]] bool initialized() const;
  [[nodiscard]] std::int64_t headSeq() const;
  [[nodiscard]] std::int64_t snapshotSeq() const;
  [[nodiscard]] std::string snapshot() const;
  [[nodiscard]] std::string content() const;
  [[nodiscard]] std::int64_t version() const;
  // Payloads of the updates in the log, in order.
  [[nodiscard]] std::vector<std::string> updatePayloads() const;
  [[nodiscard]] std::string path(const std::string& apiBase = "/api/v1") const;

  // The colour given to members.
  std::string colour = "#3366CC";
  // Real time each read waits before it answers (keep it short).
  std::chrono::milliseconds readDelay{0};

 private:
  struct Update {
    std::int64_t seq;
    std::string payload;
    std::string userId;
    std::string createdAt;
  };

  FixtureReply read(const RecordedRequest& request);
  FixtureReply post(const RecordedRequest& request);
  FixtureReply file(const RecordedRequest& request);
  bool takeFault(const std::string& action, FixtureReply& reply);
  static FixtureReply conflict();
  // Pushes one event to the streams announced on; called with the lock held.
  void announce(const std::string& event, const nlohmann::json& data);

  mutable std::mutex _mutex;
  std::string _writingId;
  std::string _fileId;
  std::string _content;
  std::int64_t _version;
  bool _initialized = false;
  std::int64_t _epochNumber = 1;
  std::string _snapshot;
  std::int64_t _snapshotSeq = 0;
  std::int64_t _headSeq = 0;
  std::vector<Update> _log;
  std::map<std::string, std::deque<FixtureReply>> _faults;
  FixtureService* _announcer = nullptr;
  std::vector<std::string> _streams;
};

}  // namespace quorvel::test
