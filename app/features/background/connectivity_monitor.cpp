/*
 * Passes on Qt's reachability changes as connected or not; the state found at construction is not
 * reported.
 */
#include "features/background/connectivity_monitor.h"

#include <QNetworkInformation>

namespace quorvel {

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject* parent) : ConnectivityMonitor(parent) {
  // Without a backend nothing is connected, and the monitor stays silent.
  if (QNetworkInformation::instance() == nullptr && !QNetworkInformation::loadDefaultBackend()) return;
  QNetworkInformation* information = QNetworkInformation::instance();
  if (information == nullptr) return;
  connect(information, &QNetworkInformation::reachabilityChanged, this,
          [this](QNetworkInformation::Reachability reachability) {
            // Unknown, local and site reachability all count as connected.
            emit connectivityChanged(reachability != QNetworkInformation::Reachability::Disconnected);
          });
}

}  // namespace quorvel

#include "moc_connectivity_monitor.cpp"
