#pragma once

// The endpoint group of project notes: listing and searching, reading one,
// creating, changing, pinning and deleting notes, adding a quoted passage to a
// paper's note, the targets a link may point to, note templates, and the
// export of a project's notes. Holds only the shared client; version
// conflicts and offline queueing belong to the callers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "models/json.h"

namespace quorvel {

class ApiClient;
class ProjectNote;
struct NoteLinkTarget;
struct NoteTemplate;

// The fields a note update changes; absent ones are left as they are.
struct NoteChanges {
  std::optional<QString> bodyMd;
  std::optional<qint64> folderId;
  std::optional<QStringList> tags;
  std::optional<QString> title;
};

// The optional parts of a new note.
struct NewNoteOptions {
  std::optional<qint64> folderId;
  QStringList tags;
  std::optional<QString> title;
};

class NotesApi {
 public:
  explicit NotesApi(ApiClient& client) : _client(client) {}

  // A list answer holding an element without a text "id" fails as a whole.
  QCoro::Task<QList<ProjectNote>> list(QString projectId, std::optional<QString> search = std::nullopt);
  QCoro::Task<ProjectNote> get(QString noteId);
  // `bodyMd` is in the note Markdown dialect; `paperId` names the paper the
  // note belongs to.
  QCoro::Task<ProjectNote> create(QString projectId, QString bodyMd, std::optional<qint64> paperId,
                                  NewNoteOptions options = {});
  QCoro::Task<ProjectNote> update(QString noteId, qint64 baseVersion, NoteChanges changes = {});
  QCoro::Task<ProjectNote> setPinned(QString noteId, qint64 baseVersion, bool pinned);
  QCoro::Task<> deleteNote(QString noteId, qint64 baseVersion);
  // The paper's note with the quote appended.
  QCoro::Task<ProjectNote> appendQuote(qint64 paperId, qint64 page, QString quote);
  QCoro::Task<QList<NoteLinkTarget>> linkTargets(QString projectId, QString search, int limit = 12);

  QCoro::Task<QList<NoteTemplate>> templates(QString projectId);
  QCoro::Task<NoteTemplate> createTemplate(QString projectId, QString body,
                                           std::optional<QString> description, QString name);
  QCoro::Task<NoteTemplate> updateTemplate(QString templateId, QString body, QString description,
                                           QString name);
  QCoro::Task<> deleteTemplate(QString templateId);
  // The note made from the template for that paper.
  QCoro::Task<ProjectNote> instantiateTemplate(QString projectId, QString templateId, qint64 paperId);

  // The exported file of every note of the project.
  QCoro::Task<QByteArray> exportNotes(QString projectId, QString format);

 private:
  ApiClient& _client;
};

// The file extension, without a dot, of a notes export in `format`.
QString noteExportExtension(const QString& format, const QByteArray& bytes);

}  // namespace quorvel
