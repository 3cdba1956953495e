/*
 * Coroutines that ask an updater for a newer version and report through toasts, a confirmation and
 * a quit. The menu check awaits offerDesktopUpdate directly, while the launch check only shows a
 * toast whose button starts it. Each builds an OwnerGuard on the services before it first suspends
 * and tests it before using them again, because the application may be torn down while a check or
 * download is pending.
 */
#include "desktop/chrome/update_prompts.h"

#include <QDebug>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/state/window_close_coordinator.h"
#include "desktop/widgets/d_overlays.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

void toast(DesktopServices& services, const QString& text, bool error = false,
           std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {}) {
  services.showMessage(text, AppHost::MessageOptions{std::move(actionLabel), error, std::move(onAction)});
}

void diagnose(const UpdatePrompts& prompts, const QString& line) {
  if (prompts.diagnose) {
    prompts.diagnose(line);
  } else {
    // Without noquote, QDebug would print the QString in quotation marks with its special
    // characters escaped.
    qDebug().noquote() << line;
  }
}

}  // namespace

// With a check stored at 11:00 and now at 12:00, age is 3,600,000 ms, below the 86,400,000 ms
// interval, so no check is due.
bool launchUpdateCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now) {
  // The validity test matters because msecsTo returns 0 for an invalid time, which would pass for
  // a check made this instant.
  if (!lastCheck || !lastCheck->isValid()) return true;
  const qint64 age = lastCheck->msecsTo(now);
  // A time in the future means the clock was wrong when it was stored;
  // counting it as recent would hold every later check back until then.
  if (age < 0) return true;
  return age >= updateCheckIntervalMs;
}

// An updater set in the prompts wins over the platform's. The result is null when there is
// neither, so callers must test it.
DesktopUpdater* UpdatePrompts::effectiveUpdater() const {
  if (updater) return updater;
  DesktopPlatform* platform = services.platform();
  return platform ? platform->updater() : nullptr;
}

// The parameters are taken by value so that they live in the coroutine's frame across suspensions.
// The copied prompts still hold the services by reference, which is why the guard is needed.
QCoro::Task<> checkForDesktopUpdates(QPointer<QWidget> context, UpdatePrompts prompts) {
  DesktopUpdater* updater = prompts.effectiveUpdater();
  if (!updater) co_return;
  const OwnerGuard guard(&prompts.services);
  toast(prompts.services, QStringLiteral("Checking for updates…"));
  const DesktopUpdateCheck check = co_await updater->check();
  if (!guard) co_return;
  if (check.errorMessage) {
    toast(prompts.services, QStringLiteral("Couldn't check for updates: ") + *check.errorMessage, true);
    co_return;
  }
  if (!check.available) {
    toast(prompts.services, QStringLiteral("Quorvel %1 is up to date.").arg(check.currentVersion));
    co_return;
  }
  // Only the dialog needs the widget, so its loss is tested after the error and up-to-date toasts,
  // which are shown without one.
  if (!context) co_return;
  co_await offerDesktopUpdate(context, std::move(prompts), check);
}

QCoro::Task<> offerDesktopUpdate(QPointer<QWidget> context, UpdatePrompts prompts, DesktopUpdateCheck check) {
  DesktopUpdater* updater = prompts.effectiveUpdater();
  if (!updater) co_return;
  const OwnerGuard guard(&prompts.services);
  const QString title = QStringLiteral("Update Quorvel");
  const QString message =
      QStringLiteral("Quorvel %1 is available (you have %2). Quorvel will quit, update and reopen.")
          .arg(check.latestVersion, check.currentVersion);
  const QString confirmLabel = QStringLiteral("Quit and update");
  bool confirmed = false;
  if (prompts.confirm) {
    confirmed = co_await prompts.confirm(context, title, message, confirmLabel);
  } else {
    confirmed = co_await confirmDialog(context, title, message, confirmLabel);
  }
  if (!guard || !confirmed) co_return;
  // The coordinator is looked up before prepare(), so nothing is fetched when there is no way to
  // quit afterwards.
  auto* closer = prompts.services.lookup<WindowCloseCoordinator>();
  if (!closer) {
    toast(prompts.services, QStringLiteral("Couldn't start the update. Try again in a moment."), true);
    co_return;
  }
  toast(prompts.services, QStringLiteral("Getting the update ready…"));
  const std::optional<QString> problem = co_await updater->prepare();
  if (!guard) co_return;
  if (problem) {
    toast(prompts.services, QStringLiteral("Couldn't get the update: ") + *problem, true);
    co_return;
  }
  const QPointer<WindowCloseCoordinator> coordinator(closer);
  WindowCloseCoordinator::BeforeExit start = [updater] { return updater->startUpdateAfterExit(); };
  const auto ended = co_await awaitFor(guard, coordinator->quit(std::move(start)));
  // A result that is absent or ok ends quietly; only a reported error reaches the lines below.
  if (!ended || ended->ok()) co_return;
  diagnose(prompts, QStringLiteral("Update helper did not start: ") + apiErrorMessage(ended->error()));
  toast(prompts.services, QStringLiteral("Couldn't start the update."), true);
}

QCoro::Task<> checkForDesktopUpdatesOnLaunch(QPointer<QWidget> context, UpdatePrompts prompts) {
  DesktopUpdater* updater = prompts.effectiveUpdater();
  if (!updater) co_return;
  const OwnerGuard guard(&prompts.services);
  PreferencesController& preferences = prompts.services.preferences();
  // This runs before check(), so a launch within the interval does not ask the updater at all.
  if (!launchUpdateCheckDue(preferences.lastUpdateCheck, QDateTime::currentDateTime())) co_return;
  const DesktopUpdateCheck check = co_await updater->check();
  if (!guard) co_return;
  if (check.errorMessage) {
    diagnose(prompts, QStringLiteral("Update check failed: ") + *check.errorMessage);
    co_return;
  }
  if (check.available) {
    // The button can be pressed after this coroutine has finished, so the lambda keeps its own
    // copies and tests the widget again at that moment.
    auto offer = [context, prompts, check] {
      if (context) startDetached(offerDesktopUpdate(context, prompts, check));
    };
    toast(prompts.services, QStringLiteral("Quorvel %1 is available.").arg(check.latestVersion), false,
          QStringLiteral("Update"), std::move(offer));
    co_return;
  }
  // The time is read after the answer arrives, so the interval counts from the end of the check.
  const QDateTime now = QDateTime::currentDateTime();
  auto stamp = [now](PreferencesController& stored) { stored.lastUpdateCheck = now; };
  co_await preferences.update(stamp);
}

}  // namespace quorvel
