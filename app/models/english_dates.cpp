/*
 * Builds its dates in layers: the short date is the day and month plus the year, and the month
 * comes from a fixed table.
 */
#include "models/english_dates.h"

namespace quorvel {

QString englishMonthAbbreviation(int month) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return {};
  return QLatin1String(months[month - 1]);
}

QString englishDayMonth(const QDate& date) {
  if (!date.isValid()) return {};
  return QString::number(date.day()) + u' ' + englishMonthAbbreviation(date.month());
}

QString englishShortDate(const QDate& date) {
  // An invalid date has the year 0, so without this check the result would be " 0" and not empty.
  if (!date.isValid()) return {};
  return englishDayMonth(date) + u' ' + QString::number(date.year());
}

}  // namespace quorvel
