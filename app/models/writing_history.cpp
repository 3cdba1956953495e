/*
 * Turns compile states, outlines, file versions and checkpoints from the service's JSON into typed
 * answers. An accessor wraps the shared _raw object in a view from writing_wire.h, reads one field
 * and applies its fallback there, so the defaults live in these one-line bodies. Nothing is
 * cached: calling an accessor again reads the JSON again, and the list accessors build a new list
 * per call. The private constructors leave fromJson as the way in, and the accessors rely on it
 * having run objectOrEmpty, since they make no null check of their own.
 */
#include "models/writing_history.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/writing_wire.h"

namespace quorvel {

// --- compile ------------------------------------------------------------------------

CompileDiagnostic CompileDiagnostic::fromJson(JsonPtr json) {
  return CompileDiagnostic(objectOrEmpty(std::move(json)));
}
QString CompileDiagnostic::severity() const {
  return jsonStringAt(CompileDiagnosticWire(_raw), "severity").value_or(QStringLiteral("warning"));
}
// jsonStringAt gives nothing for an empty text and writes a number as text, so {"message": 404}
// reads "404" while an empty message takes the fallback.
QString CompileDiagnostic::message() const {
  return jsonStringAt(CompileDiagnosticWire(_raw), "message").value_or(QString());
}
std::optional<QString> CompileDiagnostic::hint() const {
  return jsonStringAt(CompileDiagnosticWire(_raw), "hint");
}
std::optional<qint64> CompileDiagnostic::line() const { return CompileDiagnosticWire(_raw).line(); }
std::optional<QString> CompileDiagnostic::fileId() const {
  return jsonStringAt(CompileDiagnosticWire(_raw), "file_id");
}
std::optional<QString> CompileDiagnostic::file() const {
  return jsonStringAt(CompileDiagnosticWire(_raw), "file");
}

CompileStatus CompileStatus::fromJson(JsonPtr json) { return CompileStatus(objectOrEmpty(std::move(json))); }
QString CompileStatus::id() const { return idOrNull(CompileStatusWire(_raw).id()); }
// Uses the same nonEmptyText test as requestId(), so the two agree: where this is false,
// requestId() throws MissingIdError.
bool CompileStatus::hasId() const { return nonEmptyText(CompileStatusWire(_raw).id()).has_value(); }
QString CompileStatus::requestId() const {
  return requireId(nonEmptyText(CompileStatusWire(_raw).id()), "compile");
}
// Text from the service is passed on unchecked, so a state unknown to this code reaches the caller
// as it was sent.
QString CompileStatus::status() const {
  return jsonStringAt(CompileStatusWire(_raw), "status").value_or(QStringLiteral("queued"));
}
// Goes through status() to share its default: an object without a state counts as queued and
// therefore as running. The comparison is exact, so "Running" is not running, and an unknown state
// ends the polling.
bool CompileStatus::running() const {
  const QString state = status();
  return state == QLatin1String("queued") || state == QLatin1String("running");
}
// False does not mean failed, because a queued compile gives false too; check running() first.
bool CompileStatus::succeeded() const { return status() == QLatin1String("succeeded"); }
bool CompileStatus::hasPdf() const { return onlyTrue(CompileStatusWire(_raw).hasPdf()); }
std::optional<QDateTime> CompileStatus::createdAt() const {
  // A time that cannot be parsed, such as "not a time", reads as no time.
  return timeOf(CompileStatusWire(_raw).createdAt());
}
std::optional<QDateTime> CompileStatus::finishedAt() const {
  return timeOf(CompileStatusWire(_raw).finishedAt());
}
QString CompileStatus::engineLabel() const {
  return jsonStringAt(CompileStatusWire(_raw), "engine_label").value_or(QString());
}
// This is the number the service sent, not a count of diagnostics(), so the two may differ.
qint64 CompileStatus::errorCount() const { return CompileStatusWire(_raw).errorCount().value_or(0); }
qint64 CompileStatus::warningCount() const { return CompileStatusWire(_raw).warningCount().value_or(0); }
// Stays optional, unlike the two counts above, so that an unknown page count is not reported as 0
// pages.
std::optional<qint64> CompileStatus::pageCount() const { return CompileStatusWire(_raw).pageCount(); }
std::optional<QString> CompileStatus::error() const { return jsonStringAt(CompileStatusWire(_raw), "error"); }
// Entries that are not objects are skipped, so a position in this list may differ from the one in
// the JSON. Keep the result in a variable when looping or indexing.
QList<CompileDiagnostic> CompileStatus::diagnostics() const {
  return valuesFrom<CompileDiagnostic>(CompileStatusWire(_raw).diagnostics());
}

// --- outline ------------------------------------------------------------------------

OutlineSection OutlineSection::fromJson(JsonPtr json) {
  return OutlineSection(objectOrEmpty(std::move(json)));
}
// A heading without a level is treated as top level, which keeps it visible in the outline's first
// rank.
qint64 OutlineSection::level() const { return OutlineSectionWire(_raw).level().value_or(1); }
QString OutlineSection::number() const {
  return jsonStringAt(OutlineSectionWire(_raw), "number").value_or(QString());
}
QString OutlineSection::title() const {
  return jsonStringAt(OutlineSectionWire(_raw), "title").value_or(QString());
}
qint64 OutlineSection::citeCount() const { return OutlineSectionWire(_raw).citeCount().value_or(0); }
bool OutlineSection::empty() const { return onlyTrue(OutlineSectionWire(_raw).empty()); }
// An empty id becomes no file, so a caller that tests the optional does not look up a blank id.
std::optional<QString> OutlineSection::fileId() const {
  return nonEmptyText(OutlineSectionWire(_raw).fileId());
}
qint64 OutlineSection::line() const { return OutlineSectionWire(_raw).line().value_or(1); }

WritingOutline WritingOutline::fromJson(JsonPtr json) {
  return WritingOutline(objectOrEmpty(std::move(json)));
}
QList<OutlineSection> WritingOutline::sections() const {
  return valuesFrom<OutlineSection>(OutlineWire(_raw).sections());
}
qint64 WritingOutline::citedCount() const { return OutlineWire(_raw).citedCount().value_or(0); }
qint64 WritingOutline::wordCount() const { return OutlineWire(_raw).wordCount().value_or(0); }

// --- history ------------------------------------------------------------------------

FileVersion FileVersion::fromJson(JsonPtr json) { return FileVersion(objectOrEmpty(std::move(json))); }
QString FileVersion::id() const { return idOrNull(FileVersionWire(_raw).id()); }
bool FileVersion::hasId() const { return nonEmptyText(FileVersionWire(_raw).id()).has_value(); }
QString FileVersion::requestId() const {
  return requireId(nonEmptyText(FileVersionWire(_raw).id()), "file version");
}
QString FileVersion::path() const { return jsonStringAt(FileVersionWire(_raw), "path").value_or(QString()); }
// 0 stands for a missing version number.
qint64 FileVersion::version() const { return FileVersionWire(_raw).version().value_or(0); }
// An empty name reads as none, so such a version counts as an automatic snapshot.
std::optional<QString> FileVersion::name() const { return jsonStringAt(FileVersionWire(_raw), "name"); }
std::optional<QString> FileVersion::createdByName() const {
  return jsonStringAt(FileVersionWire(_raw), "created_by_name");
}
std::optional<QDateTime> FileVersion::createdAt() const { return timeOf(FileVersionWire(_raw).createdAt()); }

WritingCheckpoint WritingCheckpoint::fromJson(JsonPtr json) {
  return WritingCheckpoint(objectOrEmpty(std::move(json)));
}
QString WritingCheckpoint::id() const { return idOrNull(WritingCheckpointWire(_raw).id()); }
bool WritingCheckpoint::hasId() const { return nonEmptyText(WritingCheckpointWire(_raw).id()).has_value(); }
QString WritingCheckpoint::requestId() const {
  return requireId(nonEmptyText(WritingCheckpointWire(_raw).id()), "checkpoint");
}
QString WritingCheckpoint::name() const {
  return jsonStringAt(WritingCheckpointWire(_raw), "name").value_or(QString());
}

}  // namespace quorvel
