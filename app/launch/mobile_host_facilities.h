#pragma once

// The facilities that the computer's own platform lends the phone and tablet
// form when it runs in a window on Linux: the browser, the clipboard, the save
// and image dialogs and the version. Made by the launch, which holds both
// forms' platforms; the phone form never sees the desktop's.

#include <QStringList>

class QWidget;

#include <memory>

namespace quorvel {

class DesktopPlatform;
class LinuxMobilePlatform;
class MobileHostFacilities;
class ShareService;

// Over `desktop`, which must outlive them (a call after it is gone fails or
// answers nothing).
std::unique_ptr<MobileHostFacilities> desktopHostFacilities(DesktopPlatform& desktop);

// The phone and tablet form's platform over the desktop platform's window.
std::unique_ptr<LinuxMobilePlatform> makeLinuxMobilePlatform(DesktopPlatform& desktop, QWidget* window,
                                                             ShareService& share, QStringList arguments);

}  // namespace quorvel
