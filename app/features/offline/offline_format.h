#pragma once

// The rows of the "Offline and sync" page and the short texts made from them:
// the last-sync value, the line under the send queue and the line under the
// list of what is kept on this computer.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"
#include "models/offline_scope.h"

namespace quorvel {

// Scope rows use the first three kinds, queue rows the last three.
enum class OfflineRowKind { project, folder, paper, annotation, capture, api };

// One kept scope.
struct OfflineScopeRow {
  OfflineScope scope;
  OfflineRowKind kind = OfflineRowKind::project;
  QString title;
  QString detail;
  // The stored PDFs' size; absent for folders and when unknown.
  std::optional<QString> size;
};

// One queued write.
struct OfflineQueueRow {
  QString writeId;
  // Notes and note templates queue chains of writes that follow one another:
  // one of them taken out would break the rest, so they can only be retried.
  bool discardable = false;
  OfflineRowKind kind = OfflineRowKind::api;
  QString label;
  std::optional<QDateTime> created;
  // A row with one counts as a failed retry.
  std::optional<QString> lastError;
};

// One conflict, with both versions side by side.
struct OfflineConflictRow {
  Json conflict;
  QString title;
  QString localText;
  std::optional<QDateTime> localTime;
  QString serverText;
  std::optional<QDateTime> serverTime;

  [[nodiscard]] bool isProjectNote() const;
  // A "keep both" resolution waits for the service's acknowledgement.
  [[nodiscard]] bool recoveryQueued() const;
};

// "12 MB" from 10 MB on, else one decimal ("1.5 MB", "0.0 MB").
QString formatMegabytes(qint64 bytes);
// "NOW" right after a sync, "—" without one, else the 24-hour time.
QString offlineLastSyncValue(bool justSynced, const std::optional<QDateTime>& lastSync);
QString offlineWaitingSub(const QList<OfflineQueueRow>& queueRows);
// Under the last sync: "Up to date" only online with no write that failed;
// otherwise how many failed, or that there is no connection.
QString offlineLastSyncSub(bool online, const QList<OfflineQueueRow>& queueRows);
QString offlineKeptSub(const QList<OfflineScopeRow>& scopeRows);
// "1 PDF on this disk", "12 PDFs on this disk".
QString offlinePdfSub(qint64 pdfCount);
// The line under the last-sync value.
QString offlineLastSyncSub(bool online, const std::optional<QDateTime>& lastSync);
// "Last retry — " and the error, else "Queued" and the time when known.
QString offlineQueueDetail(const OfflineQueueRow& row);
// The texts of the two repairs every form offers: a kept paper that could not
// be downloaded (with its Retry), and a failed write (with Retry and a
// Discard that asks first). `device` is "computer", "phone" or "tablet".
inline const QString kOfflineDiscardQuestion = QStringLiteral("Discard this unsent change for good?");
// "Not downloaded — " and the reason.
QString offlineNotDownloadedLine(const QString& reason);
// After a retry of the papers: none left is the toast's text, else how many
// are still missing (an error).
QString offlinePapersKeptText(const QString& device);
QString offlinePapersLeftText(qsizetype left);
QString offlineDiscardedText(const QString& device);

// "THIS COMPUTER · 14:05 · NEWEST".
QString offlineConflictSideHeader(const QString& side, const std::optional<QDateTime>& time, bool newest);

enum class OfflineNewerSide { neither, local, server };
// Only for conflicts that are not project notes, and only with both times.
OfflineNewerSide offlineNewerSide(const OfflineConflictRow& row);

}  // namespace quorvel
