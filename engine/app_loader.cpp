/*
 * Builds a project's paths from its data folder and turns the project's library into a callable
 * entry; a failure comes back as a null entry with the library's error text, not as an exception.
 */
#include "engine/app_loader.h"

#include <QDir>
#include <QLibrary>

namespace quorvel::engine {

EngineProject EngineProject::fromDataFolder(const QString& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + QStringLiteral("/assets");
  project.icuDataPath = dataFolder + QStringLiteral("/icudtl.dat");
  project.aotLibraryPath = dataFolder + QStringLiteral("/app.so");
  return project;
}

LoadedApp loadApplication(const EngineProject& project, const QString& baseFolder) {
  // An absolute library path ignores baseFolder; a relative data/app.so under /opt/demo becomes
  // /opt/demo/data/app.so.
  QLibrary library(QDir(baseFolder).absoluteFilePath(project.aotLibraryPath));
  if (!library.load()) return {nullptr, library.errorString()};
  const QString symbol =
      project.entrypoint.isEmpty() ? QString::fromLatin1(kAppEntrySymbol) : project.entrypoint;
  const auto entry = reinterpret_cast<AppEntry>(library.resolve(symbol.toUtf8().constData()));
  if (entry == nullptr) return {nullptr, library.errorString()};
  // QLibrary does not unload on destruction: the code stays mapped.
  return {entry, {}};
}

}  // namespace quorvel::engine
