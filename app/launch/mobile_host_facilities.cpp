/*
 * Adapts the desktop platform to the interface that the phone and tablet form calls for its host.
 * Saving, picking an image and the version are forwarded to the desktop platform through a guarded
 * pointer, while the browser and the clipboard are reached without it. The second factory builds
 * these facilities and hands their ownership to the mobile platform.
 */
#include "launch/mobile_host_facilities.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <stdexcept>

#include "desktop/native/desktop_platform.h"
#include "desktop/native/system_browser.h"
#include "ui/platform/linux_mobile_platform.h"

namespace quorvel {

namespace {

class DesktopHostFacilities final : public MobileHostFacilities {
 public:
  explicit DesktopHostFacilities(DesktopPlatform& desktop) : _desktop(&desktop) {}

  bool openBrowser(const QUrl& address) override { return SystemBrowser().open(address); }

  void copyText(const QString& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A missing clipboard is reported as an error, so the caller does not take the copy as done.
    if (clipboard == nullptr) throw std::runtime_error("The clipboard is not available.");
    clipboard->setText(text);
  }

  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                               QString suggestedName) override {
    // The guarded pointer is copied into the coroutine, and nothing after the wait reads a member
    // of this object.
    const QPointer<DesktopPlatform> desktop = _desktop;
    if (!desktop) co_return std::nullopt;
    std::optional<QString> path =
        co_await desktop->saveFile(std::move(bytes), std::move(extensions), std::move(suggestedName));
    co_return path;
  }

  QCoro::Task<std::optional<QString>> pickImage() override {
    const QPointer<DesktopPlatform> desktop = _desktop;
    // A destroyed platform gives the empty optional, with no dialog opened.
    if (!desktop) co_return std::nullopt;
    std::optional<QString> path = co_await desktop->pickImage();
    co_return path;
  }

  QCoro::Task<QString> applicationVersion() override {
    const QPointer<DesktopPlatform> desktop = _desktop;
    // With the platform gone the version is an empty string, not an error.
    if (!desktop) co_return QString();
    QString version = co_await desktop->applicationVersion();
    co_return version;
  }

 private:
  QPointer<DesktopPlatform> _desktop;
};

}  // namespace

std::unique_ptr<MobileHostFacilities> desktopHostFacilities(DesktopPlatform& desktop) {
  return std::make_unique<DesktopHostFacilities>(desktop);
}

std::unique_ptr<LinuxMobilePlatform> makeLinuxMobilePlatform(DesktopPlatform& desktop, QWidget* window,
                                                             ShareService& share, QStringList arguments) {
  return std::make_unique<LinuxMobilePlatform>(desktopHostFacilities(desktop), window, share,
                                               std::move(arguments));
}

}  // namespace quorvel
