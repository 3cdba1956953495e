#pragma once

// What the notes tab of a paper starts: an empty note linked to the paper, a
// note from one of the project's templates, and the quiet load of those
// templates. One note is made at a time; while it is made `busy()` holds.
// A failure to make a note is shown as an error toast and answers none; a
// failure to load the templates is only logged.

#include <QList>
#include <QString>

#include <QCoroTask>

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

  // Loads the templates once; later calls do nothing unless the last failed.
  QCoro::Task<> loadTemplates();
  // The id of the note made, or none when a note is being made already or
  // the service refused.
  QCoro::Task<std::optional<QString>> newLinkedNote();
  QCoro::Task<std::optional<QString>> useTemplate(NoteTemplate chosen);

  [[nodiscard]] const QList<NoteTemplate>& templates() const { return _templates; }
  [[nodiscard]] bool busy() const { return _busy; }

 private:
  QCoro::Task<std::optional<QString>> make(std::optional<QString> templateId);

  NotesApi& _api;
  AppHost& _host;
  QString _projectId;
  qint64 _paperId;
  QList<NoteTemplate> _templates;
  bool _templatesAsked = false;
  bool _busy = false;
};

}  // namespace quorvel
