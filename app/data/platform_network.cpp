/*
 * Asks Qt's reachability backend, loaded on the first call, whether the machine is disconnected;
 * unknown, local or site reachability all give false.
 */
#include "data/platform_network.h"

#include <QNetworkInformation>

namespace quorvel {

bool platformHasNoConnection() {
  static const bool loaded =
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  if (!loaded) return false;
  const QNetworkInformation* information = QNetworkInformation::instance();
  return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

}  // namespace quorvel
