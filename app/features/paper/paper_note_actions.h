#pragma once

// What the notes tab of a paper starts: an empty note linked to the paper, a
// note from one of the project's templates, and the quiet load of those
// templates. One note is made at a time; while it is made `busy()` holds.
// A failure to make a note is shown as an error toast and answers none; a
// quiet load of the templates only logs its failure. The project's own
// templates are written here too (the built-in ones are the service's).

#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

#include "models/change_notifier.h"
#include "models/project_note.h"

namespace quorvel {

// A new note's title: "Notes on " and the paper title up to its first colon
// (the whole title when nothing stands before it), at most 240 characters.
QString noteTitleFor(const QString& paperTitle);

class AppHost;
class NotesApi;
class QuorvelApi;

class PaperNoteActions : public ChangeNotifier {
  Q_OBJECT
 public:
  PaperNoteActions(NotesApi& api, AppHost& host, QString projectId, qint64 paperId,
                   QObject* parent = nullptr);
  // Over the facade's notes, for views that hold only the facade.
  PaperNoteActions(QuorvelApi& api, AppHost& host, QString projectId, qint64 paperId,
                   QObject* parent = nullptr);

  // Loads the templates once; later calls do nothing unless the last failed
  // or `refresh` is set. Unless `quiet`, a failure is shown.
  QCoro::Task<> loadTemplates(bool quiet = true, bool refresh = false);
  // Each answers whether the service took the change, shows its outcome
  // ("Template saved", "Template updated", "Template deleted" or the
  // service's message) and then loads the templates again.
  QCoro::Task<bool> createTemplate(QString name, std::optional<QString> description, QString bodyMd);
  // An empty description clears it.
  QCoro::Task<bool> updateTemplate(NoteTemplate edited, QString name, QString description, QString bodyMd);
  QCoro::Task<bool> deleteTemplate(NoteTemplate removed);
  // The id of the note made, or none when a note is being made already or
  // the service refused. An empty note about the pane's paper, titled after
  // `paperTitle`, in `folderId` (none: the library root).
  QCoro::Task<std::optional<QString>> newLinkedNote(std::optional<qint64> folderId = std::nullopt,
                                                    QString paperTitle = {});
  // A note about `paperId` (none: the pane's paper) from `chosen`, moved into
  // `folderId` when the service put it elsewhere; a refused move leaves the
  // note where it is and says so.
  QCoro::Task<std::optional<QString>> useTemplate(NoteTemplate chosen,
                                                  std::optional<qint64> folderId = std::nullopt,
                                                  std::optional<qint64> paperId = std::nullopt);
  // The project's papers whose text matches `text` (all of them for a blank
  // one), as the service ranks them; a failure is the caller's to show.
  QCoro::Task<QList<NoteLinkTarget>> findPapers(QString text);

  [[nodiscard]] const QList<NoteTemplate>& templates() const { return _templates; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool templatesLoading() const { return _templatesLoading; }

 private:
  struct NewNote {
    std::optional<QString> templateId;
    qint64 paperId = 0;
    std::optional<qint64> folderId;
    std::optional<QString> title;
  };
  QCoro::Task<std::optional<QString>> make(NewNote wanted);
  // The end of a template write: the toast, then a fresh list.
  QCoro::Task<bool> finishWrite(bool ok, std::exception_ptr error, QString done);
  void showError(const QString& text);

  NotesApi& _api;
  AppHost& _host;
  QString _projectId;
  qint64 _paperId;
  QList<NoteTemplate> _templates;
  bool _templatesAsked = false;
  bool _templatesLoading = false;
  bool _busy = false;
};

}  // namespace quorvel
