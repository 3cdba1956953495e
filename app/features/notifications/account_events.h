#pragma once

// The account stream's events as the notification centre receives them. The
// centre holds the program's connection to "/me/events" for notifications;
// a view's notifications controller follows its events here instead of
// opening a connection of its own, so the account stream keeps one
// connection for each of its subscribers (the centre and the announcements),
// each with its own reconnect delays.

#include <QObject>

#include "data/sse_event.h"

namespace quorvel {

class AccountEvents : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // Every event of the stream, "connected" on each (re)connection among them.
  void received(const SseEvent& event);
};

}  // namespace quorvel
