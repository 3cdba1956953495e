#pragma once

// What the tray and the shell ask of the quick-note coordinator of the
// current sign-in, found in the locator under this type.

namespace quorvel {

class QuickCaptureActions {
 public:
  virtual ~QuickCaptureActions() = default;
  // Opens the quick-note dialog over the application; returns at once.
  virtual void openQuickCapture() = 0;
};

}  // namespace quorvel
