/*
 * Checks the stored JSON of kept work, queued payloads and pending captures. Expected JSON is
 * compared as dumped text where the key order matters, so a moved, extra or missing key fails.
 * Round trips compare whole values with their equality operators instead. Malformed records run
 * through one parameterised test, with a table row for each shape.
 */
#include "models/queued_write.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/json_helpers.h"
#include "models/offline_scope.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

TEST(KeptWrites, EmptyObjectKeepsNothing) {
  const KeptWrites kept = KeptWrites::fromJson(Json::object());
  EXPECT_EQ(kept.userId, std::nullopt);
  EXPECT_TRUE(kept.writes.isEmpty());
  EXPECT_TRUE(kept.conflicts.isEmpty());
  EXPECT_TRUE(kept.writingDrafts.isEmpty());
  EXPECT_EQ(kept.dropped, 0);
  EXPECT_EQ(kept.count(), 0);
}

TEST(KeptWrites, ReadsIdsAsTextKeepingFirstOccurrences) {
  const KeptWrites kept = KeptWrites::fromJson(Json::parse(R"({
    "user_id": "", "writes": ["a", 7, "a", null, 7.5, ""], "conflicts": null, "dropped": 2.9})"));
  EXPECT_EQ(kept.userId, std::nullopt) << "an empty user id is no user";
  // The second "a" is dropped, the numbers turn into their decimal texts, null becomes a word, and
  // the empty text stays as an entry of its own.
  EXPECT_THAT(kept.writes.values(), ElementsAre("a", "7", "null", "7.5", ""));
  EXPECT_TRUE(kept.conflicts.isEmpty());
  EXPECT_EQ(kept.dropped, 2);
  // A numeric user id is accepted and read as its text.
  EXPECT_EQ(KeptWrites::fromJson(Json::parse(R"({"user_id": 12})")).userId, u"12");
}

TEST(KeptWrites, TheOwnersLabelGoesRoundAndIsAbsentFromOlderRecords) {
  KeptWrites kept;
  kept.userId = "u1";
  kept.userLabel = "a@x.org";
  kept.writes = OrderedTextSet{"w1"};
  // Equality covers the label as well, so losing it on either the writing or the reading side
  // fails here.
  EXPECT_EQ(KeptWrites::fromJson(kept.toJson()), kept);
  // A record without the key must read as one without a label rather than throw.
  EXPECT_FALSE(KeptWrites::fromJson(Json::parse(R"({"user_id":"u1","writes":["w1"]})")).userLabel);
  KeptWrites unlabelled;
  EXPECT_FALSE(unlabelled.toJson().contains("user_label"));
}

// One malformed record: json is the text that the test body parses, name identifies the row.
struct BadKeptCase {
  const char* name;
  const char* json;
};

// Adds nothing of its own; it carries the parameter type that TEST_P and the suite below share.
class KeptWritesRefusalTest : public ::testing::TestWithParam<BadKeptCase> {};

TEST_P(KeptWritesRefusalTest, RaisesATypeError) {
  // The rows are all well-formed JSON, so parsing succeeds and the exception comes from fromJson.
  EXPECT_THROW(KeptWrites::fromJson(Json::parse(GetParam().json)), JsonTypeError);
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeptWritesRefusalTest,
                         ::testing::Values(BadKeptCase{"WritesNotAList", R"({"writes": "a"})"},
                                           BadKeptCase{"DraftsAnObject", R"({"writing_drafts": {}})"},
                                           BadKeptCase{"DroppedAsText", R"({"dropped": "2"})"},
                                           BadKeptCase{"NotAnObject", R"(["a"])"}),
                         test::CaseName());

TEST(KeptWrites, RoundTripsThroughItsStoredForm) {
  KeptWrites kept;
  kept.userId = QStringLiteral("u-1");
  kept.writes = {QStringLiteral("desktop-write-1"), QStringLiteral("desktop-write-2")};
  kept.conflicts = {QStringLiteral("conflict-9")};
  kept.dropped = 5;
  // Two writes, one conflict and no drafts make 3, whatever dropped holds.
  EXPECT_EQ(kept.count(), 3) << "dropped items are not counted";

  const Json stored = kept.toJson();
  // The label was never set and so has no key, while the empty draft list is still written as [].
  EXPECT_EQ(stored.dump(),
            R"({"user_id":"u-1","writes":["desktop-write-1","desktop-write-2"],"conflicts":["conflict-9"],)"
            R"("writing_drafts":[],"dropped":5})");
  EXPECT_EQ(KeptWrites::fromJson(Json::parse(stored.dump())), kept);

  KeptWrites anonymous;
  // Without a user the key is present and null, and the next line checks that null reads back as
  // none.
  EXPECT_TRUE(anonymous.toJson()["user_id"].is_null());
  EXPECT_EQ(KeptWrites::fromJson(anonymous.toJson()), anonymous);
}

TEST(QueuedWrite, PayloadsKeepTheirKeyOrderAndOmitAbsentParts) {
  EXPECT_EQ(QueuedWrite::apiPayload(QStringLiteral("PATCH"), QStringLiteral("/papers/3"),
                                    Json{{"title", "T"}}, std::nullopt, QStringLiteral("Rename paper"))
                .dump(),
            R"({"method":"PATCH","path":"/papers/3","body":{"title":"T"},"label":"Rename paper"})");
  EXPECT_EQ(QueuedWrite::apiPayload(QStringLiteral("DELETE"), QStringLiteral("/tags/4"), std::nullopt,
                                    Json{{"force", "true"}}, QStringLiteral("Delete tag"))
                .dump(),
            R"({"method":"DELETE","path":"/tags/4","query":{"force":"true"},"label":"Delete tag"})");
  EXPECT_EQ(QueuedWrite::capturePayload(QStringLiteral("10.1000/xyz"), 12, true, std::nullopt).dump(),
            R"({"input":"10.1000/xyz","folder_id":12,"into_inbox":true})");
  // The input is written even when empty, whereas an absent folder and a false into_inbox leave no
  // key.
  EXPECT_EQ(QueuedWrite::capturePayload(QString(), std::nullopt, false, QStringLiteral("/tmp/a.pdf")).dump(),
            R"({"input":"","file_path":"/tmp/a.pdf"})");
}

TEST(PendingCapture, StoresAFileWithAnEmptyInput) {
  const PendingCapture file{QString(), QStringLiteral("/home/u/Downloads/paper.pdf")};
  EXPECT_EQ(file.toJson().dump(), R"({"input":"","file_path":"/home/u/Downloads/paper.pdf"})");
  EXPECT_EQ(PendingCapture::fromJson(file.toJson()), file);

  const PendingCapture text{QStringLiteral("arXiv:1706.03762"), std::nullopt};
  // Unlike capturePayload, this form keeps "file_path" as null when there is no file.
  EXPECT_EQ(text.toJson().dump(), R"({"input":"arXiv:1706.03762","file_path":null})");
  EXPECT_EQ(PendingCapture::fromJson(text.toJson()), text);
}

}  // namespace
}  // namespace quorvel
