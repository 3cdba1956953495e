/*
 * These tests pin the exact wording of the people page and of the invitation draft, mostly through
 * tables of input and expected text. Times are counted from a fixed "now" handed to the functions,
 * so the results do not depend on the day of the run. Presence records are built from JSON text,
 * which takes their accessors through the test as well. Loops over tables of cases add the input
 * to the failure message where the values alone would not name the row.
 */
#include "desktop/pages/people/people_format.h"

#include <gtest/gtest.h>

#include "data/api/presence_member.h"
#include "desktop/pages/people/invite_draft.h"
#include "models/json.h"

namespace quorvel {
namespace {

TEST(PeopleAgo, CountsByTheBoundariesAndYesterdayByTheCalendar) {
  // The mid-afternoon hour matters: 25 and 30 hours back both land on the previous date, at 14:00
  // and 09:00.
  const QDateTime now(QDate(2026, 5, 14), QTime(15, 0));
  struct Case {
    qint64 secondsBack;
    const char* text;
  };
  // The rows sit on both sides of the limits: 59 and 60 seconds, 59 and 60 minutes, 13 and 14
  // days, 59 and 60 days. The negative first row is a time after "now".
  const Case cases[] = {
      {-30, "just now"},
      {59, "just now"},
      {60, "1 min ago"},
      {90, "1 min ago"},
      {59 * 60, "59 min ago"},
      {60 * 60, "1 hour ago"},
      {2 * 3600, "2 hours ago"},
      {23 * 3600 + 59 * 60, "23 hours ago"},
      {25 * 3600, "Yesterday 14:00"},
      {30 * 3600, "Yesterday 09:00"},
      {13 * 86400, "13 days ago"},
      {14 * 86400, "2 weeks ago"},
      {20 * 86400, "2 weeks ago"},
      {59 * 86400, "8 weeks ago"},
      {60 * 86400, "2 months ago"},
      {89 * 86400, "2 months ago"},
      {90 * 86400, "3 months ago"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(peopleAgo(now.addSecs(-c.secondsBack), now), QString(c.text)) << c.secondsBack;
  // Shortly after midnight, 25 hours back lies two calendar days back.
  const QDateTime early(QDate(2026, 5, 14), QTime(0, 30));
  // 00:30 on the 14th less 25 hours is 23:30 on the 12th, while yesterday is the 13th, so the day
  // count answers.
  EXPECT_EQ(peopleAgo(early.addSecs(-25 * 3600), early), QString("1 day ago"));
  // The hour and minute keep their leading zeros.
  EXPECT_EQ(peopleAgo(QDateTime(QDate(2026, 5, 13), QTime(7, 5)), now), QString("Yesterday 07:05"));
}

TEST(PeopleFormat, LastActiveFirstNameArticleAndSource) {
  const QDateTime now(QDate(2026, 5, 14), QTime(15, 0));
  EXPECT_EQ(peopleLastActive(std::nullopt, now), QString("Not opened yet"));
  EXPECT_EQ(peopleLastActive(now.addSecs(-10), now), QString("Active just now"));
  EXPECT_EQ(peopleLastActive(now.addDays(-3), now), QString("Active 3 days ago"));
  // Same moment as the "Yesterday 14:00" row above, with the first letter lowered inside the
  // sentence.
  EXPECT_EQ(peopleLastActive(now.addSecs(-25 * 3600), now), QString("Active yesterday 14:00"));
  // Outer blanks are cut and a run of inner blanks counts as one separator. The next two lines
  // cover the fallback to the address: a dot before the @ does not split the name, and an address
  // without an @ is used whole.
  EXPECT_EQ(peopleFirstName(QString("  Grace   Brewster Hopper "), "g@x.io"), QString("Grace"));
  EXPECT_EQ(peopleFirstName(std::nullopt, "ada.l@uni.edu"), QString("ada.l"));
  EXPECT_EQ(peopleFirstName(QString("   "), "plain"), QString("plain"));
  // "wizard" is no known role and takes the title and the article of Viewer.
  const std::pair<const char*, const char*> articles[] = {
      {"owner", "an Owner"},        {"admin", "an Admin"},  {"editor", "an Editor"},
      {"commenter", "a Commenter"}, {"viewer", "a Viewer"}, {"wizard", "a Viewer"}};
  for (const auto& [role, text] : articles) EXPECT_EQ(peopleRoleWithArticle(role), QString(text));
  // Both reasons apply here, and the one about granting must win over the override.
  EXPECT_EQ(peoplePermissionSource(false, true, "editor"), QString("Owner only"));
  EXPECT_EQ(peoplePermissionSource(true, true, "editor"), QString("Custom"));
  EXPECT_EQ(peoplePermissionSource(true, false, "odd"), QString("From Viewer"));
}

// The activity tooltip names the whole year, in the locale's order.
TEST(PeopleFormat, ActivityTimeHasTheWholeYearAndTheViewerBannerNamesTheOwnerOnce) {
  const QDateTime at(QDate(2025, 5, 14), QTime(15, 7));
  QString us = peopleActivityTime(at, QLocale(QLocale::English, QLocale::UnitedStates));
  // Some locale data puts a narrow no-break space before PM. Turning it into a plain space lets
  // the comparison hold with either kind.
  us.replace(QChar(0x202F), QLatin1Char(' '));
  EXPECT_EQ(us, QStringLiteral("5/14/2025 3:07 PM"));
  // Only the date is compared for these two locales, which leaves the form of their times open.
  EXPECT_TRUE(peopleActivityTime(at, QLocale(QLocale::German, QLocale::Germany)).startsWith("14.05.2025"));
  EXPECT_TRUE(
      peopleActivityTime(at, QLocale(QLocale::English, QLocale::UnitedKingdom)).startsWith("14/05/2025"));

  EXPECT_TRUE(peopleAskForRoleText(QStringLiteral("Ada Lovelace"))
                  .endsWith("Ask Ada Lovelace — the owner — for a different role."));
  // A missing name and an empty one must give the same sentence.
  for (const std::optional<QString>& unknown :
       {std::optional<QString>(), std::optional<QString>(QString())}) {
    const QString text = peopleAskForRoleText(unknown);
    EXPECT_TRUE(text.endsWith("Ask the owner for a different role.")) << text.toStdString();
    // The count would be 2 if the fallback words were put in the place of the name in the other
    // sentence.
    EXPECT_EQ(text.count(QStringLiteral("the owner")), 1) << text.toStdString();
  }
}

TEST(PeopleDoing, IdleWritingAndOtherViews) {
  struct Case {
    const char* json;
    bool editing;
    const char* text;
  };
  // 20 seconds would round to 0 and must show 1, and 150 seconds are 2.5 minutes and must show 3.
  // Zero and absent seconds share one text. The two writing rows differ in the first word of the
  // detail, which is matched without regard to case. "overview" is outside the list of located
  // views, so its detail is left out, and "elsewhere" has no label at all and gets the general
  // text.
  const Case cases[] = {
      {R"({"idle":true,"idle_for_seconds":20})", false, "Idle for 1 min"},
      {R"({"idle":true,"idle_for_seconds":150})", false, "Idle for 3 min"},
      {R"({"idle":true,"idle_for_seconds":0})", false, "Idle in the project"},
      {R"({"idle":true})", false, "Idle in the project"},
      {R"({"view":"writing","location":"Thesis","detail":"EDITING chapter 2"})", true,
       "Thesis · EDITING chapter 2"},
      {R"({"view":"writing","location":"Thesis","detail":"Reading chapter 2"})", false,
       "Thesis · Reading chapter 2"},
      {R"({"view":"overview","location":"Overview","detail":"goals"})", false, "Overview"},
      {R"({"view":"elsewhere"})", false, "In the project"},
  };
  for (const Case& c : cases) {
    const PresenceMember presence(shareJson(Json::parse(c.json)), std::nullopt);
    const auto [editing, text] = peopleDoingOf(presence);
    EXPECT_EQ(editing, c.editing) << c.json;
    EXPECT_EQ(text, QString(c.text)) << c.json;
  }
}

TEST(InviteDraft, AddsWithoutCaseDuplicatesAndNamesEachProblem) {
  // The first piece repeats the existing entry and is dropped, so the older spelling stays. The
  // second and third differ in case alone and add one entry, and the double space before "cy"
  // produces no empty piece.
  EXPECT_EQ(addEmails({"Ada@Uni.edu"}, "ada@uni.edu, bo@x.io;BO@x.io  cy"),
            (QStringList{"Ada@Uni.edu", "bo@x.io", "cy"}));
  const QStringList members{"Ada@Uni.edu"};
  const QStringList invited{"bo@x.io"};
  struct Case {
    const char* address;
    std::optional<DraftProblem> problem;
  };
  // The invalid rows each break the pattern in one way: no dot after the @, two @ in a row, and
  // two @ apart.
  const Case cases[] = {
      {"ADA@UNI.EDU", DraftProblem::member},  {"bo@x.io", DraftProblem::invited},
      {"nodot@host", DraftProblem::invalid},  {"two@@x.io", DraftProblem::invalid},
      {"ada@uni@edu", DraftProblem::invalid}, {"new@uni.ac.uk", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(draftProblem(c.address, members, invited), c.problem) << c.address;
  EXPECT_EQ(draftProblem("ada@uni.edu", members, {"ada@uni.edu"}), DraftProblem::member)
      << "a member's address wins over an invitation";
  // Zero and one share the label without a number; counting starts at two.
  EXPECT_EQ(inviteSendLabel(0), QString("Send invite"));
  EXPECT_EQ(inviteSendLabel(1), QString("Send invite"));
  EXPECT_EQ(inviteSendLabel(3), QString("Send 3 invites"));
  // Comparing only the start checks the singular and plural forms and leaves the closing sentence
  // open.
  EXPECT_TRUE(inviteDraftSummary(1, "Editor").startsWith("1 person will be invited as Editor."));
  EXPECT_TRUE(inviteDraftSummary(2, "Viewer").startsWith("2 people will be invited as Viewer."));
}

}  // namespace
}  // namespace quorvel
