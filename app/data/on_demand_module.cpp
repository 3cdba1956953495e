#include "data/on_demand_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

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
  // Never unloaded: what it made may live to the end of the process.
  auto* library = new QLibrary(QDir(folder).filePath(file));
  if (!library->load()) {
    const QString reason = library->errorString();
    delete library;
    throw std::runtime_error((what + QStringLiteral(" could not be loaded: ") + reason).toStdString());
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
