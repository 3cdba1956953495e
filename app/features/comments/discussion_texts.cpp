/*
 * Builds the short English labels of a discussion from plain values, with no state and with a
 * fallback text where a name or time is missing.
 */
#include "features/comments/discussion_texts.h"

#include <QLocale>
#include <QRegularExpression>

namespace quorvel {

QString relativeCommentTime(const std::optional<QDateTime>& time, const QDateTime& now,
                            const QTimeZone& zone) {
  if (!time || !time->isValid()) return QStringLiteral("NOW");
  const qint64 seconds = time->secsTo(now);
  // A time ahead of `now` gives a negative difference and so also reads "NOW".
  if (seconds < 60) return QStringLiteral("NOW");
  if (seconds < 60 * 60) return QString::number(seconds / 60) + QStringLiteral(" MIN AGO");
  // Elapsed time goes before the calendar: 23:00 read at 01:00 the next day is "2H AGO". Only from
  // 24 hours on do the days in `zone` decide.
  if (seconds < 24 * 60 * 60) return QString::number(seconds / 3600) + QStringLiteral("H AGO");
  const QDate then = time->toTimeZone(zone).date();
  if (then.daysTo(now.toTimeZone(zone).date()) == 1) return QStringLiteral("YESTERDAY");
  return QLocale(QLocale::English).toString(then, QStringLiteral("d MMM")).toUpper();
}

QString firstNameOf(const QString& name) {
  const QString trimmed = name.trimmed();
  static const QRegularExpression space(QStringLiteral("\\s"));
  const qsizetype end = trimmed.indexOf(space);
  return end < 0 ? trimmed : trimmed.left(end);
}

QString formatAddedBy(const std::optional<QString>& name, const std::optional<QDateTime>& time) {
  QStringList parts;
  if (name) parts << *name;
  if (time && time->isValid())
    parts << QLocale(QLocale::English).toString(time->date(), QStringLiteral("d MMM yyyy"));
  return parts.isEmpty() ? QStringLiteral("\u2014") : parts.join(QStringLiteral(" · "));
}

QString replyPlaceholder(const std::optional<QString>& name) {
  // An empty name is treated like none, which covers a reply to a row whose author name is blank.
  if (name && !name->isEmpty()) return QStringLiteral("Reply to ") + *name;
  return QStringLiteral("Add a comment");
}

}  // namespace quorvel
