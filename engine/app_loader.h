#pragma once

#include <QString>

#include "engine/engine_project.h"

#if defined(QUORVEL_ENGINE_BUILD)
#define QUORVEL_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define QUORVEL_ENGINE_EXPORT Q_DECL_IMPORT
#endif

namespace quorvel::engine {

// The application's entry, exported by app.so as "quorvel_app_main": it gets the
// start arguments and the assets folder and returns once its window is set up.
using AppEntry = int (*)(int argc, const char* const* argv, const char* assetsPath);
inline constexpr char kAppEntrySymbol[] = "quorvel_app_main";

struct LoadResult {
  int code = 0;
  QString error;  // empty on success
};

// Loads the application code named by the project and runs its entry.
QUORVEL_ENGINE_EXPORT LoadResult runApplication(const EngineProject& project, const QString& baseFolder);

}  // namespace quorvel::engine
