/*
 * Checks the texts and flags of the offline page by building rows by hand and comparing the
 * results with exact wording. The two small builders set only the field that a counting function
 * reads and leave the rest at its default. Times are built as local time, so the expected clock
 * texts do not depend on the machine's time zone.
 */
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

// The ten-megabyte limit applies to the byte count, not to the rounded value: 10485760 - 4096
// bytes is about 9.996 MB, still below the limit, so it keeps one decimal and prints "10.0 MB".
// 10485760 + 524288 bytes is exactly 10.5 MB and must give 11; rounding halves to even would give
// 10.
INSTANTIATE_TEST_SUITE_P(Cases, OfflineFormatMegabytes,
                         ::testing::Values(MegabyteCase{"Zero", 0, "0.0 MB"},
                                           MegabyteCase{"OneAndAHalf", 1572864, "1.5 MB"},
                                           MegabyteCase{"JustUnderTen", 10485760 - 4096, "10.0 MB"},
                                           MegabyteCase{"ExactlyTen", 10485760, "10 MB"},
                                           MegabyteCase{"HalfRoundsUp", 10485760 + 524288, "11 MB"},
                                           MegabyteCase{"Large", 1073741824, "1024 MB"}),
                         test::CaseName());

// The presence of lastError alone makes a row count as failed; its wording does not affect the
// counts.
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
  EXPECT_EQ(offlineWaitingSub({queueRow(false), queueRow(false)}), "Waiting to sync");
  // Once a row has failed, the rows that merely wait are no longer mentioned; only failed ones are
  // counted, in singular or plural.
  EXPECT_EQ(offlineWaitingSub({queueRow(true), queueRow(false)}), "1 failed retry");
  EXPECT_EQ(offlineWaitingSub({queueRow(true), queueRow(false), queueRow(true)}), "2 failed retries");
  // "Up to date" never stands beside writes that failed.
  EXPECT_EQ(offlineLastSyncSub(true, {queueRow(false)}), "Up to date");
  EXPECT_EQ(offlineLastSyncSub(true, {queueRow(true), queueRow(false)}), "1 write failed");
  EXPECT_EQ(offlineLastSyncSub(true, {queueRow(true), queueRow(true)}), "2 writes failed");
  // A missing connection wins over the failure count, so the failed write is not mentioned here.
  EXPECT_EQ(offlineLastSyncSub(false, {queueRow(true)}), "No connection");
}

TEST(OfflineFormat, KeptLineNamesEachKindInOrder) {
  using K = OfflineRowKind;
  EXPECT_EQ(offlineKeptSub({}), "Nothing saved yet");
  // The project is named first although a paper leads the list, and a kind without rows is left
  // out instead of shown as zero.
  EXPECT_EQ(offlineKeptSub({scopeRow(K::paper), scopeRow(K::project), scopeRow(K::paper)}),
            "1 project, 2 papers");
  EXPECT_EQ(
      offlineKeptSub({scopeRow(K::folder), scopeRow(K::folder), scopeRow(K::project), scopeRow(K::project)}),
      "2 projects, 2 folders");
  EXPECT_EQ(offlineKeptSub({scopeRow(K::folder)}), "1 folder");
}

TEST(OfflineFormat, LastSyncValue) {
  const QDateTime at(QDate(2026, 1, 5), QTime(17, 4), Qt::LocalTime);
  // The flag wins over a known time, so 17:04 is not shown.
  EXPECT_EQ(offlineLastSyncValue(true, at), "NOW");
  EXPECT_EQ(offlineLastSyncValue(false, std::nullopt), "—");
  EXPECT_EQ(offlineLastSyncValue(false, at), "17:04");
}

TEST(OfflineFormat, StatLinesAndQueueDetails) {
  const QDateTime at(QDate(2026, 1, 5), QTime(9, 30), Qt::LocalTime);
  EXPECT_EQ(offlinePdfSub(1), "1 PDF on this disk");
  EXPECT_EQ(offlinePdfSub(12), "12 PDFs on this disk");
  EXPECT_EQ(offlinePdfSub(0), "0 PDFs on this disk");
  // std::nullopt selects the overload that takes the last-sync time; the row lists in the
  // waiting-line test select the one that reads the queue.
  EXPECT_EQ(offlineLastSyncSub(true, std::nullopt), "Change feed up to date");
  EXPECT_EQ(offlineLastSyncSub(false, std::nullopt), "Not yet synced");
  EXPECT_EQ(offlineLastSyncSub(false, at), "Offline since 09:30");

  OfflineQueueRow row;
  EXPECT_EQ(offlineQueueDetail(row), "Queued");
  row.created = at;
  EXPECT_EQ(offlineQueueDetail(row), "Queued 09:30");
  // The error replaces the queued time, although created is still set from the step before.
  row.lastError = QStringLiteral("Service busy");
  EXPECT_EQ(offlineQueueDetail(row), "Last retry — Service busy");
}

TEST(OfflineFormat, TheNewerSideOfAConflict) {
  const QDateTime early(QDate(2026, 1, 5), QTime(9, 0), Qt::LocalTime);
  const QDateTime late = early.addSecs(300);
  struct Case {
    const char* kind;
    std::optional<QDateTime> local, server;
    OfflineNewerSide newer;
  };
  // A missing time or two equal times give no newer side. The last case has clearly different
  // times and still gives neither, because its kind is a project note.
  const Case cases[] = {{"annotation", late, early, OfflineNewerSide::local},
                        {"annotation", early, late, OfflineNewerSide::server},
                        {"annotation", early, early, OfflineNewerSide::neither},
                        {"annotation", std::nullopt, late, OfflineNewerSide::neither},
                        {"note", late, early, OfflineNewerSide::neither}};
  for (const Case& c : cases) {
    OfflineConflictRow row;
    row.conflict = Json{{"kind", c.kind}};
    row.localTime = c.local;
    row.serverTime = c.server;
    EXPECT_EQ(offlineNewerSide(row), c.newer) << c.kind;
  }
  EXPECT_EQ(offlineConflictSideHeader("This computer", early, true), "THIS COMPUTER · 09:00 · NEWEST");
  // Without a time the header drops that part together with its separator.
  EXPECT_EQ(offlineConflictSideHeader("Server", std::nullopt, false), "SERVER");
}

TEST(OfflineFormat, ConflictRowFlags) {
  OfflineConflictRow row;
  row.conflict = Json{{"id", "w1"}, {"kind", "note"}};
  EXPECT_TRUE(row.isProjectNote());
  EXPECT_FALSE(row.recoveryQueued());
  // The mere presence of a resolution write id marks the recovery as queued; the conflict's own id
  // does not.
  row.conflict["resolution_write_id"] = "w2";
  EXPECT_TRUE(row.recoveryQueued());
  row.conflict["kind"] = "annotation";
  EXPECT_FALSE(row.isProjectNote());
}

}  // namespace
}  // namespace quorvel
