/*
 * Picks the wording of the notification list from the connection, the last load and the local
 * date, without keeping any state.
 */
#include "features/notifications/activity_texts.h"

#include <QLocale>

namespace quorvel {

ActivityEmptyText activityEmptyText(bool online, bool lastLoadFailed) {
  if (!online)
    return {QStringLiteral("No connection"),
            QStringLiteral("Notifications will appear once this device is back online.")};
  if (lastLoadFailed)
    return {QStringLiteral("Couldn't load notifications"), QStringLiteral("Pull down to try again.")};
  return {QStringLiteral("You're all caught up"),
          QStringLiteral("Invitations, finished papers and replies will show here.")};
}

QString activityCardWhen(const QDateTime& time, const QDateTime& now) {
  const QDateTime local = time.toLocalTime();
  // The month names stay English whatever the system's language, like the fixed texts above.
  const QLocale english(QLocale::English);
  // Both times are turned to local time first, so the day changes at local midnight, not at UTC
  // midnight.
  if (local.date() == now.toLocalTime().date())
    return english.toString(local.time(), QStringLiteral("HH:mm"));
  return english.toString(local.date(), QStringLiteral("d MMM"));
}

}  // namespace quorvel
