#pragma once

// The shell's three conversations about self-updates: the check the user
// asks for in the Help menu, the check after launch (at most once a day) and
// the confirmation that quits, updates and reopens. Without an updater they
// do nothing. The launch check stores its time only when it found this copy
// up to date, so an offered or failed check runs again at the next launch; a
// stored time in the future (a clock that was wrong) does not hold the check
// back.

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "features/update/windows_updater.h"

namespace quorvel {

class DesktopServices;

// How long a launch check that found no update holds back the next one.
inline constexpr qint64 updateCheckIntervalMs = 24LL * 60 * 60 * 1000;

// Whether a launch check is due: no stored time, a time at least 24 hours
// old, or a time after now.
bool launchUpdateCheckDue(const std::optional<QDateTime>& lastCheck, const QDateTime& now);

struct UpdatePrompts {
  // The confirmation dialog; the design system's by default.
  using Confirm = std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message,
                                                  QString confirmLabel)>;
  // Where diagnostic lines go; the debug output by default.
  using Diagnose = std::function<void(const QString& line)>;

  DesktopServices& services;
  // The platform's updater when null.
  DesktopUpdater* updater = nullptr;
  Confirm confirm;
  Diagnose diagnose;

  [[nodiscard]] DesktopUpdater* effectiveUpdater() const;
};

QCoro::Task<> checkForDesktopUpdates(QPointer<QWidget> context, UpdatePrompts prompts);
QCoro::Task<> checkForDesktopUpdatesOnLaunch(QPointer<QWidget> context, UpdatePrompts prompts);
QCoro::Task<> offerDesktopUpdate(QPointer<QWidget> context, UpdatePrompts prompts, DesktopUpdateCheck check);

}  // namespace quorvel
