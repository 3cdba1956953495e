/*
 * Checks the text and picture functions behind the sync panel without building a widget. Each test
 * passes in literal values, a fixed clock or small JSON payloads and compares what comes back,
 * mostly word for word. The cases concentrate on the turning points: singular against plural, note
 * against mark, synced against never synced.
 */
#include "desktop/pages/reader/reader_sync_pill.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ReaderSyncPillText, ThisDeviceSaysHowItStands) {
  // A fixed clock keeps the ages independent of when the test runs. Passing it as the last sync as
  // well gives an age of zero, hence "JUST NOW".
  const QDateTime now = QDateTime::fromString("2026-03-02T10:00:00Z", Qt::ISODate);
  using Tone = DeviceStatus::Tone;
  EXPECT_EQ(currentDeviceStatus(1, ReaderSyncState::conflict, 0, now, now),
            (DeviceStatus{"CONFLICTING EDIT \u00B7 1 MARK", Tone::danger}));
  EXPECT_EQ(currentDeviceStatus(2, ReaderSyncState::conflict, 0, now, now).text,
            "CONFLICTING EDIT \u00B7 2 MARKS");
  EXPECT_EQ(currentDeviceStatus(0, ReaderSyncState::queued, 3, now, now),
            (DeviceStatus{"OFFLINE \u00B7 3 QUEUED", Tone::warning}));
  EXPECT_EQ(currentDeviceStatus(0, ReaderSyncState::synced, 0, now, now),
            (DeviceStatus{"UP TO DATE \u00B7 JUST NOW", Tone::success}));
  // 300 seconds earlier is five whole minutes.
  EXPECT_EQ(currentDeviceStatus(0, ReaderSyncState::synced, 0, now.addSecs(-300), now).text,
            "UP TO DATE \u00B7 5 MINUTES AGO");
  // A paper that never synced is not reported as up to date just now.
  const DeviceStatus never = currentDeviceStatus(0, ReaderSyncState::synced, 0, std::nullopt, now);
  // Only what must not be claimed is checked, so the wording for a paper that never synced stays
  // free to change.
  EXPECT_FALSE(never.text.startsWith("UP TO DATE"));
  EXPECT_NE(never.tone, Tone::success);
}

TEST(ReaderSyncPillText, ConflictSentencesReadTheServersVersion) {
  // The body can outweigh the kind: a highlight with the body " said " reads as a note, while one
  // holding just spaces stays a mark. A missing page, or a server value that is not an object,
  // reads as page 1.
  const QList<std::pair<Json, QString>> cases = {
      {Json{{"id", "c1"}, {"server", {{"kind", "highlight"}, {"page", 7}}}}, "One mark on page 7"},
      {Json{{"id", "c2"}, {"server", {{"kind", "note"}, {"page", 2}}}}, "One note on page 2"},
      {Json{{"id", "c3"}, {"server", {{"kind", "highlight"}, {"body", " said "}}}}, "One note on page 1"},
      {Json{{"id", "c4"}, {"server", {{"kind", "highlight"}, {"body", "  "}}}}, "One mark on page 1"},
      {Json{{"id", "c5"}, {"server", "not an object"}}, "One mark on page 1"},
  };
  for (const auto& [conflict, start] : cases) {
    const QString sentence = conflictSentence(conflict);
    EXPECT_TRUE(sentence.startsWith(start)) << sentence.toStdString();
    EXPECT_TRUE(sentence.endsWith(" was edited on this computer and on another at the same time."));
  }
}

TEST(ReaderSyncPillText, QueueNoticeFallsBackToTheCount) {
  EXPECT_EQ(queueNotice({}, 1),
            "1 change is held on this computer. They upload the moment the connection returns "
            "\u2014 keep reading.");
  EXPECT_TRUE(queueNotice({}, 4).startsWith("4 changes are held"));
  // Like changes are counted together: two created highlights become "Two highlights", and the
  // delete counts as a deletion although it carries no data.
  const QList<Json> payloads = {Json{{"op", "create"}, {"data", {{"kind", "highlight"}}}},
                                Json{{"op", "create"}, {"data", {{"kind", "highlight"}}}},
                                Json{{"op", "delete"}}};
  EXPECT_TRUE(queueNotice(payloads, 3).startsWith("Two highlights and one deletion are held"))
      << queueNotice(payloads, 3).toStdString();
}

TEST(ReaderSyncPillText, EachDeviceKindHasItsPictureAndAnyOtherAMonitor) {
  const struct {
    const char* kind;
    Icon icon;
  } cases[] = {
      {"laptop", icons::laptop},   {"tablet", icons::tablet},  {"smartphone", icons::smartphone},
      {"desktop", icons::monitor}, {"Laptop", icons::monitor}, {"", icons::monitor},
  };
  for (const auto& each : cases)
    EXPECT_EQ(deviceKindIcon(QString::fromLatin1(each.kind)), each.icon) << each.kind;
}

}  // namespace
}  // namespace quorvel
