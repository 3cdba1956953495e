#pragma once

// Work that moves papers in and out of a project: the Zotero and Notion
// connections, Zotero collections, the preview and run of a Zotero import, the
// runs of sends to Zotero and Notion, the run and report of a library import
// from a bibliography file, and the Dropbox connection with its imports.
// Plain values read when built.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"
#include "models/wire/wire_view.h"

namespace quorvel {

// "completed", "partial" or "failed": the run has ended.
bool runIsDone(const QString& status);

struct ZoteroConnection {
  bool connected = false;
  // The connection may write files to the Zotero library.
  bool canWriteFiles = false;

  static ZoteroConnection fromJson(const JsonPtr& json);
};

struct ZoteroCollection {
  QString key;
  QString name;
  QString parentKey;  // empty for a top-level collection

  static ZoteroCollection fromJson(const JsonPtr& json);
};

// The names from the top-level collection down to `key`, joined by " / ", at
// most 20 of them; the key itself when it names no collection.
QString zoteroCollectionPath(const QList<ZoteroCollection>& collections, const QString& key);

struct NotionConnection {
  // The service has its Notion connection set up.
  bool configured = false;
  bool connected = false;
  std::optional<QString> dataSourceId;
  std::optional<QString> dataSourceName;

  static NotionConnection fromJson(const JsonPtr& json);
};

struct NotionDataSource {
  QString id;

  static NotionDataSource fromJson(const JsonPtr& json);
};

struct ZoteroImportCollection {
  QString key;
  QString name;
  QString parent;  // the parent collection's key

  static ZoteroImportCollection fromJson(const JsonPtr& json);
};

struct ZoteroImportItem {
  // The library already holds the item.
  bool duplicate = false;
  bool hasPdf = false;

  static ZoteroImportItem fromJson(const JsonPtr& json);
};

// The service's look at a Zotero library before anything is imported.
struct ZoteroImportPreview {
  // Also names the import run started from it.
  QString id;
  QList<ZoteroImportCollection> collections;
  QList<ZoteroImportItem> items;
  qint64 notes = 0;

  static ZoteroImportPreview fromJson(const JsonPtr& json);
  static ZoteroImportPreview fromJson(const Json& json);

  [[nodiscard]] qint64 duplicateCount() const;
  [[nodiscard]] qint64 pdfCount() const;
  // The names from the top-level collection down to `key`, joined by " / ";
  // empty for an unknown key. A cycle of parents stops after as many names as
  // there are collections.
  [[nodiscard]] QString collectionPath(const QString& key) const;
};

struct ZoteroImportIssue {
  QString title;
  QString message;

  static ZoteroImportIssue fromJson(const JsonPtr& json);
};

struct ZoteroImportRun {
  QString status = QStringLiteral("queued");
  qint64 total = 0;
  qint64 processed = 0;
  qint64 imported = 0;
  // Items that matched papers already in the library.
  qint64 reused = 0;
  qint64 failed = 0;
  qint64 notesSkipped = 0;
  QList<ZoteroImportIssue> errors;

  static ZoteroImportRun fromJson(const JsonPtr& json);
  static ZoteroImportRun fromJson(const Json& json);

  [[nodiscard]] bool done() const { return runIsDone(status); }
  // processed / total clamped to 0..1; 0 without a total.
  [[nodiscard]] double progress() const;
};

// One paper of a send to Zotero or Notion.
struct SendRunItem {
  QString paperId;
  QString status = QStringLiteral("pending");
  // The Notion page or Zotero item made for the paper.
  QString url;
  // Zotero only; always empty for Notion.
  QString warning;
  QString error;

  static SendRunItem fromNotionJson(const JsonPtr& json);
  static SendRunItem fromZoteroJson(const JsonPtr& json);

  [[nodiscard]] bool pending() const { return status == QLatin1String("pending"); }
};

struct SendRun {
  QString id;
  QString status = QStringLiteral("queued");
  qint64 total = 0;
  qint64 succeeded = 0;
  qint64 failed = 0;
  std::optional<QString> error;
  QList<SendRunItem> items;

  static SendRun fromNotionJson(const JsonPtr& json);
  static SendRun fromZoteroJson(const JsonPtr& json);

  [[nodiscard]] bool done() const { return runIsDone(status); }
  // (succeeded + failed) / total clamped to 0..1; 0 without a total.
  [[nodiscard]] double progress() const;
  // The items that are no longer pending, in order.
  [[nodiscard]] QList<SendRunItem> settledItems() const;
};

struct LibraryImportEntry {
  // The entry's citation key.
  QString key;
  QString title;
  QString status;
  QString reason;
  // The PDF matched in the ZIP.
  QString pdf;
  QList<QString> folders;

  static LibraryImportEntry fromJson(const JsonPtr& json);

  [[nodiscard]] bool hasPdf() const { return !pdf.isEmpty(); }
};

struct LibraryImportReport {
  // The report describes a dry run.
  bool preview = false;
  // Integer counts by outcome; non-numbers are left out.
  WireMap<qint64> counts;
  QList<LibraryImportEntry> entries;

  static LibraryImportReport fromJson(const JsonPtr& json);
  static LibraryImportReport fromJson(const Json& json);

  [[nodiscard]] qint64 imported() const { return count("imported"); }
  [[nodiscard]] qint64 duplicates() const { return count("duplicate"); }
  [[nodiscard]] qint64 errors() const { return count("error"); }
  [[nodiscard]] qint64 ready() const { return count("ready"); }
  [[nodiscard]] qint64 pdfs() const { return count("pdfs"); }

 private:
  [[nodiscard]] qint64 count(const char* outcome) const;
};

struct LibraryImportRun {
  QString runId;
  QString status = QStringLiteral("queued");
  qint64 progress = 0;
  qint64 total = 0;
  std::optional<LibraryImportReport> report;
  QString error;

  // Read from the plain object: texts in their text form (7 gives "7"), counts
  // with jsonInt, so a "progress" or "total" that is present and not a number
  // throws JsonTypeError for the caller's failure handling.
  static LibraryImportRun fromJson(const Json& json);
  static LibraryImportRun fromJson(const JsonPtr& json);

  [[nodiscard]] bool isFinished() const {
    return status == QLatin1String("done") || status == QLatin1String("failed");
  }
};

struct DropboxImport {
  QString id;
  // The Dropbox folder.
  QString sourcePath;
  // The library folder that receives the papers.
  std::optional<qint64> folderId;
  // New files in the folder keep being imported.
  bool watching = false;
  QString status;
  qint64 importedCount = 0;
  qint64 skippedCount = 0;
  QString lastError;

  static DropboxImport fromJson(const JsonPtr& json);

  [[nodiscard]] bool isActive() const {
    return status == QLatin1String("queued") || status == QLatin1String("running");
  }
  [[nodiscard]] bool isFailed() const { return status == QLatin1String("failed"); }
};

struct DropboxStatus {
  // The service has Dropbox set up.
  bool configured = false;
  bool available = false;
  bool connected = false;
  QList<DropboxImport> imports;

  static DropboxStatus fromJson(const JsonPtr& json);
  static DropboxStatus fromJson(const Json& json);

  [[nodiscard]] qint64 importedTotal() const;
};

struct DropboxFolder {
  QString name;
  QString path;

  static DropboxFolder fromJson(const JsonPtr& json);
};

}  // namespace quorvel
