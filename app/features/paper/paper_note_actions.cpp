/*
 * Runs the note and template requests of one paper as coroutines and reports their outcomes
 * through the host. The three template writes share finishWrite, which shows a message and, after
 * a success, reloads the list through loadTemplates. Both ways of making a note fill a NewNote and
 * go through make, which holds _busy from the first request to the last. Listeners are notified
 * when the loading flag, the list or the busy flag changes.
 */
#include "features/paper/paper_note_actions.h"

#include "data/api/notes_api.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

// The api and the host are kept as references, so both must outlive this object.
PaperNoteActions::PaperNoteActions(NotesApi& api, AppHost& host, QString projectId, qint64 paperId,
                                   QObject* parent)
    : ChangeNotifier(parent), _api(api), _host(host), _projectId(std::move(projectId)), _paperId(paperId) {}

PaperNoteActions::PaperNoteActions(QuorvelApi& api, AppHost& host, QString projectId, qint64 paperId,
                                   QObject* parent)
    : PaperNoteActions(api.notes, host, std::move(projectId), paperId, parent) {}

QCoro::Task<> PaperNoteActions::loadTemplates(bool quiet, bool refresh) {
  // A refresh overrides only the "asked before" check; a load already running still makes this
  // call return at once.
  if ((_templatesAsked && !refresh) || _templatesLoading) co_return;
  _templatesAsked = true;
  const OwnerGuard guard(this);
  _templatesLoading = true;
  notifyListeners();
  // The copy lives in the coroutine's frame, so it lasts across the await independently of this
  // object. The other methods copy their arguments for the same reason.
  const QString projectId = _projectId;
  auto loaded = co_await awaitLogged(guard, _api.templates(projectId));
  // With no outcome the coroutine ends without touching a member again.
  if (!loaded) co_return;
  _templatesLoading = false;
  if (!loaded->ok()) {
    // The next asking tries again.
    _templatesAsked = false;
    if (!quiet) showError(apiErrorMessage(loaded->error()));
    notifyListeners();
    co_return;
  }
  // Replaced only on success, so a failed refresh leaves the earlier list in place.
  _templates = loaded->value();
  notifyListeners();
}

void PaperNoteActions::showError(const QString& text) {
  AppHost::MessageOptions options;
  options.error = true;
  _host.showMessage(text, options);
}

QCoro::Task<bool> PaperNoteActions::finishWrite(bool ok, std::exception_ptr error, QString done) {
  if (!ok) {
    showError(apiErrorMessage(error));
    co_return false;
  }
  _host.showMessage(done);
  const OwnerGuard guard(this);
  auto reload = loadTemplates(false, true);
  // The reload's result is ignored on purpose of the return value: the write has succeeded, so the
  // answer stays true even if the list cannot be fetched.
  co_await awaitFor(guard, std::move(reload));
  co_return true;
}

QCoro::Task<bool> PaperNoteActions::createTemplate(QString name, std::optional<QString> description,
                                                   QString bodyMd) {
  const OwnerGuard guard(this);
  const QString projectId = _projectId;
  auto made = co_await awaitLogged(guard, _api.createTemplate(projectId, bodyMd, description, name));
  if (!made) co_return false;
  auto finishing = finishWrite(made->ok(), made->error(), QStringLiteral("Template saved"));
  auto finished = co_await awaitFor(guard, std::move(finishing));
  // True needs both a successful write and a finishWrite that ran to its end with a value.
  co_return finished && finished->ok() && finished->value();
}

QCoro::Task<bool> PaperNoteActions::updateTemplate(NoteTemplate edited, QString name, QString description,
                                                   QString bodyMd) {
  const OwnerGuard guard(this);
  const QString id = edited.id;
  auto saved = co_await awaitLogged(guard, _api.updateTemplate(id, bodyMd, description, name));
  if (!saved) co_return false;
  auto finishing = finishWrite(saved->ok(), saved->error(), QStringLiteral("Template updated"));
  auto finished = co_await awaitFor(guard, std::move(finishing));
  co_return finished && finished->ok() && finished->value();
}

