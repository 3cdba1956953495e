#include "desktop/native/linux/linux_tray_backend.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>

#include "design/plain_text.h"

namespace quorvel {

LinuxTrayBackend::LinuxTrayBackend(QString iconPath) : _iconPath(std::move(iconPath)) {}

LinuxTrayBackend::~LinuxTrayBackend() { remove(); }

bool LinuxTrayBackend::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void LinuxTrayBackend::show(const QList<TrayMenuItem>& items, const QString& tooltip,
                            std::function<void(const QString& id)> onAction) {
  remove();
  if (!available()) throw TrayUnavailableError();
  QIcon image(_iconPath);
  // A build without the tray asset shows the program's own icon.
  if (image.availableSizes().isEmpty()) image = QGuiApplication::windowIcon();
  if (image.isNull() || image.availableSizes().isEmpty()) {
    throw PlatformStateError("The tray icon could not be loaded.");
  }
  auto menu = std::make_unique<QMenu>();
  auto icon = std::make_unique<QSystemTrayIcon>(image);
  auto report = std::make_shared<std::function<void(const QString&)>>(std::move(onAction));
  for (const TrayMenuItem& item : items) {
    if (item.isSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(item.label);
    action->setEnabled(item.enabled);
    const QString id = *item.id;
    const bool enabled = item.enabled;
    QObject::connect(action, &QAction::triggered, action, [report, id, enabled] {
      if (enabled) (*report)(id);
    });
  }
  icon->setToolTip(plainToolTip(tooltip));
  icon->setContextMenu(menu.get());
  QObject::connect(icon.get(), &QSystemTrayIcon::activated, icon.get(),
                   [report](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                       (*report)(QStringLiteral("open"));
                     }
                   });
  icon->show();
  _menu = std::move(menu);
  _icon = std::move(icon);
}

void LinuxTrayBackend::remove() {
  if (_icon) {
    _icon->hide();
    _icon->setContextMenu(nullptr);
    // Disconnects every click registration with it.
    _icon.reset();
  }
  _menu.reset();
}

}  // namespace quorvel
