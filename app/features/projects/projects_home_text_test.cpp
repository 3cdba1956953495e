/*
 * Pins the exact wording and the thresholds of the text and choice functions behind the projects
 * home. They get what they need as arguments, the current time included, so a test is mostly a
 * table of inputs beside the expected result. Projects come from JSON that holds just the fields a
 * case turns on, which also exercises what the functions do when a field is absent. Changing a
 * label, a limit or an order of precedence means changing the matching row here.
 */
#include "features/projects/projects_home_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A fixed noon in UTC, passed in as the present moment, keeps ages and expiries independent of the
// machine's clock and time zone.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

Project project(const char* json) { return Project::fromJson(Json::parse(json)); }

// Units change at 60 seconds, 3600 seconds, 1 day, 7 days, 30 days and 365 days, and the count is
// cut, never rounded up. An hour short of 7 days is still "6 days", and 27 days are 3 full weeks.
// Months are 30 days long, so 362 / 30 gives "12 months" before the year takes over at 365.
TEST(ProjectsHomeText, EditedAgesClimbTheLadderAndRoundTowardZero) {
  struct Case {
    qint64 secondsAgo;
    const char* expected;
  };
  const qint64 day = 86400;
  // An edit time 30 seconds ahead of now, as a skewed clock can produce, reads as "just now" and
  // not as a negative age.
  const Case cases[] = {{-30, "just now"},
                        {59, "just now"},
                        {60, "1 minute ago"},
                        {3599, "59 minutes ago"},
                        {3600, "1 hour ago"},
                        {day - 1, "23 hours ago"},
                        {day, "1 day ago"},
                        {7 * day - 3600, "6 days ago"},
                        {7 * day, "1 week ago"},
                        {27 * day, "3 weeks ago"},
                        {28 * day, "4 weeks ago"},
                        {29 * day, "4 weeks ago"},
                        {30 * day, "1 month ago"},
                        {359 * day, "11 months ago"},
                        {362 * day, "12 months ago"},
                        {365 * day, "1 year ago"},
                        {800 * day, "2 years ago"}};
  for (const Case& c : cases) {
    EXPECT_EQ(editedLabel(kNow.addSecs(-c.secondsAgo), kNow), QString(c.expected)) << c.secondsAgo;
  }
  // Without an edit time there is no age to count, so the wording stays vague.
  EXPECT_EQ(editedLabel(std::nullopt, kNow), QString("a while ago"));
}

// The span is first cut to whole hours and then divided by 24, rounding up. Half an hour is 0
// hours and so 0 days; 1 hour and 20 hours both give 1 day; 25 hours give 2. A moment 40 hours in
// the past stops at 0 instead of going negative.
TEST(ProjectsHomeText, DaysUntilAndExpiryCountWholeHoursThenRoundUp) {
  struct Case {
    qint64 secondsAhead;
    const char* until;
    const char* expires;
  };
  const Case cases[] = {
      {30 * 60, "any moment now", "Expires in 0 days"}, {3600, "tomorrow", "Expires in 1 day"},
      {20 * 3600, "tomorrow", "Expires in 1 day"},      {25 * 3600, "in 2 days", "Expires in 2 days"},
      {30 * 3600, "in 2 days", "Expires in 2 days"},    {-40 * 3600, "any moment now", "Expires in 0 days"}};
  for (const Case& c : cases) {
    // Both labels are checked against the same instant, so the two wordings cannot drift apart in
    // their day count.
    EXPECT_EQ(daysUntilLabel(kNow.addSecs(c.secondsAhead), kNow), QString(c.until)) << c.secondsAhead;
    EXPECT_EQ(expiresLabel(kNow.addSecs(c.secondsAhead), kNow), QString(c.expires)) << c.secondsAhead;
  }
}

// Zero takes the plural, and thousands get a comma. A first name is the first word after leading
// spaces; a blank or absent name gives an empty string. QString compares null and empty as equal,
// so these checks do not tell the two apart.
TEST(ProjectsHomeText, CountsAndNames) {
  EXPECT_EQ(papersLabel(1), QString("1 paper"));
  EXPECT_EQ(papersLabel(0), QString("0 papers"));
  EXPECT_EQ(papersLabel(1204), QString("1,204 papers"));
  EXPECT_EQ(othersLabel(1), QString("1 other"));
  EXPECT_EQ(othersLabel(7), QString("7 others"));
  EXPECT_EQ(firstNameOf(QString("  Ada   Lovelace ")), QString("Ada"));
  EXPECT_EQ(firstNameOf(QString("   ")), QString());
  EXPECT_EQ(firstNameOf(std::nullopt), QString());
}

