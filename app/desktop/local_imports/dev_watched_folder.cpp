/*
 * Reads a folder and a project from the environment, accepts them only beside a local service
 * address, and can write them into the preferences as the folder to watch.
 */
#include "desktop/local_imports/dev_watched_folder.h"

#include <QHostAddress>
#include <QUrl>

#include "desktop/state/preferences_controller.h"

namespace quorvel {

namespace {

bool onThisComputer(const QString& apiBaseUrl) {
  const QUrl address(apiBaseUrl);
  const QString host = address.host();
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Only a literal address parses. A name such as 127.0.0.1.example.com gives a null address and
  // is refused without any name lookup.
  const QHostAddress ip(host);
  return !ip.isNull() && ip.isLoopback();
}

}  // namespace

std::optional<DevWatchedFolder> devWatchedFolder(const QProcessEnvironment& environment,
                                                 const QString& apiBaseUrl) {
  const QString path = environment.value(QStringLiteral("QUORVEL_DEV_WATCH_FOLDER")).trimmed();
  const QString project = environment.value(QStringLiteral("QUORVEL_DEV_WATCH_PROJECT")).trimmed();
  if (path.isEmpty() || project.isEmpty() || !onThisComputer(apiBaseUrl)) return std::nullopt;
  return DevWatchedFolder{path, project};
}

bool chooseDevWatchedFolder(PreferencesController& preferences, const DevWatchedFolder& folder) {
  // The path alone decides, so a folder whose watching is turned off still counts as chosen.
  if (preferences.watchPath) return false;
  preferences.watchFolder = true;
  preferences.watchPath = folder.path;
  preferences.watchAccess.reset();
  preferences.watchProject = folder.projectId;
  return true;
}

}  // namespace quorvel
