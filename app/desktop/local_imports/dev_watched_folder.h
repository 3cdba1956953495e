#pragma once

// The watched folder the development launcher sets up: `make run` makes a
// folder and names it, with the demo project to file into, in the
// environment (QUORVEL_DEV_WATCH_FOLDER, QUORVEL_DEV_WATCH_PROJECT), so the
// folder watch can be tried against the demo service without a settings
// page. It is taken only by a build that talks to a service on this computer
// (a release accepts no such address) and only while no folder is chosen, so
// a folder the user picked is never replaced.

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace quorvel {

class PreferencesController;

struct DevWatchedFolder {
  QString path;
  QString projectId;
};

// The launcher's folder, when both names are set and the service is local.
std::optional<DevWatchedFolder> devWatchedFolder(const QProcessEnvironment& environment,
                                                 const QString& apiBaseUrl);
// Chooses the folder unless one is chosen already; true when it did.
bool chooseDevWatchedFolder(PreferencesController& preferences, const DevWatchedFolder& folder);

}  // namespace quorvel
