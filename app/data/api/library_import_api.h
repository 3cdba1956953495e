#pragma once

// Imports a bibliography (BibTeX, RIS or CSL JSON text, optionally with a ZIP
// of PDFs) into a project: a preview, the start of an import run, and the
// run's progress. Holds only the shared client.

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class ApiClient;
struct LibraryImportReport;
struct LibraryImportRun;

class LibraryImportApi {
 public:
  explicit LibraryImportApi(ApiClient& client) : _client(client) {}

  // A dry run of importing `references` (the bibliography's text) in `format`,
  // with an optional ZIP of PDFs on disk, into the library folder named by
  // `folder` (blank names none). Both calls wait up to 600 s to send and to
  // receive, since the service reads the whole archive before it answers.
  QCoro::Task<LibraryImportReport> preview(QString projectId, std::optional<QString> archivePath,
                                           QString folder, QString format, bool process, QString references);
  // Starts the import run; the caller reuses the key for every retry of the
  // same start.
  QCoro::Task<LibraryImportRun> start(QString projectId, std::optional<QString> archivePath, QString folder,
                                      QString format, QString idempotencyKey, bool process,
                                      QString references);
  QCoro::Task<LibraryImportRun> run(QString projectId, QString runId);

  // The format of a bibliography file by its name: "ris" for .ris, "csljson"
  // for .json, else "bibtex" (ignoring case).
  static QString formatFor(const QString& fileName);

 private:
  ApiClient& _client;
};

}  // namespace quorvel
