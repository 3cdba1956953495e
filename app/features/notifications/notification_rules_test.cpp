/*
 * Checks the notification rules on small JSON literals, with no service, store or clock involved.
 * The cases centre on the borders between rules: prefix against exact type, ties and missing
 * receipts in the fresh list, and the fallbacks for link targets and row texts.
 */
#include "features/notifications/notification_rules.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// Takes raw JSON so that a case can leave a field out or give it the wrong type; malformed text
// throws.
JsonPtr notification(const char* json) { return shareJson(Json::parse(json)); }

// Gives ids as text in list order, so one comparison covers both the choice and the sorting. Each
// object needs a numeric id, or at() or get() throws.
QStringList ids(const QList<JsonPtr>& list) {
  QStringList out;
  for (const JsonPtr& item : list) out << QString::number(item->at("id").get<qint64>());
  return out;
}

TEST(NotificationRules, CategoriesGoByPrefixAndVerbsByExactType) {
  struct Case {
    QString type;
    std::optional<NotificationCategory> category;
    std::optional<QString> verb;
  };
  // Category and verb are independent: "library.processing_done" has only a category,
  // "collab.invitation" only a verb, and the empty type neither.
  const Case cases[] = {
      {"library.paper_version", NotificationCategory::processing, "found a new version of a paper"},
      {"library.processing_done", NotificationCategory::processing, std::nullopt},
      {"collab.reply", NotificationCategory::mentions, "replied to your comment"},
      {"collab.mention", NotificationCategory::mentions, "mentioned you"},
      // Longer than a mention: still a mention by prefix, but no verb.
      {"collab.mention_in_note", NotificationCategory::mentions, std::nullopt},
      {"collab.invitation", std::nullopt, "invited you to a project"},
      {"recommend.new_papers", std::nullopt, "found new papers"},
      {"collab.project_status", std::nullopt, QStringLiteral("changed a project\u2019s status")},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(categoryForType(c.type), c.category) << c.type.toStdString();
    EXPECT_EQ(notificationVerb(c.type), c.verb) << c.type.toStdString();
  }
  // The upper-case input shows that the search ignores case.
  EXPECT_TRUE(verbIsAboutHighlights("Liked your HIGHLIGHT"));
  EXPECT_FALSE(verbIsAboutHighlights("mentioned you"));
}

TEST(NotificationRules, OccurrenceIsTheNumberOrOne) {
  EXPECT_EQ(notificationOccurrence(notification(R"({"id":1})")), 1);
  // A number sent as text is not converted; it falls back to 1 like a missing one.
  EXPECT_EQ(notificationOccurrence(notification(R"({"id":1,"occurrences":"4"})")), 1);
  // A fraction is cut off, not rounded: 3.7 becomes 3.
  EXPECT_EQ(notificationOccurrence(notification(R"({"id":1,"occurrences":3.7})")), 3);
}

TEST(NotificationRules, FreshNotificationsAreThoseAboveTheirReceipt) {
  const QList<JsonPtr> list{notification(R"({"id":9})"), notification(R"({"id":7,"occurrences":2})"),
                            notification(R"({"id":8})")};
  // Ids 8 and 9 give no count and so are recorded as 1.
  const NotificationReceipts expected{{"7", 2}, {"8", 1}, {"9", 1}};

  // Id 7 rose from 1 to 2, while 8 and 9 have no receipt and count from 0, so all three are fresh.
  // The list arrives as 9, 7, 8 and leaves in id order.
  const auto seen = freshNotifications(list, NotificationReceipts{{"7", 1}});
  EXPECT_EQ(ids(seen.fresh), QStringList({"7", "8", "9"}));
  EXPECT_EQ(seen.receipts, expected);

  const auto seeded = freshNotifications(list, std::nullopt);
  EXPECT_TRUE(seeded.fresh.isEmpty()) << "lost receipts seed themselves without alerting";
  EXPECT_EQ(seeded.receipts, expected);

  // Passing the resulting receipts back in with the same list finds nothing new, which is what
  // keeps repeated polls quiet.
  const auto settled = freshNotifications(list, expected);
  EXPECT_TRUE(settled.fresh.isEmpty());
}

