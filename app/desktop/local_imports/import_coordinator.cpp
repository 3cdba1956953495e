/*
 * Ties the shared import controller to the desktop window by building it with a set of callbacks.
 * The controller gets the open project, the folder on screen, the picked files and the clipboard
 * text through them when they are called, so a change of route needs no notice to it.
 */
#include "desktop/local_imports/import_coordinator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "desktop/native/desktop_platform.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "models/library_place.h"

namespace quorvel {

namespace {

ImportController::Host desktopImportHost(DesktopServices& services,
                                         ImportCoordinator::ClipboardText clipboard) {
  ImportController::Host host;
  // The callbacks can outlive the services, so those that use them check this guarded pointer
  // first.
  const QPointer<DesktopServices> owner(&services);
  host.openProjectId = [owner]() -> std::optional<QString> {
    return owner ? owner->openProjectId() : std::nullopt;
  };
  host.openFolder = [owner](const QString& projectId) -> std::optional<qint64> {
    if (!owner) return std::nullopt;
    const std::optional<WorkspaceRoute> route = owner->navigator().workspace();
    // A folder counts only while the library of the same project is on screen. In ask mode, or
    // with another project open, there is none.
    if (!route || route->projectId != projectId || route->mode != WorkspaceMode::library) return std::nullopt;
    return LibraryPlace::parse(route->place).folderId;
  };
  if (services.platform() != nullptr) {
    host.pickPdfs = [platform = services.platform()] { return platform->pickPdfs(); };
  }
  host.clipboardText = clipboard ? std::move(clipboard) : [] {
    const QClipboard* board = QGuiApplication::clipboard();
    return board != nullptr ? board->text() : QString();
  };
  return host;
}

}  // namespace

ImportCoordinator::ImportCoordinator(DesktopServices& services, ClipboardText clipboardText, QObject* parent)
    : ImportController(services.api(), services.app(), services.toasts(),
                       desktopImportHost(services, std::move(clipboardText)), parent) {}

ImportCoordinator::~ImportCoordinator() = default;

// Both base classes declare this name. The qualified call picks the controller's, where a plain
// one would call itself without end.
QCoro::Task<> ImportCoordinator::pickAndImport() { return ImportController::pickAndImport(); }

QCoro::Task<bool> ImportCoordinator::importFromClipboard() { return ImportController::importFromClipboard(); }

}  // namespace quorvel

#include "moc_import_coordinator.cpp"
