/*
 * Binds the reader's services to the desktop's own and turns the failure of a write that nothing
 * waits on into an error toast.
 */
#include "desktop/pages/reader/reader_services.h"

#include <QClipboard>
#include <QGuiApplication>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "desktop/state/desktop_services.h"
#include "services/local_error_log.h"
#include "state/toasts.h"

namespace quorvel {

ReaderServices ReaderServices::of(DesktopServices& desktop) {
  // The callbacks keep this pointer and the result holds references, so the desktop services must
  // outlive it.
  DesktopServices* services = &desktop;
  return {.app = desktop.app(),
          .toasts = desktop.toasts(),
          .clock = desktop.clock(),
          .saveFile =
              [services](QString name, QByteArray bytes, QStringList extensions) {
                return services->saveFile(std::move(name), std::move(bytes), std::move(extensions));
              },
          .copyText = [services](const QString& text) { services->copyText(text); }};
}

namespace {

// The owner is held weakly, but toasts is a plain reference and must live as long as the owner.
QCoro::Task<> reportWrite(QPointer<QObject> owner, ToastController& toasts, QCoro::Task<> write) {
  const OwnerGuard<QObject> guard(owner.data());
  const auto outcome = co_await awaitFor(guard, std::move(write));
  // No outcome means the owner went away first, so the coroutine ends without touching the toasts.
  if (!outcome || outcome->ok()) co_return;
  toasts.error(apiErrorMessage(outcome->error()));
}

}  // namespace

void showWriteOutcome(QObject* owner, ToastController& toasts, QCoro::Task<> write) {
  startDetached(reportWrite(QPointer<QObject>(owner), toasts, std::move(write)));
}

void ReaderServices::copyToClipboard(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

}  // namespace quorvel
