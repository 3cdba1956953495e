#include "features/paper/paper_note_actions.h"

#include "data/api/notes_api.h"
#include "data/api_exception.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

PaperNoteActions::PaperNoteActions(NotesApi& api, AppHost& host, QString projectId, qint64 paperId,
                                   QObject* parent)
    : ChangeNotifier(parent), _api(api), _host(host), _projectId(std::move(projectId)), _paperId(paperId) {}

QCoro::Task<> PaperNoteActions::loadTemplates(bool quiet, bool refresh) {
  if ((_templatesAsked && !refresh) || _templatesLoading) co_return;
  _templatesAsked = true;
  const OwnerGuard guard(this);
  _templatesLoading = true;
  notifyListeners();
  const QString projectId = _projectId;
  auto loaded = co_await awaitLogged(guard, _api.templates(projectId));
  if (!loaded) co_return;
  _templatesLoading = false;
  if (!loaded->ok()) {
    // The next asking tries again.
    _templatesAsked = false;
    if (!quiet) showError(apiErrorMessage(loaded->error()));
    notifyListeners();
    co_return;
  }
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

QCoro::Task<std::optional<QString>> PaperNoteActions::newLinkedNote() { return make(std::nullopt); }

QCoro::Task<std::optional<QString>> PaperNoteActions::useTemplate(NoteTemplate chosen) {
  return make(chosen.id);
}

QCoro::Task<std::optional<QString>> PaperNoteActions::make(std::optional<QString> templateId) {
  if (_busy) co_return std::nullopt;
  const OwnerGuard guard(this);
  _busy = true;
  notifyListeners();
  const QString projectId = _projectId;
  const qint64 paperId = _paperId;
  std::optional<Outcome<ProjectNote>> made;
  if (templateId) {
    const QString id = *templateId;
    made = co_await awaitLogged(guard, _api.instantiateTemplate(projectId, id, paperId));
  } else {
    const QString body;
    made = co_await awaitLogged(guard, _api.create(projectId, body, paperId));
  }
  if (!made) co_return std::nullopt;
  _busy = false;
  notifyListeners();
  if (!made->ok()) {
    showError((templateId ? QStringLiteral("The note could not be made from the template. ")
                          : QStringLiteral("The note could not be made. ")) +
              apiErrorMessage(made->error()));
    co_return std::nullopt;
  }
  co_return made->value().id();
}

}  // namespace quorvel
