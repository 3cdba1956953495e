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

class AppHost;
class NotesApi;

class PaperNoteActions : public ChangeNotifier {
  Q_OBJECT
 public:
  PaperNoteActions(NotesApi& api, AppHost& host, QString projectId, qint64 paperId,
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
  // the service refused.
  QCoro::Task<std::optional<QString>> newLinkedNote();
  QCoro::Task<std::optional<QString>> useTemplate(NoteTemplate chosen);

  [[nodiscard]] const QList<NoteTemplate>& templates() const { return _templates; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool templatesLoading() const { return _templatesLoading; }

 private:
  QCoro::Task<std::optional<QString>> make(std::optional<QString> templateId);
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
