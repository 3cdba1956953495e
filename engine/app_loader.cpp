#include "engine/app_loader.h"

#include <QDir>
#include <QLibrary>

#include <vector>

namespace quorvel::engine {

EngineProject EngineProject::fromDataFolder(const QString& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + QStringLiteral("/assets");
  project.icuDataPath = dataFolder + QStringLiteral("/icudtl.dat");
  project.aotLibraryPath = dataFolder + QStringLiteral("/app.so");
  return project;
}

LoadResult runApplication(const EngineProject& project, const QString& baseFolder) {
  const QDir base(baseFolder);
  QLibrary library(base.absoluteFilePath(project.aotLibraryPath));
  if (!library.load()) return {1, library.errorString()};
  const auto entry = reinterpret_cast<AppEntry>(library.resolve(kAppEntrySymbol));
  if (entry == nullptr) return {1, library.errorString()};

  std::vector<QByteArray> utf8;
  utf8.reserve(static_cast<std::size_t>(project.entryArguments.size()));
  for (const auto& argument : project.entryArguments) utf8.push_back(argument.toUtf8());
  std::vector<const char*> argv;
  for (const auto& argument : utf8) argv.push_back(argument.constData());
  argv.push_back(nullptr);
  const QByteArray assets = base.absoluteFilePath(project.assetsPath).toUtf8();
  // The library stays loaded for the life of the process.
  return {entry(static_cast<int>(utf8.size()), argv.data(), assets.constData()), {}};
}

}  // namespace quorvel::engine