// The label and the faces count from member_count, not from the length of the preview. With 9
// members and 3 previewed, the label names the user and Bea and leaves 9 - 2 = 7 others. A member
// without a name is never named but still counts as an "other" and still gets a face.
TEST(ProjectsHomeText, CardPeopleNameTheUserFirstAndCountEveryMember) {
  struct Case {
    const char* json;
    const char* label;
    int faces;
    // Members left over once the faces are drawn: 9 members with 4 faces leave 5.
    qint64 overflow;
  };
  const Case cases[] = {
      {R"({"member_count":1,"members":[{"user_id":"me","name":"Ada"}]})", "Only you", 1, 0},
      {R"({"member_count":9,"members":[{"user_id":"a","name":"Bea Lin"},{"user_id":"b","name":"Cy"},
          {"user_id":"c","name":"Di"}]})",
       "You, Bea and 7 others", 4, 5},
      {R"({"member_count":2,"members":[{"user_id":"a"}]})", "You and 1 other", 2, 0},
      {R"({"member_count":3,"members":[{"user_id":"a","name":"Bea"},{"user_id":"b"}]})",
       "You, Bea and 1 other", 3, 0},
      {R"({"member_count":3,"members":[{"user_id":"a","name":"Bea"},{"user_id":"b","name":"Cy"}]})",
       "You, Bea and Cy", 3, 0},
      {R"({"member_count":2,"members":[{"user_id":"me"},{"user_id":"a","name":"Bea"}]})", "You and Bea", 2,
       0},
      // A short preview still counts every member.
      {R"({"member_count":4,"members":[]})", "You and 3 others", 1, 3}};
  for (const Case& c : cases) {
    // Several rows do not list "me" at all; the user is then added in front, which is why three
    // previewed members make four faces.
    const CardPeople people = cardPeople(project(c.json), QString("me"));
    EXPECT_EQ(people.label, QString(c.label)) << c.json;
    EXPECT_EQ(people.faces.size(), c.faces) << c.json;
    EXPECT_EQ(people.overflow, c.overflow) << c.json;
    EXPECT_TRUE(people.faces.first().isYou);
  }
  // Here the user is listed with an avatar, so the leading face must take its details from that
  // entry rather than from a bare placeholder. The tooltip is a plain comma list, unlike the label
  // with its "and".
  const CardPeople mine =
      cardPeople(project(R"({"members":[{"user_id":"me","has_avatar":true},{"user_id":"a","name":"Bea"}]})"),
                 QString("me"));
  EXPECT_TRUE(mine.faces.first().hasAvatar()) << "the user's face uses the user's own entry";
  EXPECT_EQ(mine.tooltip, QString("You, Bea"));
}

// The index picks one of five hues, 0 to 4. The value for "abc" is pinned because another hash
// would give existing ids other colours.
TEST(ProjectsHomeText, HueIndexHashesUtf16Units) {
  EXPECT_EQ(hueIndexFor("abc"), 4);
  EXPECT_EQ(hueIndexFor(""), 0);
  // A surrogate pair counts once, as its first unit.
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(hueIndexFor(pair), hueIndexFor(QString(pair.at(0))));
  // The long id pushes the hash far enough to show a sign problem: in C++ the remainder of a
  // negative number is not positive, which would fall below 0.
  for (const QString id : {"p1", "demo-reading", "a-very-long-project-identifier-that-overflows"}) {
    EXPECT_GE(hueIndexFor(id), 0);
    EXPECT_LT(hueIndexFor(id), 5);
  }
}

// Flattens a menu into strings, with a dash for each divider, so one comparison covers the labels,
// their order and where the dividers stand.
QStringList labels(const QList<ProjectMenuEntry>& items) {
  QStringList out;
  for (const ProjectMenuEntry& item : items) out << (item.divider ? QString("—") : item.label);
  return out;
}

