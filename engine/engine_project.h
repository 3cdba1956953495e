#pragma once

// What the engine is started with: where the assets and the application code
// are (relative paths resolve against the executable's folder) and the
// arguments handed to the application's entry.

#include <QString>
#include <QStringList>

namespace quorvel::engine {

struct EngineProject {
  QString assetsPath;
  QString icuDataPath;
  QString aotLibraryPath;
  QString entrypoint;  // empty: the application's default entry
  QStringList entryArguments;

  // The settings for the data folder beside the executable.
  static EngineProject fromDataFolder(const QString& dataFolder);
};

}  // namespace quorvel::engine
