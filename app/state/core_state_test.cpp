/*
 * Checks toasts, link targets and sync labels through their public results. The toast tests drive
 * a fake clock, so a timer fires only when the test advances it, and they count change signals to
 * see when listeners are told. The link and label tests are tables run by one parameterised test
 * each, with separate tests for push payloads, text forms, short dates and counts. Dates are
 * fixed, so no result depends on the day of the run.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "fake_clock.h"
#include "state/link_target.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "test_support.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Gives the messages in the controller's own order, so a comparison checks which toasts remain and
// how they are ordered.
QStringList messagesOf(const ToastController& toasts) {
  QStringList messages;
  for (const auto& toast : toasts.toasts()) messages << toast.message;
  return messages;
}

TEST(ToastController, KeepsAtMostThreeOldestLeavingFirst) {
  test::FakeClock clock;
  ToastController toasts(clock, 4200ms);
  int changes = 0;
  QObject::connect(&toasts, &ChangeNotifier::changed, [&] { ++changes; });
  for (const char* text : {"one", "two", "three", "four"}) toasts.show(QString::fromLatin1(text));
  EXPECT_EQ(messagesOf(toasts), (QStringList{"two", "three", "four"}));
  EXPECT_EQ(clock.activeTimers(), 3);  // the first one's timer was cancelled
  // Four calls to show with at least five signals mean that one call signalled more than once; the
  // exact number is left open.
  EXPECT_GE(changes, 5);
  EXPECT_EQ(toasts.toasts().first().duration, 4200ms);

  // All toasts were shown at the same fake instant, so the three left expire together: present at
  // 4199 ms, gone at exactly 4200 ms.
  clock.advance(4199ms);
  EXPECT_EQ(toasts.toasts().size(), 3);
  clock.advance(1ms);
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST(ToastController, ErrorsStaySevenSecondsAndCarryTheirOptions) {
  test::FakeClock clock;
  // The default of one second differs from the seven seconds of an error, so the two kinds can be
  // told apart by when they leave.
  ToastController toasts(clock, 1s);
  toasts.error(QStringLiteral("failed"), QStringLiteral("Upload"));
  bool acted = false;
  ToastController::Options options;
  options.actionLabel = QStringLiteral("Undo");
  options.onAction = [&] { acted = true; };
  toasts.show(QStringLiteral("moved"), options);
  // The list is copied here, so the checks below read the toasts as they stood before the clock
  // moves.
  const auto shown = toasts.toasts();
  EXPECT_TRUE(shown[0].danger);
  EXPECT_EQ(shown[0].title, QStringLiteral("Upload"));
  EXPECT_EQ(shown[0].duration, 7s);
  EXPECT_FALSE(shown[1].danger);
  shown[1].action();
  EXPECT_TRUE(acted);

  clock.advance(1s);
  EXPECT_EQ(messagesOf(toasts), QStringList{"failed"});
  // One second has already passed, so six more reach the error's seven.
  clock.advance(6s);
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST(ToastController, DismissCancelsTheTimerAndAlwaysNotifies) {
  test::FakeClock clock;
  ToastController toasts(clock);
  const qint64 first = toasts.show(QStringLiteral("a"));
  int changes = 0;
  // Connected after the toast is shown, so the count starts with the dismissal.
  QObject::connect(&toasts, &ChangeNotifier::changed, [&] { ++changes; });
  toasts.dismiss(first);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clock.activeTimers(), 0);
  // No toast has this id, yet listeners are still told, which raises the count to two.
  toasts.dismiss(12345);
  EXPECT_EQ(changes, 2);
  clock.advance(10s);
  EXPECT_EQ(changes, 2);  // the cancelled timer never fires
}

TEST(ToastController, IdsRiseAcrossControllersAndDisposeStopsTimers) {
  test::FakeClock clock;
  ToastController first(clock);
  ToastController second(clock);
  const qint64 a = first.show(QStringLiteral("a"));
  const qint64 b = second.show(QStringLiteral("b"));
  const qint64 c = first.show(QStringLiteral("c"));
  // Ids come from one sequence shared by both controllers: the second controller's toast falls
  // between the two of the first.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  first.dispose();
  // Both controllers use the same clock. The second one's toast expires in these ten seconds,
  // which shows the time was long enough for the disposed one's toasts to have gone too.
  clock.advance(10s);
  EXPECT_EQ(first.toasts().size(), 2);  // left as they were
  EXPECT_TRUE(second.toasts().isEmpty());
}

// A web link and the target it should give; an empty target means the link leads nowhere in the
// app.
struct UrlCase {
  const char* name;
  const char* url;
  std::optional<LinkTarget> target;
};

class LinkTargetUrlCases : public ::testing::TestWithParam<UrlCase> {};

TEST_P(LinkTargetUrlCases, MapsWebLinksToTargets) {
  const auto target = linkTargetForUrl(QString::fromUtf8(GetParam().url));
  // On failure the message adds the target's text form, or "none" when the link gave no target.
  EXPECT_EQ(target, GetParam().target) << (target ? linkTargetText(*target).toStdString() : "none");
}

// Builds the expected target for project "P", with the third field left empty and the detail, such
// as a folder, in the fourth.
ProjectTarget area(ProjectArea which, std::optional<QString> detail = std::nullopt) {
  return ProjectTarget{QStringLiteral("P"), which, std::nullopt, std::move(detail)};
}

// Bad parts of a link are dropped where a broader target remains. A page of 0, a p of -1 and a
// blank a each become empty while paper 42 still opens; paper "abc" and unknown areas fall back to
// the library. "Library" with a capital takes that fallback too, so its folder is lost. The folder
// "%E0%A4" is an incomplete UTF-8 sequence and voids the whole link.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkTargetUrlCases,
    ::testing::Values(
        UrlCase{"Project", "https://quorvel.app/workspace/P", area(ProjectArea::library)},
        UrlCase{"LibraryFolder", "https://quorvel.app/workspace/P/library?folder=F",
                area(ProjectArea::library, QStringLiteral("F"))},
        UrlCase{"Ask", "https://quorvel.app/workspace/P/ask", area(ProjectArea::ask)},
        UrlCase{"CompareIgnoresFolder", "https://quorvel.app/workspace/P/compare?folder=F",
                area(ProjectArea::compare)},
        UrlCase{"WritingItemIgnored", "https://quorvel.app/workspace/P/writing/W",
                area(ProjectArea::writing)},
        UrlCase{"Settings", "/workspace/P/settings", area(ProjectArea::settings)},
        UrlCase{"Paper", "https://quorvel.app/workspace/P/paper/42/read?page=3&a=X&p=2",
                PaperTarget{QStringLiteral("P"), 42, 3, QStringLiteral("X"), 2}},
        UrlCase{"PaperBadQueryValues", "https://quorvel.app/workspace/P/paper/42/read?page=0&p=-1&a=%20",
                PaperTarget{QStringLiteral("P"), 42, std::nullopt, std::nullopt, std::nullopt}},
        UrlCase{"PaperNotANumber", "https://quorvel.app/workspace/P/paper/abc/read",
                area(ProjectArea::library)},
        UrlCase{"CapitalLibrary", "https://quorvel.app/workspace/P/Library?folder=F",
                area(ProjectArea::library)},
        UrlCase{"OtherArea", "https://quorvel.app/workspace/P/other", area(ProjectArea::library)},
        UrlCase{"BadQueryEncoding", "https://quorvel.app/workspace/P/library?folder=%E0%A4", std::nullopt},
        UrlCase{"Home", "https://quorvel.app/home", std::nullopt},
        UrlCase{"WorkspaceAlone", "https://quorvel.app/workspace", std::nullopt},
        UrlCase{"NotALink", "", std::nullopt}),
    test::CaseName());

// A usable link wins over the ids: project Q comes from the link although project_id says P. A
// link that maps to nothing, like the home page, gives way to the ids. A paper id that is not a
// number leaves just the project's library, and without a non-empty project id there is no target.
TEST(LinkTarget, PushPayloads) {
  EXPECT_EQ(
      linkTargetForPush(Json::parse(R"({"link":"https://quorvel.app/workspace/Q/ask","project_id":"P"})")),
      std::optional<LinkTarget>(
          ProjectTarget{QStringLiteral("Q"), ProjectArea::ask, std::nullopt, std::nullopt}));
  EXPECT_EQ(
      linkTargetForPush(Json::parse(R"({"link":"https://quorvel.app/home","project_id":"P","paper_id":7})")),
      std::optional<LinkTarget>(
          PaperTarget{QStringLiteral("P"), 7, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(linkTargetForPush(Json::parse(R"({"project_id":"P","paper_id":"x"})")),
            std::optional<LinkTarget>(area(ProjectArea::library)));
  EXPECT_EQ(linkTargetForPush(Json::parse(R"({"paper_id":7})")), std::nullopt);
  EXPECT_EQ(linkTargetForPush(Json::parse(R"({"project_id":""})")), std::nullopt);
}

// Area names are matched with their case, so "Graph" is no area. In the text form an empty field
// is printed as null, which keeps the position of the fields after it.
TEST(LinkTarget, AreasByExactNameAndTextForm) {
  EXPECT_EQ(projectAreaByName(QStringLiteral("graph")), ProjectArea::graph);
  EXPECT_EQ(projectAreaByName(QStringLiteral("Graph")), std::nullopt);
  EXPECT_EQ(linkTargetText(PaperTarget{QStringLiteral("P"), 42, 3, std::nullopt, 2}),
            QStringLiteral("PaperTarget(P, 42, 3, null, 2)"));
  EXPECT_EQ(linkTargetText(area(ProjectArea::library, QStringLiteral("F"))),
            QStringLiteral("ProjectTarget(P, library, null, F)"));
}

struct StatusCase {
  const char* name;
  int conflicts;
  // Age of the last sync in seconds; empty when there was none, negative when the sync time lies
  // in the future.
  std::optional<qint64> secondsAgo;
  bool online;
  bool syncing;
  int waiting;
  const char* label;
};

class SyncStatusCases : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SyncStatusCases, GivesTheLabel) {
  // At 14:30, an age of 5 h 25 min gives 09:05 on the same day, and 15 hours gives 23:30 on 3
  // March, which is shown as a date.
  const QDateTime now(QDate(2026, 3, 4), QTime(14, 30), Qt::LocalTime);
  const auto& c = GetParam();
  const std::optional<QDateTime> last =
      c.secondsAgo ? std::optional<QDateTime>(now.addSecs(-*c.secondsAgo)) : std::nullopt;
  EXPECT_EQ(syncStatusLabel(c.conflicts, last, c.online, c.syncing, c.waiting, now),
            QString::fromUtf8(c.label));
}

// The rows fix which state wins. Offline comes first, even while syncing, and still lists waiting
// items and conflicts; syncing hides the counts; counts hide the time of the last sync. Ages turn
// from "just now" to one minute between 89 and 90 seconds, and 59 min 59 s is still 59 minutes.
INSTANTIATE_TEST_SUITE_P(
    Labels, SyncStatusCases,
    ::testing::Values(StatusCase{"Offline", 0, std::nullopt, false, false, 0, "OFFLINE"},
                      StatusCase{"OfflineWithQueueAndConflicts", 1, 10, false, true, 2,
                                 "OFFLINE · 2 WAITING · 1 CONFLICT"},
                      StatusCase{"SyncingHidesCounts", 0, 10, true, true, 3, "SYNCING…"},
                      StatusCase{"QueueAndConflicts", 2, 10, true, false, 1, "1 WAITING · 2 CONFLICTS"},
                      StatusCase{"NeverSynced", 0, std::nullopt, true, false, 0, "NOT SYNCED YET"},
                      StatusCase{"JustNow", 0, 89, true, false, 0, "SYNCED JUST NOW"},
                      StatusCase{"OneMinute", 0, 90, true, false, 0, "SYNCED 1 MIN AGO"},
                      StatusCase{"FiftyNine", 0, 59 * 60 + 59, true, false, 0, "SYNCED 59 MIN AGO"},
                      StatusCase{"Future", 0, -600, true, false, 0, "SYNCED JUST NOW"},
                      StatusCase{"SameDay", 0, 5 * 3600 + 25 * 60, true, false, 0, "SYNCED 09:05"},
                      StatusCase{"EarlierDay", 0, 15 * 3600, true, false, 0, "SYNCED 3 MAR"}),
    test::CaseName());

TEST(SyncStatus, ShortWhenAndCounts) {
  const QDateTime now(QDate(2026, 3, 11), QTime(10, 0), Qt::LocalTime);  // a Wednesday
  EXPECT_EQ(shortWhen(std::nullopt, now), QString());
  EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 11), QTime(8, 7), Qt::LocalTime), now),
            QStringLiteral("08:07"));
  // A later day is shown by its time, just like today.
  EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 12), QTime(8, 7), Qt::LocalTime), now),
            QStringLiteral("08:07"));
  // Only ten hours earlier, but on the previous calendar day: the date decides, not the hours
  // passed.
  EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 10), QTime(23, 59), Qt::LocalTime), now),
            QStringLiteral("YESTERDAY"));
  // Six days back still gets a weekday name. Seven days back would repeat today's weekday, and
  // there the date is shown.
  EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 5), QTime(12, 0), Qt::LocalTime), now), QStringLiteral("THU"));
  EXPECT_EQ(shortWhen(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::LocalTime), now),
            QStringLiteral("4 MAR"));
  EXPECT_EQ(formatCount(1234), QStringLiteral("1,234"));
  EXPECT_EQ(formatCount(0), QStringLiteral("0"));
  // The minus sign takes no part in the grouping by threes.
  EXPECT_EQ(formatCount(-1234567), QStringLiteral("-1,234,567"));
}

}  // namespace
}  // namespace quorvel