// An owner needs no listed permissions, while the editor's entries match the permissions given.
// Archiving replaces both editing entries with the way back, if the user may use it. The last
// entry is Delete for an owner and Leave for the other roles. Deletion outranks all this: the menu
// offers restoring and permanent removal to an owner or a holder of project.delete, and is empty
// for anyone else.
TEST(ProjectsHomeText, TheCardMenuFollowsStateRoleAndPermissions) {
  struct Case {
    const char* json;
    QStringList items;
  };
  const Case cases[] = {
      {R"({"role":"owner"})", {"Open workspace", "Rename & describe", "Archive", "—", "Delete…"}},
      {R"({"role":"owner","is_archived":true})", {"Open workspace", "Move back to active", "—", "Delete…"}},
      {R"({"role":"editor","permissions":["project.edit","project.archive"]})",
       {"Open workspace", "Rename & describe", "Archive", "—", "Leave project…"}},
      {R"({"role":"viewer","is_archived":true})", {"Open workspace", "—", "Leave project…"}},
      {R"({"role":"owner","deleted_at":"2026-03-01T00:00:00Z"})",
       {"Restore project", "—", "Delete permanently…"}},
      {R"({"role":"editor","deleted_at":"2026-03-01T00:00:00Z"})", {}},
      {R"({"role":"editor","permissions":["project.delete"],"deleted_at":"2026-03-01T00:00:00Z"})",
       {"Restore project", "—", "Delete permanently…"}}};
  for (const Case& c : cases) EXPECT_EQ(labels(projectMenuFor(project(c.json))), c.items) << c.json;
}

TEST(ProjectsHomeText, TheAboutLineExplainsAMissingDescriptionOrTheDeletion) {
  // Three days back and 27 ahead. The times pass through ISO text without fractions of a second,
  // which loses nothing because kNow falls on a whole second.
  const QDateTime deleted = kNow.addDays(-3);
  const QDateTime purge = kNow.addDays(27);
  const std::string deletedJson = R"({"role":"owner","deleted_at":")" +
                                  deleted.toString(Qt::ISODate).toStdString() + R"(","purge_at":")" +
                                  purge.toString(Qt::ISODate).toStdString() + "\"}";
  const auto gone = aboutLine(project(deletedJson.c_str()), true, kNow);
  // Stops the test here if there is no line, since the next check dereferences the optional.
  ASSERT_TRUE(gone);
  // The two parts are joined before comparing, so the sentence is fixed but not the point where
  // the danger part begins.
  EXPECT_EQ(gone->text + gone->dangerText, QString("Deleted 3 days ago. Permanently deleted in 27 days."));

  // A description of nothing but spaces counts as missing. The hint to add one appears for the
  // owner of an active project; the archived project and the viewer below get the short form.
  const auto own = aboutLine(project(R"({"role":"owner","description":"  "})"), true, kNow);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->text, QString("No description yet — add one to rank papers better."));
  EXPECT_TRUE(own->italic);
  EXPECT_EQ(aboutLine(project(R"({"role":"owner","is_archived":true})"), true, kNow)->text,
            QString("No description yet."));
  EXPECT_EQ(aboutLine(project(R"({"role":"viewer"})"), true, kNow)->text, QString("No description yet."));
  EXPECT_FALSE(aboutLine(project(R"({"role":"owner"})"), false, kNow)) << "a list row shows nothing";
  // A real description is shown even where a missing one would be passed over, trimmed and limited
  // to two lines.
  const auto described = aboutLine(project(R"({"description":" Owls. "})"), false, kNow);
  EXPECT_EQ(described->text, QString("Owls."));
  EXPECT_EQ(described->maxLines, 2);
}

