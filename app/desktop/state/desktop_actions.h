#pragma once

// What the shell's menus and shortcuts and the tray hand to coordinators that
// register themselves in the desktop services while they run: the PDF import
// and the quick note. Without a registration the entries and keys that need them do
// nothing.

#include <QCoroTask>

namespace quorvel {

class ImportActions {
 public:
  virtual ~ImportActions() = default;
  // Lets the user pick PDFs and imports them into the open project.
  virtual QCoro::Task<> pickAndImport() = 0;
  // Imports the paper reference in the clipboard's plain text into the open
  // project; false when there was none or it could not be queued.
  virtual QCoro::Task<bool> importFromClipboard() = 0;
};

class QuickCaptureActions {
 public:
  virtual ~QuickCaptureActions() = default;
  // Opens the quick-note dialog over the application; returns at once.
  virtual void openQuickCapture() = 0;
};

}  // namespace quorvel