TEST(NotificationRules, OneNotificationPerIdTheHigherOccurrenceWinning) {
  // The second copy replaces the first because 2 is above 1; the third only equals it and is
  // dropped. The tags tell the copies apart.
  const QList<JsonPtr> list{notification(R"({"id":3,"occurrences":1,"tag":"first"})"),
                            notification(R"({"id":3,"occurrences":2,"tag":"second"})"),
                            notification(R"({"id":3,"occurrences":2,"tag":"third"})"),
                            notification(R"({"id":10})")};
  const auto result = freshNotifications(list, NotificationReceipts{{"3", 1}});
  ASSERT_EQ(ids(result.fresh), QStringList({"3", "10"})) << "ids order by number, not as text";
  EXPECT_EQ(result.fresh[0]->at("tag"), "second") << "on a tie the first one stays";
  EXPECT_EQ(result.receipts.value("3"), 2);
}

TEST(NotificationRules, APaperSubjectDecidesTheTargetBeforeTheLink) {
  // The link points elsewhere on purpose, so the result can only have come from the subject.
  const auto paper = notificationLinkTarget(notification(
      R"({"project_id":"p1","subject_kind":"paper","subject_id":"42","link":"https://x.test/elsewhere"})"));
  EXPECT_EQ(paper, LinkTarget(PaperTarget{.projectId = "p1", .paperId = 42}));

  // "abc" is no integer, so the paper is passed over although project and kind fit, and the link
  // decides.
  const auto linked = notificationLinkTarget(notification(
      R"({"project_id":"p1","subject_kind":"paper","subject_id":"abc","link":"https://x.test/workspace/p2/library"})"));
  EXPECT_EQ(linked, linkTargetForUrl("https://x.test/workspace/p2/library"));
  // Without this check the comparison above would also pass if both sides were none.
  ASSERT_TRUE(linked.has_value()) << "the link into the workspace leads somewhere";

  // With neither a subject id nor a link there is nowhere to go.
  EXPECT_EQ(notificationLinkTarget(notification(R"({"project_id":"p1","subject_kind":"paper"})")),
            std::nullopt);
}

TEST(NotificationRules, ARowFallsBackToTheTitleWithoutAVerbOrAnActor) {
  struct Case {
    const char* json;
    std::optional<QString> actor;
    QString action;
  };
  // The first case also shows the actor trimmed. The blank actor keeps its title although the type
  // has a verb, and an actor without a verb is dropped from the row. An empty title counts as
  // missing.
  const Case cases[] = {
      {R"({"type":"collab.mention","actor_name":"  Ada  ","title":"T"})", QString("Ada"), "mentioned you"},
      {R"({"type":"collab.mention","actor_name":"   ","title":"Someone mentioned you"})", std::nullopt,
       "Someone mentioned you"},
      {R"({"type":"system.unknown","actor_name":"Ada","title":"Maintenance tonight"})", std::nullopt,
       "Maintenance tonight"},
      {R"({"type":"system.unknown","actor_name":"Ada"})", std::nullopt, "sent an update"},
      {R"({"type":"system.unknown","title":""})", std::nullopt, "sent an update"},
  };
  for (const Case& c : cases) {
    const ActivityRow row = ActivityRow::build(notification(c.json));
    EXPECT_EQ(row.actor, c.actor) << c.json;
    EXPECT_EQ(row.action, c.action) << c.json;
  }

  // The flag is the text "yes", not a boolean, so the row stays unread. No title is passed in, so
  // the trimmed project name takes its place.
  const ActivityRow row = ActivityRow::build(notification(
      R"({"id":5,"type":"collab.reply","project_name":" Thesis ","is_read":"yes",
          "payload":{"description":"On page 3"},"created_at":"2026-03-01T10:00:00Z"})"));
  EXPECT_EQ(row.id, 5);
  EXPECT_EQ(row.paperTitle, QString("Thesis"));
  EXPECT_EQ(row.description, "On page 3");
  EXPECT_TRUE(row.unread) << "anything but true counts as unread";
  ASSERT_TRUE(row.time.has_value());
  // Compared in UTC, so the result does not depend on the time zone of the machine.
  EXPECT_EQ(row.time->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()));
  // Both a project name and a caller's title are present here, and the caller's wins.
  EXPECT_EQ(ActivityRow::build(notification(R"({"project_name":"Thesis"})"), QString("Found")).paperTitle,
            QString("Found"));
}

}  // namespace
}  // namespace quorvel