// The greeting changes at 12 and at 18 o'clock, and an empty name drops the comma along with the
// name.
TEST(ProjectsHomeText, GreetingSummaryAndSectionLines) {
  const std::pair<int, const char*> hours[] = {{0, "Good morning"},
                                               {11, "Good morning"},
                                               {12, "Good afternoon"},
                                               {17, "Good afternoon"},
                                               {18, "Good evening"}};
  for (const auto& [hour, text] : hours) EXPECT_EQ(greetingFor(hour, {}), QString(text)) << hour;
  EXPECT_EQ(greetingFor(9, "Ada"), QString("Good morning, Ada"));

  // With no active projects the paper count, here 5, is ignored.
  EXPECT_EQ(homeSummary(0, 5), QString("Create a project to start collecting and reading papers."));
  EXPECT_EQ(homeSummary(1, 1), QString("You have 1 active project holding 1 paper."));
  // Papers are grouped with a comma, but the project count is not: 4,321 beside 1200.
  EXPECT_EQ(homeSummary(1200, 4321), QString("You have 1200 active projects holding 4,321 papers."));

  EXPECT_EQ(sectionHeading(true), QString("All projects"));
  EXPECT_EQ(sectionHeading(false), QString("Projects"));
  EXPECT_EQ(pagingLine(2, 134), QString("Page 2 · 134 projects"));
  EXPECT_EQ(pagingLine(1, 1), QString("Page 1 · 1 project"));
  EXPECT_EQ(matchLine(3, "graph"), QString("3 projects match “graph”"));
  EXPECT_EQ(matchLine(1, "graph"), QString("1 project matches “graph”"));
  EXPECT_EQ(projectSortLabel("papers"), QString("Most papers"));
  // An unknown sort key falls back to the label for recent edits instead of showing the raw key.
  EXPECT_EQ(projectSortLabel("bogus"), QString("Recently edited"));
}

// A search outranks the tab's own text and offers to clear itself. The query is trimmed first, so
// " graph " is quoted as "graph" and three spaces count as no search. An unknown tab is worded as
// the active one. The first steps appear just for the active tab without a search.
TEST(ProjectsHomeText, EmptyStatesByTabAndSearch) {
  struct Case {
    const char* tab;
    const char* query;
    const char* title;
    const char* text;
    const char* action;
    bool steps;
  };
  const Case cases[] = {
      {"archived", " graph ", "No matches",
       "No archived projects match “graph”. Try another word or check the other tabs.", "Clear search",
       false},
      {"elsewhere", "x", "No matches",
       "No active projects match “x”. Try another word or check the other tabs.", "Clear search", false},
      {"archived", "   ", "Nothing archived",
       "Archive a finished project to keep it out of the way. It stays readable and searchable.", "", false},
      {"deleted", "", "Nothing recently deleted",
       "Deleted projects wait here for 14 days before they are removed for good.", "", false},
      {"active", "", "Start your first project",
       "A project is one research question with its own library of papers, folders and drafts.",
       "Create your first project", true}};
  for (const Case& c : cases) {
    // The 14 is the number of days that the text for the deleted tab must repeat.
    const EmptyProjectsText text = emptyProjectsText(c.tab, c.query, 14);
    EXPECT_EQ(text.title, QString(c.title)) << c.tab;
    EXPECT_EQ(text.text, QString(c.text)) << c.tab;
    EXPECT_EQ(text.action, QString(c.action)) << c.tab;
    EXPECT_EQ(text.firstSteps, c.steps) << c.tab;
  }
  // Two columns begin at a width of 372 and three at 564, 192 apart; one unit less keeps the
  // smaller count.
  const std::pair<double, int> widths[] = {{100, 1}, {371, 1}, {372, 2}, {563, 2}, {564, 3}, {680, 3}};
  for (const auto& [width, columns] : widths) EXPECT_EQ(firstStepsColumns(width), columns) << width;
}

// Several inputs can hold at once, so the order decides. An error wins even over visible cards,
// visible cards win over loading and over being offline, and loading or offline show only when
// there is nothing else to show.
TEST(ProjectsHomeText, TheBodyChoosesTheFirstMatchingState) {
  struct Case {
    ProjectsBodyInputs in;
    ProjectsBodyKind kind;
  };
  using K = ProjectsBodyKind;
  // Inputs not named in a row keep their defaults. The last four rows separate an empty list from
  // a changed one: page 1 with a total of 0 is empty, but a total of 5 with nothing visible, or a
  // page 2 with nothing left, means the list moved under the user.
  const Case cases[] = {
      {{.loadingOrSearching = true}, K::loading},
      {{.loadingOrSearching = true, .anyVisible = true}, K::projects},  // a reload keeps the cards
      {{.loadingOrSearching = true, .hasError = true}, K::error},
      {{.anyVisible = true, .hasError = true}, K::error},
      {{.anyVisible = true, .online = false}, K::projects},
      {{.online = false}, K::offline},
      {{.pageMatches = false}, K::empty},
      {{.pageMatches = true, .total = 0, .pageNumber = 1}, K::empty},
      {{.pageMatches = true, .total = 5, .pageNumber = 1}, K::changed},
      {{.pageMatches = true, .total = 0, .pageNumber = 2}, K::changed}};
  for (const Case& c : cases) EXPECT_EQ(projectsBodyFor(c.in), c.kind) << int(c.kind);

  // The card needs everything at once: the active tab, a blank query, a count of at least 2 and
  // the last flag. Each refusal below breaks one of these.
  EXPECT_TRUE(showsResumeCard("active", "", 2, true));
  EXPECT_FALSE(showsResumeCard("active", "", 1, true));
  EXPECT_FALSE(showsResumeCard("active", "q", 5, true));
  EXPECT_TRUE(showsResumeCard("active", "  ", 5, true));
  EXPECT_FALSE(showsResumeCard("archived", "", 5, true));
  EXPECT_FALSE(showsResumeCard("active", "", 5, false));
}

