/*
 * Role keys, timestamps and presence records become display text here, and absent or unknown
 * values get a general wording instead of an error. roleTitle is the base for the texts that
 * mention a role, and peopleAgo for the last-active line, so a change of wording in either shows
 * up in the others. No state is kept between calls apart from constant patterns and a constant
 * list.
 */
#include "desktop/pages/people/people_format.h"

#include <QRegularExpression>

#include <cmath>

#include "data/api/presence_member.h"

namespace quorvel {

QString roleTitle(const QString& role) {
  if (role == QLatin1String("owner")) return QStringLiteral("Owner");
  if (role == QLatin1String("admin")) return QStringLiteral("Admin");
  if (role == QLatin1String("editor")) return QStringLiteral("Editor");
  if (role == QLatin1String("commenter")) return QStringLiteral("Commenter");
  return QStringLiteral("Viewer");
}

QString peopleAgo(const QDateTime& time, const QDateTime& now) {
  const qint64 seconds = time.secsTo(now);
  // A time in the future gives a negative count and also reads "just now". The divisions below
  // drop the remainder, so 90 seconds are 1 minute.
  if (seconds < 60) return QStringLiteral("just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min ago");
  const qint64 hours = minutes / 60;
  if (hours < 24)
    return QString::number(hours) + (hours == 1 ? QStringLiteral(" hour ago") : QStringLiteral(" hours ago"));
  // Yesterday's local date lies within two days of now, give or take a
  // change of summer time or of a zone's offset; three days back and more
  // the local dates, and their time-zone lookups, are not needed.
  if (hours < 72) {
    const QDateTime local = time.toLocalTime();
    // Under 24 hours the hour count has already won, even across midnight. From there the date
    // decides: at 15:00, 25 hours back is "Yesterday 14:00", but at 00:30 it is 23:30 two dates
    // earlier and falls through to "1 day ago".
    if (local.date() == now.toLocalTime().date().addDays(-1))
      return QStringLiteral("Yesterday ") + local.toString(QStringLiteral("HH:mm"));
  }
  const qint64 days = hours / 24;
  if (days < 14)
    return QString::number(days) + (days == 1 ? QStringLiteral(" day ago") : QStringLiteral(" days ago"));
  // Weeks start at 14 days and months at 60, so both counts are at least 2 and need no singular:
  // 59 days give 8 weeks, 60 give 2 months.
  if (days < 60) return QString::number(days / 7) + QStringLiteral(" weeks ago");
  return QString::number(days / 30) + QStringLiteral(" months ago");
}

QString peopleLastActive(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return QStringLiteral("Not opened yet");
  const QString ago = peopleAgo(*time, now);
  if (ago == QLatin1String("just now")) return QStringLiteral("Active just now");
  // Only the first letter is lowered, for "Yesterday"; a leading digit is unchanged.
  return QStringLiteral("Active ") + ago.left(1).toLower() + ago.mid(1);
}

std::pair<bool, QString> peopleDoingOf(const PresenceMember& presence) {
  // Idleness is tested before the view, so an idle person is not shown as editing.
  if (presence.idle()) {
    const std::optional<qint64> seconds = presence.idleForSeconds();
    if (seconds && *seconds != 0) {
      // Rounds to the nearest minute with halves going up, and not below 1: 150 seconds are 2.5
      // and give 3, while 20 seconds round to 0 and are raised to 1.
      const qint64 minutes = std::max<qint64>(1, static_cast<qint64>(std::floor(*seconds / 60.0 + 0.5)));
      return {false, QStringLiteral("Idle for ") + QString::number(minutes) + QStringLiteral(" min")};
    }
    return {false, QStringLiteral("Idle in the project")};
  }
  const std::optional<QString> view = presence.view();
  // An absent view compares unequal to the literal, so it passes on to the last return.
  if (view == QLatin1String("writing")) {
    const bool editing = presence.detail().value_or(QString()).toLower().startsWith(QLatin1String("editing"));
    return {editing, presence.location()};
  }
  static const QStringList located = {QStringLiteral("reader"),   QStringLiteral("library"),
                                      QStringLiteral("discover"), QStringLiteral("ask"),
                                      QStringLiteral("people"),   QStringLiteral("settings")};
  if (view && located.contains(*view)) return {false, presence.location()};
  return {false, presence.locationLabel().value_or(QStringLiteral("In the project"))};
}

QString peopleFirstName(const std::optional<QString>& name, const QString& email) {
  QString text = name.value_or(QString()).trimmed();
  if (text.isEmpty()) {
    const qsizetype at = email.indexOf(u'@');
    // Without an @ the whole address serves as the name.
    text = at < 0 ? email : email.left(at);
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return text.trimmed().split(blanks).value(0);
}

QString peopleRoleWithArticle(const QString& role) {
  const QString title = roleTitle(role);
  // roleTitle gives a non-empty title for any key, so there is a first letter to test.
  const bool vowel = QStringLiteral("AEIOU").contains(title.left(1));
  return (vowel ? QStringLiteral("an ") : QStringLiteral("a ")) + title;
}

QString peoplePermissionSource(bool grantable, bool isOverride, const QString& role) {
  // This comes first, so an override on a permission that cannot be granted still reads "Owner
  // only".
  if (!grantable) return QStringLiteral("Owner only");
  if (isOverride) return QStringLiteral("Custom");
  return QStringLiteral("From ") + roleTitle(role);
}

QString peopleActivityTime(const QDateTime& local, const QLocale& locale) {
  // The short date with its year in full: "yy" becomes "yyyy", a "yyyy"
  // stays as it is.
  QString date = locale.dateFormat(QLocale::ShortFormat);
  // The lookarounds accept a run of one or two y that touches no further y, so "M/d/yy" becomes
  // "M/d/yyyy" and no part of "yyyy" matches.
  static const QRegularExpression shortYear(QStringLiteral("(?<!y)y{1,2}(?!y)"));
  date.replace(shortYear, QStringLiteral("yyyy"));
  return locale.toString(local.date(), date) + QLatin1Char(' ') +
         locale.toString(local.time(), QLocale::ShortFormat);
}

QString peopleAskForRoleText(const std::optional<QString>& ownerName) {
  // A name of blanks alone is treated like a missing one.
  const QString name = ownerName.value_or(QString()).trimmed();
  const QString start = QStringLiteral(
      "You can see who else is here and what each role allows, but not invite people, change roles or manage "
      "the share link. Ask ");
  if (name.isEmpty()) return start + QStringLiteral("the owner for a different role.");
  return start + name + QStringLiteral(" — the owner — for a different role.");
}

}  // namespace quorvel
