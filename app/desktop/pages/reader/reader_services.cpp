#include "desktop/pages/reader/reader_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "desktop/state/desktop_services.h"

namespace quorvel {

ReaderServices ReaderServices::of(DesktopServices& desktop) {
  DesktopServices* services = &desktop;
  return {.api = desktop.api(),
          .app = desktop.app(),
          .toasts = desktop.toasts(),
          .clock = desktop.clock(),
          .saveFile =
              [services](QString name, QByteArray bytes, QStringList extensions) {
                return services->saveFile(std::move(name), std::move(bytes), std::move(extensions));
              },
          .copyText = [services](const QString& text) { services->copyText(text); }};
}

void ReaderServices::copyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace quorvel