// The other members are member_count less the user, so 3 gives "2 other members" and 2 gives the
// singular with "loses". Without a member count the sentence about them is left out.
TEST(ProjectsHomeText, DialogMessages) {
  EXPECT_EQ(deleteProjectQuestion(project(R"({"name":"Thesis","paper_count":12,"member_count":3})")),
            QString("Delete Thesis and its 12 papers? It moves to Recently deleted for 30 days. Its 2 other "
                    "members lose access until you restore it."));
  EXPECT_EQ(deleteProjectQuestion(
                project(R"({"name":"T","paper_count":1,"member_count":2,"purge_after_days":14})")),
            QString("Delete T and its 1 paper? It moves to Recently deleted for 14 days. Its 1 other member "
                    "loses access until you restore it."));
  // The fractional 14.5 is not taken as a number of days; the text uses 30, as it does when the
  // field is absent.
  EXPECT_EQ(deleteProjectQuestion(project(R"({"name":"T","purge_after_days":14.5})")),
            QString("Delete T and its 0 papers? It moves to Recently deleted for 30 days."));
  EXPECT_EQ(
      permanentDeleteText(project(R"({"name":"Owls","paper_count":2})")),
      QString("This removes Owls and its 2 papers with their PDFs and figures, and everything else stored "
              "for it. It cannot be undone."));

  const Project owls = project(R"({"name":"Owls"})");
  // What was typed is trimmed but the project's name is not, and case matters. A name ending in a
  // space can therefore never be matched.
  EXPECT_TRUE(permanentDeleteConfirmed("  Owls ", owls));
  EXPECT_FALSE(permanentDeleteConfirmed("owls", owls));
  EXPECT_FALSE(permanentDeleteConfirmed("Owls ", project(R"({"name":"Owls "})"))) << "never confirmable";
  EXPECT_EQ(leaveProjectTitle("Owls"), QString("Leave \"Owls\"?"));
}

// The inviter is shown by name, else by an email address, else as "Someone". A missing project
// name becomes "Untitled project" and a missing role reads as Viewer.
TEST(ProjectsHomeText, InvitationSentences) {
  struct Case {
    ReceivedInvitation invitation;
    const char* sentence;
    const char* note;
  };
  ReceivedInvitation masked;
  masked.projectName = "Graphs";
  masked.role = "editor";
  masked.maskedEmail = "b***@example.com";
  // Set to empty on purpose: an empty name must fall through to the masked address.
  masked.invitedByName = "";
  ReceivedInvitation owner;
  owner.projectName = "Owls";
  owner.role = "owner";
  owner.invitedByName = "Bea";
  // For an ownership offer the note about costs takes the place of this message.
  owner.message = "Please take it";
  ReceivedInvitation nobody;
  nobody.role = "admin";
  nobody.message = "   ";
  ReceivedInvitation noted;
  noted.invitedByEmail = "cy@example.com";
  // A message is trimmed before it is put in quotes; one of spaces alone, as above, gives no note.
  noted.message = " Join us ";
  const Case cases[] = {
      {masked, "b***@example.com invited you to \"Graphs\" as an Editor.", ""},
      {owner, "Bea wants to make you the owner of \"Owls\".", "You would pay for its credit-costing tasks."},
      {nobody, "Someone invited you to \"Untitled project\" as an Admin.", ""},
      {noted, "cy@example.com invited you to \"Untitled project\" as a Viewer.", "\"Join us\""}};
  for (const Case& c : cases) {
    EXPECT_EQ(invitationSentence(c.invitation), QString(c.sentence));
    EXPECT_EQ(invitationNote(c.invitation), QString(c.note));
  }
}

}  // namespace
}  // namespace quorvel
