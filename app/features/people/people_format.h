#pragma once

// The short texts of the tablet's people page: counted captions, the age of
// an activity entry, the days an invitation has left, the lines of a received
// invitation and what became of each invited address.

#include <QDateTime>
#include <QString>

#include "models/people.h"

namespace quorvel {

// "Members · 12": the count in plain digits.
QString countedSectionLabel(const QString& label, qsizetype count);
// "Just now", "5 min", "3 h", "Yesterday" or "4 d" from `time` to `now`;
// a time in the future is "Just now".
QString relativeShort(const QDateTime& time, const QDateTime& now);
// The whole days left until `expiry`, rounded up from whole hours; 0 once
// less than an hour is left or the expiry has passed.
int daysLeft(const QDateTime& expiry, const QDateTime& now);
QString receivedInvitationTitle(const ReceivedInvitation& invitation);
QString receivedInvitationSubtitle(const ReceivedInvitation& invitation, const QDateTime& now);
// "Invitation sent to …" only for an address the service sent to; the
// others say why nothing went out.
QString inviteOutcomeLine(const InviteOutcome& outcome);
// Whether the outcome's address got an invitation.
bool inviteOutcomeSent(const InviteOutcome& outcome);

}  // namespace quorvel
