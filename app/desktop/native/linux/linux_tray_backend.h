#pragma once

// The tray on Linux: a QSystemTrayIcon with a context menu, shown where the
// session has a notification area (a StatusNotifier host or an XEmbed tray)
// and answering plainly that it has none elsewhere.

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

#include "desktop/native/platform_backends.h"

namespace quorvel {

class LinuxTrayBackend final : public TrayBackend {
 public:
  // `iconPath` is the tray icon file ("assets/tray/tray.ico" in the assets).
  explicit LinuxTrayBackend(QString iconPath);
  ~LinuxTrayBackend() override;

  [[nodiscard]] bool available() const override;
  void show(const QList<TrayMenuItem>& items, const QString& tooltip,
            std::function<void(const QString& id)> onAction) override;
  void remove() override;
  [[nodiscard]] bool shown() const override { return _icon != nullptr; }

  [[nodiscard]] QSystemTrayIcon* icon() const { return _icon.get(); }
  [[nodiscard]] QMenu* menu() const { return _menu.get(); }

 private:
  QString _iconPath;
  std::unique_ptr<QMenu> _menu;
  std::unique_ptr<QSystemTrayIcon> _icon;
};

}  // namespace quorvel
