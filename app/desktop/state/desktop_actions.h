#pragma once

// What the shell's menus and shortcuts hand to coordinators that register
// themselves in the desktop services while they run: the PDF import and the
// quick note. Without a registration the entries and keys that need them do
// nothing.

namespace quorvel {

class ImportActions {
 public:
  virtual ~ImportActions() = default;
  // Lets the user pick PDFs and imports them into the open project.
  virtual void pickAndImport() = 0;
  // Imports the paper reference in the clipboard's plain text into the open
  // project.
  virtual void importFromClipboard() = 0;
};

class QuickCaptureActions {
 public:
  virtual ~QuickCaptureActions() = default;
  virtual void openQuickCapture() = 0;
};

}  // namespace quorvel
