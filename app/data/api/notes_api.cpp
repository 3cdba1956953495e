/*
 * Maps the calls on notes and note templates to single requests: each builds a path, fills a
 * Fields object with the service's key names and lets an endpoint helper send it and build the
 * typed result. Changing, pinning or deleting a note carries the base_version the caller holds, so
 * a note is read before it is edited. Exports bypass the helpers and return raw bytes, for which
 * noteExportExtension then picks a file extension.
 */
#include "data/api/notes_api.h"

#include "data/api/endpoint_support.h"
#include "models/project_note.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<QList<ProjectNote>> NotesApi::list(QString projectId, std::optional<QString> search) {
  Fields query;
  // Asks once for up to 200 notes and follows no further pages. Without a search text, q is left
  // out.
  query.set("scope", "all").setWhenGiven("q", search).set("limit", 200);
  co_return co_await endpoint::getValues<ProjectNote>(_client, apiPath("/projects/", projectId, "/notes"),
                                                      std::move(query));
}

QCoro::Task<ProjectNote> NotesApi::get(QString noteId) {
  co_return co_await endpoint::getValue<ProjectNote>(_client, apiPath("/notes/", noteId));
}

QCoro::Task<ProjectNote> NotesApi::create(QString projectId, QString bodyMd, std::optional<qint64> paperId,
                                          NewNoteOptions options) {
  Fields body;
  // A new note starts private, unpinned and without citations whatever the options say; change
  // these values here, not in NewNoteOptions. The paper is called file_id in the request.
  body.set("title", options.title)
      .set("body_md", bodyMd)
      .set("file_id", paperId)
      .setWhenGiven("folder_id", options.folderId)
      .set("visibility", "private")
      .set("is_pinned", false)
      .set("citations", Json::array())
      .set("tags", options.tags);
  co_return co_await endpoint::sendValue<ProjectNote>(
      _client, verb::post, apiPath("/projects/", projectId, "/notes"), std::move(body));
}

QCoro::Task<ProjectNote> NotesApi::update(QString noteId, qint64 baseVersion, NoteChanges changes) {
  // Only what changes is sent; a folder therefore cannot be cleared here.
  Fields body;
  // The version goes out with every update. With only a new title, the body holds base_version and
  // title, and the other fields are not mentioned.
  body.set("base_version", baseVersion)
      .setWhenGiven("title", changes.title)
      .setWhenGiven("body_md", changes.bodyMd)
      .setWhenGiven("folder_id", changes.folderId)
      .setWhenGiven("tags", changes.tags);
  co_return co_await endpoint::sendValue<ProjectNote>(_client, verb::patch, apiPath("/notes/", noteId),
                                                      std::move(body));
}

QCoro::Task<ProjectNote> NotesApi::setPinned(QString noteId, qint64 baseVersion, bool pinned) {
  // Pinning has its own path and is not one of the changes that update sends, yet it needs the
  // version too.
  co_return co_await endpoint::sendValue<ProjectNote>(
      _client, verb::post, apiPath("/notes/", noteId, "/pin"),
      Fields().set("pinned", pinned).set("base_version", baseVersion));
}

QCoro::Task<> NotesApi::deleteNote(QString noteId, qint64 baseVersion) {
  // The fourth argument stays empty and the version goes in the fifth. In sendValue the fourth is
  // where the body goes, so the two places are not interchangeable.
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/notes/", noteId), std::nullopt,
                              Fields().set("base_version", baseVersion));
}

// Addressed by paper, with neither a note id nor a version. The caller learns from the returned
// note where the quote went.
QCoro::Task<ProjectNote> NotesApi::appendQuote(qint64 paperId, qint64 page, QString quote) {
  co_return co_await endpoint::sendValue<ProjectNote>(_client, verb::post,
                                                      apiPath("/papers/", paperId, "/notes/append"),
                                                      Fields().set("quote", quote).set("page", page));
}

QCoro::Task<QList<NoteLinkTarget>> NotesApi::linkTargets(QString projectId, QString search, int limit) {
  // The caller sets the limit here, unlike the fixed 200 of list.
  co_return co_await endpoint::getValues<NoteLinkTarget>(
      _client, apiPath("/projects/", projectId, "/note-link-targets"),
      Fields().set("q", search).set("limit", limit));
}

QCoro::Task<QList<NoteTemplate>> NotesApi::templates(QString projectId) {
  co_return co_await endpoint::getValues<NoteTemplate>(_client,
                                                       apiPath("/projects/", projectId, "/note-templates"));
}

QCoro::Task<NoteTemplate> NotesApi::createTemplate(QString projectId, QString body,
                                                   std::optional<QString> description, QString name) {
  // The template's text travels as body_md, the same key a note uses.
  co_return co_await endpoint::sendValue<NoteTemplate>(
      _client, verb::post, apiPath("/projects/", projectId, "/note-templates"),
      Fields().set("name", name).set("description", description).set("body_md", body));
}

// None of the three texts is optional, so a caller who changes only the name must pass the present
// body and description along. No base_version is sent, in contrast to a note's update.
QCoro::Task<NoteTemplate> NotesApi::updateTemplate(QString templateId, QString body, QString description,
                                                   QString name) {
  co_return co_await endpoint::sendValue<NoteTemplate>(
      _client, verb::patch, apiPath("/note-templates/", templateId),
      Fields().set("name", name).set("description", description).set("body_md", body));
}

QCoro::Task<> NotesApi::deleteTemplate(QString templateId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/note-templates/", templateId));
}

// Yields the note made from the template, not the template; the paper it is made for is sent as
// file_id.
QCoro::Task<ProjectNote> NotesApi::instantiateTemplate(QString projectId, QString templateId,
                                                       qint64 paperId) {
  co_return co_await endpoint::sendValue<ProjectNote>(
      _client, verb::post, apiPath("/projects/", projectId, "/note-templates/", templateId, "/instantiate"),
      Fields().set("file_id", paperId));
}

QCoro::Task<QByteArray> NotesApi::exportNotes(QString projectId, QString format) {
  // Fetches the answer as bytes because an export may be a binary archive, which the JSON helpers
  // could not build a value from.
  co_return co_await _client.getBytes(apiPath("/projects/", projectId, "/notes/export"), std::nullopt,
                                      QStringLiteral("GET"), Fields().set("format", format));
}

// Decides by the format first and by the content second. "obsidian" gives "zip" even for empty
// bytes; another format gives "zip" only if the bytes begin like an archive, otherwise "md".
QString noteExportExtension(const QString& format, const QByteArray& bytes) {
  // Has to come before the signature test: a .docx file is itself a ZIP archive and would be named
  // "zip".
  if (format == QLatin1String("docx")) return QStringLiteral("docx");
  // The four bytes that open the first entry of a ZIP file. Being static, the array is built once,
  // on the first call that gets this far.
  static const QByteArray zipSignature("PK\x03\x04", 4);
  if (format == QLatin1String("obsidian") || bytes.startsWith(zipSignature)) return QStringLiteral("zip");
  return QStringLiteral("md");
}

}  // namespace quorvel
