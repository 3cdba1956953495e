/*
 * Builds the account sentences by collecting the parts that apply, joining them as an English list
 * and fitting the verb to their number. Two private helpers carry the shared rules: one maps a
 * provider key to its display name and leaves the fallback to its caller, the other formats dates
 * and gives an empty text for a missing or invalid time. Nothing keeps state between calls.
 */
#include "features/account/account_wording.h"

#include <QLocale>

namespace quorvel {

namespace {

// The four names the service's keys stand for; none for any other key.
std::optional<QString> knownProviderName(const QString& key) {
  if (key == u"google") return QStringLiteral("Google");
  if (key == u"github") return QStringLiteral("GitHub");
  if (key == u"microsoft") return QStringLiteral("Microsoft");
  if (key == u"apple") return QStringLiteral("Apple");
  return std::nullopt;
}

// The C locale keeps the month names English whatever the computer's language. The time is made
// local before its date is taken, so 23:30 UTC on 5 March reads as 6 March on a computer at UTC+1.
QString englishDate(const std::optional<QDateTime>& time, const char* pattern) {
  if (!time || !time->isValid()) return {};
  return QLocale::c().toString(time->toLocalTime().date(), QLatin1String(pattern));
}

}  // namespace

QString joinNames(const QList<QString>& names) {
  if (names.isEmpty()) return {};
  if (names.size() == 1) return names.first();
  // With two names the front part is a single name, so no comma appears.
  return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

QString providerName(const QString& key) {
  return knownProviderName(key).value_or(QStringLiteral("that account"));
}

QString signInSummary(bool hasPassword, const QList<QString>& providerKeys, bool twoFactorOn) {
  QList<QString> parts;
  if (hasPassword) parts << QStringLiteral("Password");
  if (!providerKeys.isEmpty()) {
    QList<QString> names;
    for (const QString& key : providerKeys) names << knownProviderName(key).value_or(key);
    parts << QStringLiteral("linked ") + joinNames(names) + QStringLiteral(" sign-ins");
  }
  // This part is added in either case, so `parts` holds one to three entries and the text has a
  // first character to capitalise below.
  parts << (twoFactorOn ? QStringLiteral("two-factor codes") : QStringLiteral("two-factor sign-in"));
  // Three parts take a comma before "and"; fewer read as plain names.
  QString text = parts.size() == 3
                     ? parts[0] + QStringLiteral(", ") + parts[1] + QStringLiteral(", and ") + parts[2]
                     : joinNames(parts);
  text[0] = text[0].toUpper();
  text += parts.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are");
  return text + QStringLiteral(" managed under Sign-in & security.");
}

QString credentialSummary(bool hasPassword, qint64 linkedCount) {
  if (!hasPassword) return QStringLiteral("SINGLE SIGN-ON ONLY");
  return QStringLiteral("PASSWORD + ") + QString::number(linkedCount) + QStringLiteral(" LINKED ACCOUNT") +
         (linkedCount == 1 ? QString() : QStringLiteral("S"));
}

QString browserSessionsLine(qint64 otherBrowsers) {
  if (otherBrowsers < 1) return QStringLiteral("No browsers are signed in to this account.");
  return QString::number(otherBrowsers) + QStringLiteral(" browser") +
         (otherBrowsers == 1 ? QStringLiteral(" is") : QStringLiteral("s are")) +
         QStringLiteral(" signed in to this account.");
}

QString accountShortDate(const std::optional<QDateTime>& time) { return englishDate(time, "d MMM yyyy"); }

QString accountLongDate(const std::optional<QDateTime>& time) { return englishDate(time, "d MMMM yyyy"); }

}  // namespace quorvel
