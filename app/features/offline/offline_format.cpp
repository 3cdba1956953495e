/*
 * Turns offline sync state, queue rows, kept scopes and conflict rows into short display strings,
 * and classifies conflicts for the code that shows them. The functions keep no state between calls
 * and work only from their arguments, apart from the default locale and local time zone used when
 * a time is rendered. Times go through offlineLastSyncValue, so the last-sync, queue and conflict
 * texts share one clock format.
 */
#include "features/offline/offline_format.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace quorvel {

bool OfflineConflictRow::isProjectNote() const {
  // The fallback is a null Json, so a missing kind compares unequal to "note" instead of failing;
  // the object test must come first.
  return conflict.is_object() && conflict.value("kind", Json()) == Json("note");
}

bool OfflineConflictRow::recoveryQueued() const {
  // An absent resolution_write_id and an explicit null both mean that no recovery is queued.
  return conflict.is_object() && !conflict.value("resolution_write_id", Json()).is_null();
}

QString formatMegabytes(qint64 bytes) {
  const double megabytes = static_cast<double>(bytes) / 1048576.0;
  // Sizes from 10 MB up lose their decimal, while smaller ones keep one even when it is zero:
  // 15728640 bytes gives "15 MB", 5242880 gives "5.0 MB".
  if (megabytes >= 10)
    return QString::number(static_cast<qint64>(std::round(megabytes))) + QStringLiteral(" MB");
  return QString::number(std::round(megabytes * 10) / 10, 'f', 1) + QStringLiteral(" MB");
}

QString offlineLastSyncValue(bool justSynced, const std::optional<QDateTime>& lastSync) {
  // justSynced wins even when lastSync is empty.
  if (justSynced) return QStringLiteral("NOW");
  if (!lastSync || !lastSync->isValid()) return QStringLiteral("—");
  return QLocale().toString(lastSync->toLocalTime(), QStringLiteral("HH:mm"));
}

QString offlineWaitingSub(const QList<OfflineQueueRow>& queueRows) {
  if (queueRows.isEmpty()) return QStringLiteral("Nothing to send");
  qsizetype failed = 0;
  for (const auto& row : queueRows)
    if (row.lastError) ++failed;
  if (failed == 0) return QStringLiteral("Waiting to sync");
  if (failed == 1) return QStringLiteral("1 failed retry");
  return QString::number(failed) + QStringLiteral(" failed retries");
}

QString offlineLastSyncSub(bool online, const QList<OfflineQueueRow>& queueRows) {
  // Being offline takes precedence, so failed writes are not mentioned until the connection is
  // back.
  if (!online) return QStringLiteral("No connection");
  qsizetype failed = 0;
  for (const auto& row : queueRows)
    if (row.lastError) ++failed;
  if (failed == 0) return QStringLiteral("Up to date");
  return failed == 1 ? QStringLiteral("1 write failed")
                     : QString::number(failed) + QStringLiteral(" writes failed");
}

QString offlineKeptSub(const QList<OfflineScopeRow>& scopeRows) {
  if (scopeRows.isEmpty()) return QStringLiteral("Nothing saved yet");
  struct Noun {
    OfflineRowKind kind;
    const char* one;
    const char* many;
  };
  // Table order fixes the output order whatever the row order: a paper, a project and another
  // paper give "1 project, 2 papers". A new kind needs an entry here to be counted.
  const Noun nouns[] = {{OfflineRowKind::project, "project", "projects"},
                        {OfflineRowKind::folder, "folder", "folders"},
                        {OfflineRowKind::paper, "paper", "papers"}};
  QStringList parts;
  for (const auto& noun : nouns) {
    qsizetype count = 0;
    for (const auto& row : scopeRows)
      if (row.kind == noun.kind) ++count;
    if (count == 0) continue;
    parts << QString::number(count) + QLatin1Char(' ') +
                 QString::fromLatin1(count == 1 ? noun.one : noun.many);
  }
  return parts.join(QStringLiteral(", "));
}

QString offlinePdfSub(qint64 pdfCount) {
  return QString::number(pdfCount) + (pdfCount == 1 ? QStringLiteral(" PDF") : QStringLiteral(" PDFs")) +
         QStringLiteral(" on this disk");
}

// This overload ignores lastSync while online; the time matters only for the offline wording.
QString offlineLastSyncSub(bool online, const std::optional<QDateTime>& lastSync) {
  if (online) return QStringLiteral("Change feed up to date");
  if (!lastSync || !lastSync->isValid()) return QStringLiteral("Not yet synced");
  return QStringLiteral("Offline since ") + offlineLastSyncValue(false, lastSync);
}

QString offlineQueueDetail(const OfflineQueueRow& row) {
  // An error hides the queued time, even when created is valid.
  if (row.lastError) return QStringLiteral("Last retry — ") + *row.lastError;
  if (!row.created || !row.created->isValid()) return QStringLiteral("Queued");
  return QStringLiteral("Queued ") + offlineLastSyncValue(false, row.created);
}

QString offlineNotDownloadedLine(const QString& reason) {
  return QStringLiteral("Not downloaded — ") + reason;
}

QString offlinePapersKeptText(const QString& device) {
  return QStringLiteral("Every kept paper is on this ") + device + QStringLiteral(" now.");
}

QString offlinePapersLeftText(qsizetype left) {
  return left == 1 ? QStringLiteral("1 paper is still not downloaded.")
                   : QString::number(left) + QStringLiteral(" papers are still not downloaded.");
}

QString offlineDiscardedText(const QString& device) {
  return QStringLiteral("The change was taken off this ") + device + QStringLiteral(" unsent.");
}

// A missing or invalid time is dropped along with its separator: "local" at 14:05 and newest gives
// "LOCAL · 14:05 · NEWEST", or "LOCAL · NEWEST" without the time.
QString offlineConflictSideHeader(const QString& side, const std::optional<QDateTime>& time, bool newest) {
  QStringList parts{side.toUpper()};
  if (time && time->isValid()) parts << offlineLastSyncValue(false, time);
  if (newest) parts << QStringLiteral("NEWEST");
  return parts.join(QStringLiteral(" · "));
}

OfflineNewerSide offlineNewerSide(const OfflineConflictRow& row) {
  // Project notes never get a newer side, even when both times are set and differ. This test also
  // guards the dereferences below.
  if (row.isProjectNote() || !row.localTime || !row.serverTime) return OfflineNewerSide::neither;
  if (*row.localTime > *row.serverTime) return OfflineNewerSide::local;
  if (*row.serverTime > *row.localTime) return OfflineNewerSide::server;
  // Equal times favour neither side.
  return OfflineNewerSide::neither;
}

}  // namespace quorvel
