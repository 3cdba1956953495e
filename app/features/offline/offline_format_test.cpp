#include "features/offline/offline_format.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

struct MegabyteCase {
  const char* name;
  qint64 bytes;
  const char* text;
};

class OfflineFormatMegabytes : public ::testing::TestWithParam<MegabyteCase> {};

TEST_P(OfflineFormatMegabytes, RoundsToOneDecimalBelowTenMegabytes) {
  EXPECT_EQ(formatMegabytes(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineFormatMegabytes,
                         ::testing::Values(MegabyteCase{"Zero", 0, "0.0 MB"},
                                           MegabyteCase{"OneAndAHalf", 1572864, "1.5 MB"},
                                           MegabyteCase{"JustUnderTen", 10485760 - 4096, "10.0 MB"},
                                           MegabyteCase{"ExactlyTen", 10485760, "10 MB"},
                                           MegabyteCase{"HalfRoundsUp", 10485760 + 524288, "11 MB"},
                                           MegabyteCase{"Large", 1073741824, "1024 MB"}),
                         test::CaseName());

OfflineQueueRow queueRow(bool failed) {
  OfflineQueueRow row;
  if (failed) row.lastError = QStringLiteral("Busy");
  return row;
}

OfflineScopeRow scopeRow(OfflineRowKind kind) {
  OfflineScopeRow row;
  row.kind = kind;
  return row;
}

TEST(OfflineFormat, WaitingLineCountsFailedRetries) {
  EXPECT_EQ(offlineWaitingSub({}), "Nothing to send");
  EXPECT_EQ(offlineWaitingSub({queueRow(false), queueRow(false)}), "Waiting to send");
  EXPECT_EQ(offlineWaitingSub({queueRow(true), queueRow(false)}), "1 failed retry");
  EXPECT_EQ(offlineWaitingSub({queueRow(true), queueRow(false), queueRow(true)}), "2 failed retries");
}

TEST(OfflineFormat, KeptLineNamesEachKindInOrder) {
  using K = OfflineRowKind;
  EXPECT_EQ(offlineKeptSub({}), "Nothing kept");
  EXPECT_EQ(offlineKeptSub({scopeRow(K::paper), scopeRow(K::project), scopeRow(K::paper)}),
            "1 project, 2 papers");
  EXPECT_EQ(
      offlineKeptSub({scopeRow(K::folder), scopeRow(K::folder), scopeRow(K::project), scopeRow(K::project)}),
      "2 projects, 2 folders");
  EXPECT_EQ(offlineKeptSub({scopeRow(K::folder)}), "1 folder");
}

TEST(OfflineFormat, LastSyncValue) {
  const QDateTime at(QDate(2026, 1, 5), QTime(17, 4), Qt::LocalTime);
  EXPECT_EQ(offlineLastSyncValue(true, at), "NOW");
  EXPECT_EQ(offlineLastSyncValue(false, std::nullopt), "—");
  EXPECT_EQ(offlineLastSyncValue(false, at), "17:04");
}

TEST(OfflineFormat, ConflictRowFlags) {
  OfflineConflictRow row;
  row.conflict = Json{{"id", "w1"}, {"kind", "note"}};
  EXPECT_TRUE(row.isProjectNote());
  EXPECT_FALSE(row.recoveryQueued());
  row.conflict["resolution_write_id"] = "w2";
  EXPECT_TRUE(row.recoveryQueued());
  row.conflict["kind"] = "annotation";
  EXPECT_FALSE(row.isProjectNote());
}

}  // namespace
}  // namespace quorvel
