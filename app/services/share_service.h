#pragma once

// Items shared into the application from other programs. Nothing is shared
// into the desktop application, so the stream stays silent there; on the
// phone and tablet form the platform delivers what is shared with it.

#include <QObject>

#include "models/offline_scope.h"

namespace quorvel {

class ShareService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Does nothing on the desktop.
  void initialize() {}
  // Closes the stream: nothing is delivered afterwards.
  void dispose();
  [[nodiscard]] bool closed() const { return _closed; }
  // Hands one item to the listeners; nothing once closed.
  void deliver(const PendingCapture& capture);

 signals:
  // One item shared into the application.
  void shared(const quorvel::PendingCapture& capture);

 private:
  bool _closed = false;
};

}  // namespace quorvel
