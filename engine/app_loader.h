#pragma once

// Finds the application's entry in the application code named by the project.

#include <QString>

#include "engine/app_start.h"
#include "engine/engine_project.h"

namespace quorvel::engine {

struct LoadedApp {
  AppEntry entry = nullptr;  // null when loading failed
  QString error;             // why it failed
};

// Loads the library (it stays loaded for the life of the process) and resolves
// the entry; paths resolve against baseFolder.
LoadedApp loadApplication(const EngineProject& project, const QString& baseFolder);

}  // namespace quorvel::engine
