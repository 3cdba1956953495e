#include "desktop/pages/reader/reader_format.h"

#include <algorithm>

namespace quorvel {

namespace {

QString ago(qint64 count, const char* unit) {
  return QStringLiteral("%1 %2%3 ago")
      .arg(count)
      .arg(QLatin1String(unit))
      .arg(count == 1 ? QLatin1String() : QLatin1String("s"));
}

}  // namespace

QString relativeWhen(const QDateTime& time, const QDateTime& now) {
  // Each unit is the truncated quotient of the one before, so 119 seconds
  // read as one minute and 47 hours as one day.
  const qint64 micros = time.msecsTo(now) * 1000;
  if (micros < 0) return QStringLiteral("just now");
  const qint64 seconds = micros / 1'000'000;
  const qint64 minutes = seconds / 60;
  const qint64 hours = minutes / 60;
  const qint64 days = hours / 24;
  if (seconds < 60) return QStringLiteral("just now");
  if (minutes < 60) return ago(minutes, "minute");
  if (hours < 24) return ago(hours, "hour");
  if (days < 7) return ago(days, "day");
  if (days < 28) return ago(days / 7, "week");
  if (days < 360) return ago(std::max<qint64>(1, days / 30), "month");
  return ago(std::max<qint64>(1, days / 365), "year");
}

QString relativeWhen(const QDateTime& time) { return relativeWhen(time, QDateTime::currentDateTimeUtc()); }

}  // namespace quorvel
