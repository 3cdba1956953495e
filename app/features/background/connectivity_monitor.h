#pragma once

// The operating system's view of the network connection, as a stream of
// changes: each change says whether any actual connection (Wi-Fi, Ethernet,
// mobile or another kind) is there now. One monitor serves the process.

#include <QObject>

namespace quorvel {

class ConnectivityMonitor : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  // `connected` is false only for "no connection at all".
  void connectivityChanged(bool connected);
};

// Follows Qt's network information backend; without one it never reports.
class SystemConnectivityMonitor final : public ConnectivityMonitor {
  Q_OBJECT

 public:
  explicit SystemConnectivityMonitor(QObject* parent = nullptr);
};

}  // namespace quorvel
