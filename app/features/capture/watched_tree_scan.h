#pragma once

// The file-system reads of the watched folder, as plain functions over paths
// copied in, so they run on a worker and never on the event loop: the walk of
// the tree, the status readings that decide when a file has settled, and the
// one streamed pass that checks a settled PDF and takes its SHA-256 without
// holding the file in memory.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The last non-blank bytes are "%%EOF" (blanks: 0, 9, 10, 12, 13, 32).
bool hasPdfCompletionMarker(const QByteArray& bytes);

struct WatchedFileStatus {
  bool regular = false;
  qint64 size = 0;
  // The last modification in UTC, in the form the store keeps times in.
  QString modified;
  bool operator==(const WatchedFileStatus&) const = default;
};

struct WatchedFile {
  QString path;
  WatchedFileStatus status;
};

[[nodiscard]] WatchedFileStatus watchedFileStatus(const QString& path);
// The statuses of the paths, in their order.
[[nodiscard]] QList<WatchedFileStatus> watchedFileStatuses(const QStringList& paths);

// Every finished-looking PDF below `folder` (recursive, links never followed,
// hidden entries and downloads in progress left out) with its status, in the
// order of the listing. Throws std::runtime_error when the folder cannot be
// listed.
[[nodiscard]] QList<WatchedFile> scanWatchedTree(const QString& folder);

// What one streamed read of a settled file found; not `read` when it could
// not be read whole within the limit.
struct InspectedPdf {
  bool read = false;
  bool signature = false;         // begins with "%PDF-"
  bool completionMarker = false;  // its last non-blank bytes are "%%EOF"
  QString sha256;                 // lower-case hexadecimal
};
[[nodiscard]] InspectedPdf inspectWatchedPdf(const QString& path, qint64 limit);

}  // namespace quorvel
