#include "data/on_demand_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quorvel {

namespace {

// Any function of this library: its address names the file it came from.
void anchor() {}

}  // namespace

QString onDemandModuleFolder() {
#ifdef Q_OS_WIN
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&anchor), &module)) {
    return {};
  }
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&anchor), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

QFunctionPointer resolveOnDemand(const QString& name, const char* symbol, const QString& what) {
  const QString folder = onDemandModuleFolder();
  if (folder.isEmpty())
    throw std::runtime_error((what + QStringLiteral(" could not be found.")).toStdString());
  return resolveModuleEntry(folder, name, symbol, what);
}

QFunctionPointer resolveModuleEntry(const QString& folder, const QString& name, const char* symbol,
                                    const QString& what) {
#ifdef Q_OS_WIN
  const QString file = name + QStringLiteral(".dll");
#else
  const QString file = name + QStringLiteral(".so");
#endif
  const QString path = QDir(folder).filePath(file);
  // Kept, and never unloaded, for the life of the process: what a module
  // made may live to its end. One entry per file, whichever thread asks.
  static std::mutex lock;
  static std::map<QString, std::unique_ptr<QLibrary>> loaded;
  const std::lock_guard hold(lock);
  std::unique_ptr<QLibrary>& library = loaded[path];
  if (!library) {
    library = std::make_unique<QLibrary>(path);
    // Not even Qt's clean-up at exit unloads it.
    library->setLoadHints(QLibrary::PreventUnloadHint);
  }
  if (!library->isLoaded() && !library->load()) {
    throw std::runtime_error(
        (what + QStringLiteral(" could not be loaded: ") + library->errorString()).toStdString());
  }
  const QFunctionPointer entry = library->resolve(symbol);
  if (entry == nullptr) {
    throw std::runtime_error(
        (what + QStringLiteral(" could not be loaded: ") + file + QStringLiteral(" has no entry point."))
            .toStdString());
  }
  return entry;
}

}  // namespace quorvel
