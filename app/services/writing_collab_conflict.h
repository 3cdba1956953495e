#pragma once

// A live file in conflict: the copy the service stores, shown beside this
// computer's text (its version and who stored it), and "Keep mine", which
// replaces the stored file only when nobody stored it again since that copy
// was shown. Part of a WritingCollabSession, which it lives in.

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class WritingCollabSession;

class CollabConflict {
 public:
  explicit CollabConflict(WritingCollabSession& session);
  ~CollabConflict();
  CollabConflict(const CollabConflict&) = delete;
  CollabConflict& operator=(const CollabConflict&) = delete;

  // The stored content and version the service's read gave, until the file
  // itself is read (load).
  void show(QString content, qint64 version);
  void forget();
  // Reads the stored file; a failure keeps the copy shown so far.
  QCoro::Task<> load();
  // See WritingCollabSession::keepMine.
  QCoro::Task<> keepMine();

  [[nodiscard]] const std::optional<QString>& serverCopy() const { return _serverCopy; }
  [[nodiscard]] const std::optional<qint64>& serverVersion() const { return _serverVersion; }
  [[nodiscard]] const std::optional<QString>& serverEditorName() const { return _serverEditorName; }
  [[nodiscard]] bool keepingMine() const { return _keepingMine; }

 private:
  WritingCollabSession& _session;
  std::optional<QString> _serverCopy;
  std::optional<qint64> _serverVersion;
  std::optional<QString> _serverEditorName;
  bool _keepingMine = false;
};

}  // namespace quorvel
