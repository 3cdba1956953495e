/*
 * Builds the words shown for a pending drop, pluralising by file count and giving the size in
 * units of 1,048,576 bytes with one decimal.
 */
#include "desktop/chrome/drop_summary.h"

#include "state/sync_status.h"

namespace quorvel {

QString dropSummary(const PendingDrop& drop, const std::optional<qint64>& creditsPerPaper) {
  const qint64 count = drop.fileCount();
  const double megabytes = double(drop.totalBytes) / 1048576.0;
  QString text = QStringLiteral("%1 FILE%2 · %3 MB")
                     .arg(count)
                     .arg(count == 1 ? "" : "S")
                     .arg(QString::number(megabytes, 'f', 1));
  // A missing price leaves the credits out, while a price of zero says so; 3 files at 4 credits
  // count as 12.
  if (!creditsPerPaper) return text;
  if (*creditsPerPaper == 0) return text + QStringLiteral(" · NO CREDITS");
  return text + QStringLiteral(" · ABOUT %1 CREDITS").arg(formatCount(count * *creditsPerPaper));
}

QString dropConfirmLabel(const PendingDrop& drop) {
  const qint64 count = drop.fileCount();
  return QStringLiteral("Import %1 PDF%2").arg(count).arg(count == 1 ? "" : "s");
}

}  // namespace quorvel
