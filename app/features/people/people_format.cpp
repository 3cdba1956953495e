/*
 * Turns people, activity and invitation data into short display texts. The functions keep no
 * state, and the current time comes in as `now`, so equal arguments give equal texts. The subtitle
 * of a received invitation takes its day count from daysLeft, its title takes the first usable
 * inviter text, and inviteOutcomeLine picks its sentence from the outcome's result string.
 */
#include "features/people/people_format.h"

#include <cmath>

namespace quorvel {

namespace {

// The first of the texts that is present and not blank.
std::optional<QString> peopleFormatFirstPresent(std::initializer_list<const std::optional<QString>*> texts) {
  for (const std::optional<QString>* text : texts)
    if (*text && !(*text)->trimmed().isEmpty()) return **text;
  return std::nullopt;
}

}  // namespace

QString countedSectionLabel(const QString& label, qsizetype count) {
  return label + QStringLiteral(" · ") + QString::number(count);
}

QString relativeShort(const QDateTime& time, const QDateTime& now) {
  // Division truncates towards zero: 59 s gives 0 and 90 s gives 1. A future time gives zero or
  // less, which the first check catches.
  const qint64 minutes = time.secsTo(now) / 60;
  if (minutes < 1) return QStringLiteral("Just now");
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  const qint64 hours = minutes / 60;
  if (hours < 24) return QString::number(hours) + QStringLiteral(" h");
  const qint64 days = hours / 24;
  if (days >= 2) return QString::number(days) + QStringLiteral(" d");
  // Only one full 24-hour span is left here, so 36 hours (36 / 24 = 1) count as yesterday whatever
  // the calendar date.
  return QStringLiteral("Yesterday");
}

int daysLeft(const QDateTime& expiry, const QDateTime& now) {
  const qint64 hours = now.secsTo(expiry) / 3600;  // truncated towards zero
  if (hours <= 0) return 0;
  // 25 hours give ceil(1.04) = 2 days, while 24 h 59 min is first cut to 24 hours and gives 1.
  return int(std::ceil(double(hours) / 24.0));
}

QString receivedInvitationTitle(const ReceivedInvitation& invitation) {
  const QString who = peopleFormatFirstPresent(
                          {&invitation.invitedByName, &invitation.invitedByEmail, &invitation.maskedEmail})
                          .value_or(QStringLiteral("Someone"));
  return who + QStringLiteral(" invited you to ") + invitation.projectName;
}

QString receivedInvitationSubtitle(const ReceivedInvitation& invitation, const QDateTime& now) {
  QString text = QStringLiteral("As ") + roleLabel(invitation.role);
  if (invitation.expiresAt) {
    const int days = daysLeft(*invitation.expiresAt, now);
    text += QStringLiteral(" · expires in ") + QString::number(days) +
            (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
  }
  return text;
}

bool inviteOutcomeSent(const InviteOutcome& outcome) { return outcome.result == QStringLiteral("sent"); }

QString inviteOutcomeLine(const InviteOutcome& outcome) {
  if (inviteOutcomeSent(outcome)) return QStringLiteral("Invitation sent to ") + outcome.email;
  if (outcome.result == QStringLiteral("already_member"))
    return outcome.email + QStringLiteral(" is already a member");
  if (outcome.result == QStringLiteral("already_invited"))
    return outcome.email + QStringLiteral(" already has a pending invitation");
  QString reason = outcome.result;
  // An unlisted result is made readable, so "member_limit_reached" becomes "member limit reached".
  // Underscores alone turn into blanks and fall to the default reason.
  reason.replace(QLatin1Char('_'), QLatin1Char(' '));
  if (reason.trimmed().isEmpty()) reason = QStringLiteral("no reason given");
  return outcome.email + QStringLiteral(" was not invited: ") + reason;
}

}  // namespace quorvel
