/*
 * Sends a bibliography as a multipart form to one endpoint, whose "mode" field decides between a
 * dry run and a real import. preview and start share the form, the path and the long timeouts;
 * start alone adds an idempotency key. The id of a started run then goes to run, which reads its
 * progress with an ordinary request. formatFor supplies the format text the form expects.
 */
#include "data/api/library_import_api.h"

#include <chrono>

#include "data/api/endpoint_support.h"
#include "models/integrations.h"

namespace quorvel {

using endpoint::apiPath;

namespace {

constexpr std::chrono::seconds patientTimeout{600};

// Builds the form for both modes, so a preview describes the same import that start would carry
// out from the same arguments.
MultipartForm importForm(const QString& mode, const std::optional<QString>& archivePath,
                         const QString& folder, const QString& format, bool process,
                         const QString& references) {
  MultipartForm form;
  form.addField(QStringLiteral("mode"), mode);
  form.addField(QStringLiteral("format"), format);
  form.addField(QStringLiteral("references"), references);
  if (archivePath) endpoint::addFilePart(form, QStringLiteral("archive"), *archivePath);
  // A folder of blanks adds no field, while " Inbox " is sent as "Inbox".
  const QString folderName = folder.trimmed();
  if (!folderName.isEmpty()) form.addField(QStringLiteral("folder"), folderName);
  // Form fields are text, so the flag is spelled out; false is sent as well, not left out.
  form.addField(QStringLiteral("process"), process ? QStringLiteral("true") : QStringLiteral("false"));
  return form;
}

// Returns a fresh value on each call, so the key that start sets cannot leak into a preview.
endpoint::RequestOptions patientOptions() {
  endpoint::RequestOptions options;
  options.sendTimeout = patientTimeout;
  options.receiveTimeout = patientTimeout;
  return options;
}

// Singular, unlike the "library-imports" path under which run looks up a run.
QString importPath(const QString& projectId) {
  return apiPath("/projects/", projectId, "/papers/library-import");
}

}  // namespace

QCoro::Task<LibraryImportReport> LibraryImportApi::preview(QString projectId,
                                                           std::optional<QString> archivePath, QString folder,
                                                           QString format, bool process, QString references) {
  MultipartForm form =
      importForm(QStringLiteral("preview"), archivePath, folder, format, process, references);
  Json answer =
      co_await endpoint::sendFormStrict(_client, importPath(projectId), std::move(form), patientOptions());
  co_return endpoint::build<LibraryImportReport>(std::move(answer));
}

QCoro::Task<LibraryImportRun> LibraryImportApi::start(QString projectId, std::optional<QString> archivePath,
                                                      QString folder, QString format, QString idempotencyKey,
                                                      bool process, QString references) {
  MultipartForm form = importForm(QStringLiteral("start"), archivePath, folder, format, process, references);
  endpoint::RequestOptions options = patientOptions();
  // The key is passed on as received; none is made up here.
  options.idempotencyKey = std::move(idempotencyKey);
  Json answer =
      co_await endpoint::sendFormStrict(_client, importPath(projectId), std::move(form), std::move(options));
  co_return endpoint::build<LibraryImportRun>(std::move(answer));
}

QCoro::Task<LibraryImportRun> LibraryImportApi::run(QString projectId, QString runId) {
  co_return co_await endpoint::getValue<LibraryImportRun>(
      _client, apiPath("/projects/", projectId, "/papers/library-imports/", runId));
}

// Only the ending counts: "Refs.RIS" gives "ris", "refs.json.txt" gives "bibtex".
QString LibraryImportApi::formatFor(const QString& fileName) {
  const QString name = fileName.toLower();
  if (name.endsWith(QLatin1String(".ris"))) return QStringLiteral("ris");
  if (name.endsWith(QLatin1String(".json"))) return QStringLiteral("csljson");
  return QStringLiteral("bibtex");
}

}  // namespace quorvel
