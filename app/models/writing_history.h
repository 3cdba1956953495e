#pragma once

// The compile state of a writing with the compiler's messages, the writing's
// outline, one saved version of a file and one checkpoint of the whole writing.
//
// Each keeps the service's object as `raw` and reads every property on demand;
// building never fails. Ids follow the writing side's rule (see writing.h):
// id() may be the display text "null", and request paths take requestId().

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class CompileDiagnostic {
 public:
  static CompileDiagnostic fromJson(JsonPtr json);
  static CompileDiagnostic fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "error", "warning" (the default) or "box" (an over- or underfull box).
  [[nodiscard]] QString severity() const;
  [[nodiscard]] QString message() const;
  [[nodiscard]] std::optional<QString> hint() const;
  [[nodiscard]] std::optional<qint64> line() const;
  // The file by id, by path inside the writing, or both.
  [[nodiscard]] std::optional<QString> fileId() const;
  [[nodiscard]] std::optional<QString> file() const;

 private:
  explicit CompileDiagnostic(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class CompileStatus {
 public:
  static CompileStatus fromJson(JsonPtr json);
  static CompileStatus fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  // "queued" (the default), "running", "succeeded" or "failed".
  [[nodiscard]] QString status() const;
  // Queued or running: the session keeps polling.
  [[nodiscard]] bool running() const;
  [[nodiscard]] bool succeeded() const;
  [[nodiscard]] bool hasPdf() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;
  [[nodiscard]] std::optional<QDateTime> finishedAt() const;
  [[nodiscard]] QString engineLabel() const;
  [[nodiscard]] qint64 errorCount() const;
  [[nodiscard]] qint64 warningCount() const;
  [[nodiscard]] std::optional<qint64> pageCount() const;
  [[nodiscard]] std::optional<QString> error() const;
  [[nodiscard]] QList<CompileDiagnostic> diagnostics() const;

 private:
  explicit CompileStatus(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class OutlineSection {
 public:
  static OutlineSection fromJson(JsonPtr json);
  static OutlineSection fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // 1 for the top level.
  [[nodiscard]] qint64 level() const;
  [[nodiscard]] QString number() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] qint64 citeCount() const;
  // The section has no text yet.
  [[nodiscard]] bool empty() const;
  // The file and the 1-based line of the heading; a missing line is line 1.
  [[nodiscard]] std::optional<QString> fileId() const;
  [[nodiscard]] qint64 line() const;

 private:
  explicit OutlineSection(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class WritingOutline {
 public:
  static WritingOutline fromJson(JsonPtr json);
  static WritingOutline fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<OutlineSection> sections() const;
  [[nodiscard]] qint64 citedCount() const;
  [[nodiscard]] qint64 wordCount() const;

 private:
  explicit WritingOutline(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class FileVersion {
 public:
  static FileVersion fromJson(JsonPtr json);
  static FileVersion fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString path() const;
  [[nodiscard]] qint64 version() const;
  // Named versions only; automatic snapshots have none.
  [[nodiscard]] std::optional<QString> name() const;
  [[nodiscard]] std::optional<QString> createdByName() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;

 private:
  explicit FileVersion(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// One checkpoint of every file at once; "file_count" and "created_at" are read
// from raw by the checkpoint dialog.
class WritingCheckpoint {
 public:
  static WritingCheckpoint fromJson(JsonPtr json);
  static WritingCheckpoint fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] bool hasId() const;
  [[nodiscard]] QString requestId() const;
  [[nodiscard]] QString name() const;

 private:
  explicit WritingCheckpoint(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
