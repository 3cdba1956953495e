/*
 * Checks the people page texts at the values where their wording changes. Times are offsets from
 * one fixed moment, so results don't depend on when the tests run, and table cases stream their
 * input to identify a failing row.
 */
#include "features/people/people_format.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// UTC has no daylight saving shifts, so adding 24 * 3600 seconds is exactly one day.
const QDateTime kPeopleNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

TEST(PeopleFormat, RelativeShortStepsFromMinutesToDays) {
  struct Case {
    qint64 secondsAgo;
    const char* text;
  };
  // A negative offset lies in the future. The other rows sit at or near the steps: 59 min against
  // 60 min, 23 h against 24 h, and 36 h, still one whole day, against 48 h.
  const Case cases[] = {
      {-600, "Just now"},       {59, "Just now"},         {90, "1 min"},
      {59 * 60, "59 min"},      {60 * 60, "1 h"},         {23 * 3600, "23 h"},
      {24 * 3600, "Yesterday"}, {36 * 3600, "Yesterday"}, {48 * 3600, "2 d"},
      {30 * 86400, "30 d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relativeShort(kPeopleNow.addSecs(-c.secondsAgo), kPeopleNow), QString(c.text)) << c.secondsAgo;
}

TEST(PeopleFormat, DaysLeftRoundsWholeHoursUpAndTheSubtitleCountsThem) {
  struct Case {
    qint64 secondsAhead;
    int days;
    const char* subtitle;
  };
  // 30 minutes truncate to 0 whole hours and so 0 days; 24 hours are exactly 1 day, and one hour
  // more rounds up to 2. The singular "day" appears for 1 only.
  const Case cases[] = {
      {30 * 60, 0, "As Editor · expires in 0 days"},   {3600, 1, "As Editor · expires in 1 day"},
      {24 * 3600, 1, "As Editor · expires in 1 day"},  {25 * 3600, 2, "As Editor · expires in 2 days"},
      {-5 * 3600, 0, "As Editor · expires in 0 days"},
  };
  for (const Case& c : cases) {
    ReceivedInvitation invitation;
    invitation.role = "editor";
    invitation.expiresAt = kPeopleNow.addSecs(c.secondsAhead);
    EXPECT_EQ(daysLeft(*invitation.expiresAt, kPeopleNow), c.days) << c.secondsAhead;
    EXPECT_EQ(receivedInvitationSubtitle(invitation, kPeopleNow), QString(c.subtitle)) << c.secondsAhead;
  }
  // With no expiry set, the subtitle ends after the role.
  ReceivedInvitation noExpiry;
  EXPECT_EQ(receivedInvitationSubtitle(noExpiry, kPeopleNow), QString("As Viewer"));
}

TEST(PeopleFormat, InvitationTitleNamesTheFirstKnownInviter) {
  ReceivedInvitation invitation;
  invitation.projectName = "Thesis";
  EXPECT_EQ(receivedInvitationTitle(invitation), QString("Someone invited you to Thesis"));
  // The fields are filled from the last choice to the first, so each new one must displace the
  // text before it. The blank name must be passed over in favour of the masked address.
  invitation.maskedEmail = "a***@uni.edu";
  invitation.invitedByName = "  ";
  EXPECT_EQ(receivedInvitationTitle(invitation), QString("a***@uni.edu invited you to Thesis"));
  invitation.invitedByEmail = "grace@uni.edu";
  EXPECT_EQ(receivedInvitationTitle(invitation), QString("grace@uni.edu invited you to Thesis"));
  invitation.invitedByName = "Grace";
  EXPECT_EQ(receivedInvitationTitle(invitation), QString("Grace invited you to Thesis"));
}

TEST(PeopleFormat, OnlyASentOutcomeSaysInvitationSent) {
  struct Case {
    const char* result;
    const char* line;
  };
  const Case cases[] = {
      {"sent", "Invitation sent to a@x.io"},
      {"already_member", "a@x.io is already a member"},
      {"already_invited", "a@x.io already has a pending invitation"},
      {"member_limit_reached", "a@x.io was not invited: member limit reached"},
      {"", "a@x.io was not invited: no reason given"},
  };
  for (const Case& c : cases) {
    const InviteOutcome outcome{"a@x.io", c.result};
    EXPECT_EQ(inviteOutcomeLine(outcome), QString(c.line)) << c.result;
  }
  // The count carries no thousands separator.
  EXPECT_EQ(countedSectionLabel("Members", 1234), QString("Members · 1234"));
}

}  // namespace
}  // namespace quorvel
