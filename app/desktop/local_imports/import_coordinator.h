#pragma once

// The desktop's imports: the import controller with what only this window
// knows: the project and folder on screen (the navigator's route), the
// platform's file picker and the toolkit's clipboard. Every desktop import
// (the library page's button, the menu, Ctrl+O, a paste, a drop, the
// watched folder) goes through it.

#include "desktop/state/desktop_actions.h"
#include "features/capture/import_controller.h"

namespace quorvel {

class DesktopServices;

class ImportCoordinator : public ImportController, public ImportActions {
  Q_OBJECT

 public:
  // The clipboard's plain text; by default the toolkit's.
  using ClipboardText = std::function<QString()>;

  explicit ImportCoordinator(DesktopServices& services, ClipboardText clipboardText = {},
                             QObject* parent = nullptr);
  ~ImportCoordinator() override;

  // Into the open project's folder on screen.
  QCoro::Task<> pickAndImport() override;
  QCoro::Task<bool> importFromClipboard() override;
};

}  // namespace quorvel
