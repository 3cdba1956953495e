#pragma once

// What the user chose to keep available offline, and a capture waiting to be
// imported. The local store keeps both.

#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One thing kept offline: a whole project, one folder or one paper.
struct OfflineScope {
  QString kind;       // "project", "folder" or "paper"
  QString scopeId;    // the project id, or the folder or paper id in decimal
  QString projectId;  // the project that holds the scope

  static OfflineScope project(const QString& projectId) {
    return {QStringLiteral("project"), projectId, projectId};
  }
  static OfflineScope folder(const QString& projectId, qint64 folderId) {
    return {QStringLiteral("folder"), QString::number(folderId), projectId};
  }
  static OfflineScope paper(const QString& projectId, qint64 paperId) {
    return {QStringLiteral("paper"), QString::number(paperId), projectId};
  }

  friend bool operator==(const OfflineScope&, const OfflineScope&) = default;
};

// A kept paper whose offline copy could not be made, with why in the user's
// words. It stays until a later refresh keeps the paper.
struct OfflinePaperFailure {
  qint64 paperId = 0;
  QString projectId;
  QString title;
  QString reason;

  friend bool operator==(const OfflinePaperFailure&, const OfflinePaperFailure&) = default;
};

// A captured text or shared file waiting to be imported.
struct PendingCapture {
  QString input;  // the captured text or identifier; empty for a file
  std::optional<QString> filePath;

  // {"input", "file_path" (null when absent)}.
  [[nodiscard]] Json toJson() const;
  // Reads back what toJson wrote; lenient: a missing or non-text "input" is
  // empty, a missing, empty or non-text "file_path" is absent.
  static PendingCapture fromJson(const Json& object);

  friend bool operator==(const PendingCapture&, const PendingCapture&) = default;
};

// The shortest file queued as a PDF capture. The check before a capture is
// offered and the check before it is queued share it, so no file passes the
// one and then fails the other.
inline constexpr qsizetype minimumCaptureBytes = 10;

}  // namespace quorvel
