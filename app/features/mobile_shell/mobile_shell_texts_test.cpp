/*
 * Pins the exact wording and the boundary values of the mobile shell's text helpers: sign-in and
 * splash lines, tablet labels and web addresses, the More drawer's filter, and the capture texts.
 * The tests pass literal arguments to free functions and compare the results mostly with literals,
 * so a change of copy in a helper needs the same change here. No state is shared between tests, so
 * they can run in any order. Labels that depend on time receive a fixed UTC "now" as an argument
 * instead of reading the clock, which keeps them repeatable.
 */
#include <gtest/gtest.h>

#include "data/api_exception.h"
#include "data/app_config.h"
#include "features/mobile_shell/capture_format.h"
#include "features/mobile_shell/more_destinations.h"
#include "features/mobile_shell/sign_in_texts.h"
#include "features/mobile_shell/tablet_format.h"
#include "features/projects/projects_home_text.h"
#include "models/project.h"

namespace quorvel {
namespace {

// ---- Sign-in and splash

TEST(MobileSignIn, TheStepFollowsTheControllerOnEveryRebuild) {
  // Both inputs are set here on purpose: a pending handoff outranks a message left from an earlier
  // attempt, so a retry shows waiting and not the old failure.
  EXPECT_EQ(signInStep(true, QStringLiteral("old failure")), SignInStep::waiting);
  EXPECT_EQ(signInStep(false, QStringLiteral("The approval expired. Start the connection again.")),
            SignInStep::error);
  EXPECT_EQ(signInStep(false, std::nullopt), SignInStep::welcome);
}

TEST(MobileSignIn, OnlyAFailureToReachTheServiceIsCalledThat) {
  // The port and path are there to be dropped: only the host of this address may reach the footer.
  const QString api = QStringLiteral("http://127.0.0.1:8787/api/v1");
  const SignInFailureTexts unreachable = signInFailureTexts(unreachableMessage(), api);
  EXPECT_EQ(unreachable.title, QStringLiteral("Couldn’t reach Quorvel"));
  EXPECT_EQ(unreachable.footer, unreachableMessage() + QStringLiteral(" · 127.0.0.1"));

  const QString expired = QStringLiteral("The approval expired. Start the connection again.");
  // Any message that differs from unreachableMessage() takes the general branch: the message
  // itself becomes the text, and the footer holds the host without repeating it.
  const SignInFailureTexts other = signInFailureTexts(expired, api);
  EXPECT_EQ(other.title, QStringLiteral("Sign-in didn’t finish"));
  EXPECT_EQ(other.text, expired);
  EXPECT_EQ(other.footer, QStringLiteral("127.0.0.1"));

  // An address that does not parse adds no host.
  EXPECT_EQ(signInFailureTexts(unreachableMessage(), QStringLiteral("::not a url")).footer,
            unreachableMessage());
  // An empty message leaves the host alone in the footer, with no separator in front of it.
  EXPECT_EQ(signInFailureTexts(QString(), api).footer, QStringLiteral("127.0.0.1"));
}

TEST(MobileSignIn, TheFormsSayTheirOwnWords) {
  // The key store's name is passed in and lands inside the body sentence, so the expected body
  // below depends on this argument.
  const SignInWelcomeTexts phone = signInWelcomeTexts(false, QStringLiteral("system keyring"));
  EXPECT_EQ(phone.title, QStringLiteral("Your library, in your pocket"));
  EXPECT_EQ(phone.body,
            QStringLiteral("Sign in happens in your browser. This phone gets its own key, kept in the "
                           "system keyring, which you can revoke any time."));
  // value() returns an empty string for an index past the end, so a shortened list fails the
  // comparison instead of reading out of range.
  EXPECT_EQ(phone.lines.value(0), QStringLiteral("Read every paper in your projects"));
  const SignInWelcomeTexts tablet = signInWelcomeTexts(true, QStringLiteral("system keyring"));
  EXPECT_EQ(tablet.title, QStringLiteral("Your whole workspace, on a tablet"));
  EXPECT_TRUE(tablet.body.contains(QStringLiteral("This tablet gets")));
  EXPECT_EQ(tablet.lines.value(1), QStringLiteral("Save papers from any app’s share sheet"));
  EXPECT_EQ(mobileClientName(false), QStringLiteral("Quorvel on Linux phone"));
  EXPECT_EQ(mobileClientName(true), QStringLiteral("Quorvel on Linux tablet"));
  // List equality is ordered, so rearranging the scopes fails here just as dropping one does.
  EXPECT_EQ(mobileSignInScopes(), (QStringList{"read", "write", "import", "account"}));
}

TEST(MobileSignIn, TheCodeIsSpokenCharacterByCharacter) {
  // The hyphen is a character like the others: nine characters go in, nine come out with single
  // spaces between them.
  EXPECT_EQ(spokenMatchCode(QStringLiteral("DEMO-0001")), QStringLiteral("Match code D E M O - 0 0 0 1"));
  // A character outside the basic plane stays whole.
  EXPECT_EQ(spokenMatchCode(QString::fromUtf8("A\xF0\x9F\x98\x80")),
            QString::fromUtf8("Match code A \xF0\x9F\x98\x80"));
}

TEST(MobileSplash, StatusAndVersionLine) {
  // An error title wins even though progress is also present.
  EXPECT_EQ(splashStatus(QStringLiteral("Couldn’t open"), 0.5), SplashStatus::recovery);
  // Progress of 0.0 is a present value and so determinate; only a missing value is indeterminate.
  EXPECT_EQ(splashStatus(std::nullopt, 0.0), SplashStatus::determinate);
  EXPECT_EQ(splashStatus(std::nullopt, std::nullopt), SplashStatus::indeterminate);
  // Without a version the word "VERSION" and the separator disappear too.
  EXPECT_EQ(splashVersionLine(QString()), QStringLiteral("LINUX"));
  EXPECT_EQ(splashVersionLine(QStringLiteral("1.4.0+12")), QStringLiteral("VERSION 1.4.0+12 · LINUX"));
}

// ---- Tablet formats

TEST(TabletFormat, RelativeTimeStepsAtItsBoundaries) {
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  struct Case {
    // Negative values stand for times after "now", as a clock that runs slightly ahead would give.
    qint64 secondsAgo;
    const char* said;
  };
  const qint64 day = 86400;
  // Most rows sit on the two sides of a step: 59 and 60 seconds, 27 and 28 days, 359 and 360 days,
  // 729 and 730 days. Units round down, so 13 days is 1 week. The years follow no single divisor:
  // dividing by 360 would make 729 days 2 years, and dividing by 365 would make 360 days 0 years.
  for (const Case& c :
       {Case{-30, "Just now"}, Case{59, "Just now"}, Case{60, "1 minute ago"}, Case{3599, "59 minutes ago"},
        Case{3600, "1 hour ago"}, Case{day, "1 day ago"}, Case{13 * day, "1 week ago"},
        Case{27 * day, "3 weeks ago"}, Case{28 * day, "1 month ago"}, Case{359 * day, "11 months ago"},
        Case{360 * day, "1 year ago"}, Case{729 * day, "1 year ago"}, Case{730 * day, "2 years ago"}}) {
    // The offset is streamed so that a failure names the row it came from.
    EXPECT_EQ(relativeTime(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.said)) << c.secondsAgo;
  }
}

TEST(TabletFormat, ProjectLabels) {
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  // The opened time is used although the edit is more recent, 5 seconds ago against 20; the edit
  // time serves only when there is no opened time, as in the next case.
  EXPECT_EQ(projectWhenLabel(now.addSecs(-20), now.addSecs(-5), now), QStringLiteral("Opened just now"));
  EXPECT_EQ(projectWhenLabel(std::nullopt, now.addSecs(-7200), now), QStringLiteral("Edited 2 hours ago"));
  EXPECT_EQ(projectWhenLabel(std::nullopt, std::nullopt, now), QString());
  // The count includes the user, so 0 and 1 read the same and 5 people become "4 others".
  EXPECT_EQ(projectPeopleLabel(0), QStringLiteral("Only you"));
  EXPECT_EQ(projectPeopleLabel(1), QStringLiteral("Only you"));
  EXPECT_EQ(projectPeopleLabel(2), QStringLiteral("You and 1 other"));
  EXPECT_EQ(projectPeopleLabel(5), QStringLiteral("You and 4 others"));
  EXPECT_EQ(projectInitials(QStringLiteral("!!! ...")), QStringLiteral("?"));
  // Together with the next case this fixes which words count: "(draft)" gives no initial, so
  // "notes" supplies the N, while "extra" is ignored because two initials were already found.
  // Taking the first and last words would give "ÉE" below.
  EXPECT_EQ(projectInitials(QStringLiteral("thesis (draft) notes")), QStringLiteral("TN"));
  EXPECT_EQ(projectInitials(QStringLiteral("  élan   vital extra")), QStringLiteral("ÉV"));
  EXPECT_EQ(papersLabel(1), QStringLiteral("1 paper"));
  EXPECT_EQ(projectsSummary(0, 0),
            QStringLiteral("Create a project to start collecting and reading papers."));
  EXPECT_EQ(projectsSummary(1, 12), QStringLiteral("You have 1 project holding 12 papers."));
  EXPECT_EQ(writingUpdatedLabel(now.addSecs(-10), QStringLiteral("Ada"), now),
            QStringLiteral("Updated just now by Ada"));
  // A missing time drops only the time and keeps the name; the label is empty when both are
  // missing.
  EXPECT_EQ(writingUpdatedLabel(std::nullopt, QStringLiteral("Ada"), now), QStringLiteral("Updated by Ada"));
  EXPECT_EQ(writingUpdatedLabel(std::nullopt, std::nullopt, now), QString());
}

TEST(TabletFormat, HueIndexIsStableAndFoldsTheHighHalf) {
  EXPECT_EQ(projectHueIndex(QString(), 5), 0);
  // "a" hashes to 97.
  EXPECT_EQ(projectHueIndex(QStringLiteral("a"), 5), 2);
  // Thirteen "z"s pass 2^31: the hash is folded, never negative.
  const QString many(13, QLatin1Char('z'));
  const int index = projectHueIndex(many, 5);
  // The lower bound matters because % in C++ keeps the sign of its left operand: a hash that had
  // wrapped to a negative number could give a negative index.
  EXPECT_GE(index, 0);
  EXPECT_LT(index, 5);
  EXPECT_EQ(index, projectHueIndex(many, 5));
}

TEST(TabletFormat, OnlyActiveProjectsAreShownAndCounted) {
  QList<Project> projects;
  // One plain project, one archived, one deleted, and one whose fields have unusable values. In
  // the last, a date that does not parse and a string in place of a boolean count as not set, so
  // "d" stays active.
  for (const char* json :
       {R"({"id":"a","paper_count":3})", R"({"id":"b","paper_count":5,"is_archived":true})",
        R"({"id":"c","paper_count":7,"deleted_at":"2026-01-01T00:00:00Z"})",
        R"({"id":"d","paper_count":2,"deleted_at":"not a time","is_archived":"yes"})"}) {
    projects.append(Project::fromJson(Json::parse(json)));
  }
  const QList<Project> active = activeTabletProjects(projects);
  // ASSERT stops the test on a wrong size, since the next lines index the list directly.
  ASSERT_EQ(active.size(), 2);
  EXPECT_EQ(active[0].id(), QStringLiteral("a"));
  EXPECT_EQ(active[1].id(), QStringLiteral("d"));
  // The sum covers the kept projects alone: 3 from "a" and 2 from "d" make 5, without the 5 and 7
  // of the dropped ones.
  EXPECT_EQ(projectsSummary(active.size(), tabletPaperSum(active)),
            QStringLiteral("You have 2 projects holding 5 papers."));
  EXPECT_EQ(projectsSummary(0, tabletPaperSum({})),
            QStringLiteral("Create a project to start collecting and reading papers."));
}

TEST(TabletFormat, GridColumns) {
  // The second column appears between 575 and 576. Zero and negative widths still give one column,
  // so a caller never gets a count of 0 for them.
  for (const auto& [width, columns] : std::vector<std::pair<double, int>>{
           {1000, 3}, {250, 1}, {0, 1}, {576, 2}, {575, 1}, {3000, 6}, {1120, 3}, {-50, 1}}) {
    EXPECT_EQ(projectGridColumns(width), columns) << width;
  }
  // NaN needs its own case: ordered comparisons with it are false, so a range check can let it
  // through, and converting it to int is undefined.
  EXPECT_EQ(projectGridColumns(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(TabletFormat, HandOffAddressesEncodeTheirIds) {
  // The web address ends in a slash, and the expected results show that joining a path to it does
  // not double the slash.
  const AppConfig config = AppConfig::fromValues(QStringLiteral("http://127.0.0.1:8787/api/v1"),
                                                 QStringLiteral("http://web.test/"), false);
  EXPECT_EQ(webHandoffUri(config, WebHandoffPlace::profile, std::nullopt)->toString(),
            QStringLiteral("http://web.test/profile"));
  // The graph belongs to a project, so without an id there is no address, whereas the profile
  // above needs none.
  EXPECT_EQ(webHandoffUri(config, WebHandoffPlace::graph, std::nullopt), std::nullopt);
  EXPECT_EQ(webHandoffUri(config, WebHandoffPlace::graph, QStringLiteral("p1"))->toString(),
            QStringLiteral("http://web.test/workspace/p1/library?view=graph"));
  // The id must stay one path segment. Left unescaped, its "/" would split the path, "?" would
  // start the query and "#" the fragment. FullyEncoded makes the escapes visible to the
  // comparison.
  EXPECT_EQ(webHandoffUri(config, WebHandoffPlace::projectSettings, QStringLiteral("a/b?c#d"))
                ->toString(QUrl::FullyEncoded),
            QStringLiteral("http://web.test/workspace/a%2Fb%3Fc%23d/settings"));
  // Percent-encoding leaves dots as they are, so an id of exactly ".." would mean the parent path
  // and gets no address. "../w" below is accepted because its slash is escaped, which makes it an
  // ordinary segment.
  EXPECT_EQ(webHandoffUri(config, WebHandoffPlace::compare, QStringLiteral("..")), std::nullopt);
  const auto writing = writingWebUri(config, QStringLiteral("p 1"), QStringLiteral("../w"));
  ASSERT_TRUE(writing);
  EXPECT_EQ(writing->toString(QUrl::FullyEncoded),
            QStringLiteral("http://web.test/workspace/p%201/writing/..%2Fw"));
  // Four slashes for four segments: the one inside the writing id has not become a separator.
  EXPECT_EQ(writing->path(QUrl::FullyEncoded).count(QLatin1Char('/')), 4);
  EXPECT_EQ(addressWithoutScheme(*writing), QStringLiteral("web.test/workspace/p%201/writing/..%2Fw"));
}

// ---- The More drawer

QStringList groupTitles(const QList<MoreGroup>& groups) {
  QStringList titles;
  for (const MoreGroup& group : groups) titles.append(group.title);
  return titles;
}

TEST(MoreDrawer, FilterTable) {
  using D = MoreDestination;
  struct Case {
    const char* query;
    QList<MoreGroup> groups;
  };
  const QList<MoreGroup>& all = allMoreGroups();
  // Blank filters return everything after the first group, whole. "pro" finds one row in each of
  // three groups and keeps the group order, "set" matches in the middle of "Project settings", and
  // "&" shows that the filter is taken as literal text.
  const std::vector<Case> cases = {
      {"", all.mid(1)},
      {"   ", all.mid(1)},
      {"librar", {{"Rail", {D::library}}}},
      {"  LIBRARY ", {{"Rail", {D::library}}}},
      {"set", {{"This project", {D::projectSettings}}, {"Account", {D::settings}}}},
      {"pro", {{"Rail", {D::projects}}, {"This project", {D::projectSettings}}, {"Account", {D::profile}}}},
      {"&", {{"Account", {D::credits}}}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(moreGroups(QString::fromUtf8(c.query)), c.groups) << c.query;
  }
  EXPECT_EQ(groupTitles(all), (QStringList{"Rail", "This project", "Account", "This tablet"}));
  qsizetype rows = 0;
  for (const MoreGroup& group : all) rows += group.destinations.size();
  // Ties the constant to the table: 5 + 7 + 6 + 3 rows make 21. A destination added to the
  // constant but left out of the groups fails here.
  EXPECT_EQ(rows, moreDestinationCount);
  // The spaces go but the capital stays, although matching itself ignores case.
  EXPECT_EQ(moreNoMatchLine(QStringLiteral("  Zz ")), QStringLiteral("No screen matches “Zz”."));
}

TEST(MoreDrawer, WaitingBadgeAndSpokenLabels) {
  EXPECT_EQ(moreWaitingCount(0, 0), std::nullopt);
  // Queued writes and conflicts are added into one number, 2 + 1.
  EXPECT_EQ(moreWaitingCount(2, 1), QStringLiteral("3"));
  EXPECT_EQ(moreRowAccessibleLabel(MoreDestination::offline, QStringLiteral("3")),
            QStringLiteral("Offline and sync, 3 waiting"));
  EXPECT_EQ(moreRowAccessibleLabel(MoreDestination::deleteAccount, std::nullopt),
            QStringLiteral("Delete account, Opens in your browser"));
  EXPECT_EQ(moreRowAccessibleLabel(MoreDestination::credits, std::nullopt), QStringLiteral("Plan & credits"));
}

// ---- Capture texts

TEST(CaptureFormat, ReferencesDescribeThemselves) {
  for (const auto& [text, said] : std::vector<std::pair<const char*, const char*>>{
           {"https://arxiv.org/pdf/2401.01234v2.pdf", "ARXIV 2401.01234v2"},
           {"https://ARXIV.org/abs/hep-th/9901001/", "ARXIV hep-th/9901001"},
           {"https://dx.doi.org/10.1000/xyz.123", "DOI 10.1000/xyz.123"},
           {"https://doi.org/10.48550/arXiv.2401.1", "DOI 10.48550/arXiv.2401.1"},
           {"https://www.nature.com/articles/x", "LINK · NATURE.COM"},
           {"http://example.org/a", "LINK · EXAMPLE.ORG"},
           {"doi: 10.1038/nphys1170", "DOI 10.1038/nphys1170"},
           {"10.1038/nphys1170", "DOI 10.1038/nphys1170"},
           {"arXiv:2401.01234", "ARXIV 2401.01234"},
           {"  2401.01234 ", "ARXIV 2401.01234"}}) {
    EXPECT_EQ(captureReferenceMeta(QString::fromUtf8(text)), QString::fromUtf8(said)) << text;
  }
}

TEST(CaptureFormat, SizesDestinationsToastsAndCredits) {
  EXPECT_EQ(capturePdfMeta(std::nullopt), QStringLiteral("PDF"));
  // One byte below 1048576 still counts in KB and rounds up to 1024; the next byte switches the
  // unit to MB.
  EXPECT_EQ(capturePdfMeta(1048575), QStringLiteral("PDF · 1024 KB"));
  // A single byte reads as 1 KB, not 0 KB.
  EXPECT_EQ(capturePdfMeta(1), QStringLiteral("PDF · 1 KB"));
  EXPECT_EQ(capturePdfMeta(1048576), QStringLiteral("PDF · 1.0 MB"));
  EXPECT_EQ(captureDestination(QStringLiteral("Thesis"), std::nullopt), QStringLiteral("Thesis"));
  EXPECT_EQ(captureDestination(QStringLiteral("Thesis"), QStringLiteral("A / B")),
            QStringLiteral("Thesis · A / B"));
  // The flag selects between two different messages: true says the paper waits to sync, false that
  // the import has begun.
  EXPECT_EQ(captureSavedToast(QStringLiteral("Thesis"), true),
            (CaptureToast{QStringLiteral("Saved for later"), QStringLiteral("Waiting to sync · Thesis")}));
  EXPECT_EQ(captureSavedToast(QStringLiteral("Thesis"), false),
            (CaptureToast{QStringLiteral("Importing 1 paper"),
                          QStringLiteral("Thesis — summary in about a minute.")}));
  EXPECT_EQ(captureProcessingNote(true, 23, QStringLiteral("phone")),
            QStringLiteral(
                "Processing uses about 23 credits. You’ll get a notification when the summary is ready."));
  // With no known cost the sentence still mentions credits but leaves out the number.
  EXPECT_EQ(captureProcessingNote(true, std::nullopt, QStringLiteral("phone")),
            QStringLiteral("Processing uses credits. You’ll get a notification when the summary is ready."));
  // Without a connection the cost of 23 is ignored, and the device word, unused in the two cases
  // above, appears in the text.
  EXPECT_EQ(captureProcessingNote(false, 23, QStringLiteral("tablet")),
            QStringLiteral(
                "No connection. The paper is saved on this tablet and imports when you are back online."));
}

}  // namespace
}  // namespace quorvel
