/*
 * Builds the status line, short times and grouped counts as plain strings from their arguments
 * alone. Both time functions take the present moment as a parameter and share two formatters,
 * which turn a time into local time before reading its hour or date. The locale is fixed, so the
 * texts don't follow the computer's language settings.
 */
#include "state/sync_status.h"

#include <QLocale>
#include <QStringList>

namespace quorvel {

namespace {

const QLocale& appLocale() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QString hourMinute(const QDateTime& time) {
  return appLocale().toString(time.toLocalTime().time(), QStringLiteral("HH:mm"));
}
QString dayMonth(const QDateTime& time) {
  return appLocale().toString(time.toLocalTime().date(), QStringLiteral("d MMM")).toUpper();
}

}  // namespace

QString syncStatusLabel(int conflicts, const std::optional<QDateTime>& lastSyncAt, bool online, bool syncing,
                        int waiting, const QDateTime& now) {
  QStringList parts;
  if (waiting > 0) parts << QString::number(waiting) + QStringLiteral(" WAITING");
  if (conflicts > 0) {
    parts << QString::number(conflicts) + QStringLiteral(" CONFLICT") +
                 (conflicts == 1 ? QString() : QStringLiteral("S"));
  }
  const QString separator = QStringLiteral(" · ");
  // Offline wins over a running sync and keeps the counts; a running sync hides them.
  if (!online) return (QStringList{QStringLiteral("OFFLINE")} + parts).join(separator);
  if (syncing) return QStringLiteral("SYNCING…");
  if (!parts.isEmpty()) return parts.join(separator);
  if (!lastSyncAt || !lastSyncAt->isValid()) return QStringLiteral("NOT SYNCED YET");

  const qint64 seconds = lastSyncAt->secsTo(now);
  // A last sync later than now gives negative seconds and lands here too. From 90 seconds the
  // minutes count: 90 / 60 gives 1.
  if (seconds < 90) return QStringLiteral("SYNCED JUST NOW");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QStringLiteral("SYNCED %1 MIN AGO").arg(minutes);
  if (lastSyncAt->toLocalTime().date() == now.toLocalTime().date()) {
    return QStringLiteral("SYNCED ") + hourMinute(*lastSyncAt);
  }
  return QStringLiteral("SYNCED ") + dayMonth(*lastSyncAt);
}

QString shortWhen(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time || !time->isValid()) return QString();
  // Calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already one day back.
  const qint64 days = time->toLocalTime().date().daysTo(now.toLocalTime().date());
  if (days < 1) return hourMinute(*time);
  if (days == 1) return QStringLiteral("YESTERDAY");
  // Two to six days back name the weekday; at seven it would be today's own name.
  if (days > 6) return dayMonth(*time);
  return appLocale().toString(time->toLocalTime().date(), QStringLiteral("ddd")).toUpper();
}

QString formatCount(qint64 number) { return appLocale().toString(number); }

}  // namespace quorvel