QCoro::Task<bool> PaperNoteActions::deleteTemplate(NoteTemplate removed) {
  // Built-in templates belong to the service and cannot be removed.
  if (removed.builtIn) co_return false;
  const OwnerGuard guard(this);
  const QString id = removed.id;
  auto deleted = co_await awaitLogged(guard, _api.deleteTemplate(id));
  if (!deleted) co_return false;
  auto finishing = finishWrite(deleted->ok(), deleted->error(), QStringLiteral("Template deleted"));
  auto finished = co_await awaitFor(guard, std::move(finishing));
  co_return finished && finished->ok() && finished->value();
}

QCoro::Task<std::optional<QString>> PaperNoteActions::newLinkedNote(std::optional<qint64> folderId,
                                                                    QString paperTitle) {
  return make({.paperId = _paperId, .folderId = folderId, .title = noteTitleFor(paperTitle)});
}

QCoro::Task<std::optional<QString>> PaperNoteActions::useTemplate(NoteTemplate chosen,
                                                                  std::optional<qint64> folderId,
                                                                  std::optional<qint64> paperId) {
  // No title is set, because make sends a title only for a note without a template.
  return make({.templateId = chosen.id, .paperId = paperId.value_or(_paperId), .folderId = folderId});
}

QCoro::Task<QList<NoteLinkTarget>> PaperNoteActions::findPapers(QString text) {
  const QString projectId = _projectId;
  const QString query = text.trimmed();
  // Awaited without a guard: nothing of this object is used afterwards, and a failure passes
  // straight to the caller.
  QList<NoteLinkTarget> found = co_await _api.linkTargets(projectId, query);
  found.removeIf([](const NoteLinkTarget& target) { return target.kind != u"paper"; });
  co_return found;
}

QCoro::Task<std::optional<QString>> PaperNoteActions::make(NewNote wanted) {
  // No await stands between this check and setting the flag, so a second call on the same thread
  // cannot slip in between.
  if (_busy) co_return std::nullopt;
  const OwnerGuard guard(this);
  _busy = true;
  notifyListeners();
  const QString projectId = _projectId;
  std::optional<Outcome<ProjectNote>> made;
  if (wanted.templateId) {
    const QString id = *wanted.templateId;
    // This request carries no folder, so the wanted one is applied by the move further down.
    made = co_await awaitLogged(guard, _api.instantiateTemplate(projectId, id, wanted.paperId));
  } else {
    const QString body;
    NewNoteOptions options;
    options.folderId = wanted.folderId;
    options.title = wanted.title;
    made = co_await awaitLogged(guard, _api.create(projectId, body, wanted.paperId, options));
  }
  if (!made) co_return std::nullopt;
  if (!made->ok()) {
    _busy = false;
    notifyListeners();
    showError((wanted.templateId ? QStringLiteral("The note could not be made from the template. ")
                                 : QStringLiteral("The note could not be made. ")) +
              apiErrorMessage(made->error()));
    co_return std::nullopt;
  }
  const ProjectNote note = made->value();
  // The service puts a note from a template where it likes; the user chose a folder.
  if (wanted.templateId && wanted.folderId && note.folderId() != wanted.folderId) {
    NoteChanges move;
    move.folderId = wanted.folderId;
    const QString noteId = note.id();
    // The move is based on the version the service just returned for the new note.
    auto moved = co_await awaitLogged(guard, _api.update(noteId, note.version(), move));
    if (!moved) co_return std::nullopt;
    // A refused move is only reported. The note exists by now, so its id is still returned below.
    if (!moved->ok())
      showError(QStringLiteral("The note is at the library root. Move it from the folder menu at its top."));
  }
  // Cleared only after the move, so no other note can be started while this one is being placed.
  _busy = false;
  notifyListeners();
  co_return note.id();
}

QString noteTitleFor(const QString& paperTitle) {
  const QString trimmed = paperTitle.trimmed();
  QString head = trimmed.section(QLatin1Char(':'), 0, 0).trimmed();
  if (head.isEmpty()) head = trimmed;
  // The limit includes the nine characters of "Notes on ", which leaves 231 for the title.
  return (QStringLiteral("Notes on ") + head).left(240);
}

}  // namespace quorvel
