#pragma once

// How a live file hears of changes: the project's event stream while it is
// heard (a read of the log for each change of this file, awareness handed on)
// and a poll, every 20 seconds while the stream is heard and every 3 seconds
// while it is not. Part of a WritingCollabSession, which it lives in.

#include <QObject>

#include <chrono>
#include <memory>

#include "data/clock.h"
#include "data/sse_event.h"

namespace quorvel {

class WritingCollabSession;

class CollabReceiver {
 public:
  explicit CollabReceiver(WritingCollabSession& session);
  ~CollabReceiver();
  CollabReceiver(const CollabReceiver&) = delete;
  CollabReceiver& operator=(const CollabReceiver&) = delete;

  // Subscribes to the stream and starts polling.
  void start();
  // Stops polling and watching the stream, and leaves the stream.
  void stop();
  // Stops polling and watching the stream; the subscription stays.
  void stopPolling();

  [[nodiscard]] bool heard() const { return _heard; }
  [[nodiscard]] std::chrono::milliseconds pollInterval() const { return _pollInterval; }

 private:
  void receive(const SseEvent& event);
  void heardNow();
  void down();
  void restartPoll();

  WritingCollabSession& _session;
  bool _heard = false;
  std::chrono::milliseconds _pollInterval{0};
  std::unique_ptr<TimerHandle> _pollTimer;
  std::unique_ptr<TimerHandle> _streamWatch;
  std::unique_ptr<QObject> _subscription;
};

}  // namespace quorvel
