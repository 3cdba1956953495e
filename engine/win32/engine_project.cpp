/*
 * Builds the three data paths from one folder name, leaving the entry name and arguments empty for
 * the caller.
 */
#include "engine/win32/engine_project.h"

namespace quorvel::engine::win32 {

EngineProject EngineProject::fromDataFolder(const std::wstring& dataFolder) {
  EngineProject project;
  project.assetsPath = dataFolder + L"\\assets";
  project.icuDataPath = dataFolder + L"\\icudtl.dat";
  project.aotLibraryPath = dataFolder + L"\\app.so";
  return project;
}

}  // namespace quorvel::engine::win32
