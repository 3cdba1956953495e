#pragma once

// What the Windows engine is started with: the assets folder, the Unicode data
// file and the application code as paths relative to the executable's folder,
// and the UTF-8 arguments for the application's entry.

#include <string>
#include <vector>

namespace quorvel::engine::win32 {

struct EngineProject {
  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring aotLibraryPath;
  std::string entrypoint;  // empty: the application's default entry
  std::vector<std::string> entryArguments;

  // "<folder>\assets", "<folder>\icudtl.dat" and "<folder>\app.so", joined
  // by plain concatenation and left relative.
  static EngineProject fromDataFolder(const std::wstring& dataFolder);
};

}  // namespace quorvel::engine::win32
