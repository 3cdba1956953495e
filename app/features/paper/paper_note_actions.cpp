#include "features/paper/paper_note_actions.h"

#include "data/api/notes_api.h"
#include "data/api_exception.h"
#include "state/app_host.h"
#include "state/logged_await.h"

namespace quorvel {

PaperNoteActions::PaperNoteActions(NotesApi& api, AppHost& host, QString projectId, qint64 paperId,
                                   QObject* parent)
    : ChangeNotifier(parent), _api(api), _host(host), _projectId(std::move(projectId)), _paperId(paperId) {}

QCoro::Task<> PaperNoteActions::loadTemplates() {
  if (_templatesAsked) co_return;
  _templatesAsked = true;
  const OwnerGuard guard(this);
  const QString projectId = _projectId;
  auto loaded = co_await awaitLogged(guard, _api.templates(projectId));
  if (!loaded) co_return;
  if (!loaded->ok()) {
    // Quietly: the next asking tries again.
    _templatesAsked = false;
    co_return;
  }
  _templates = loaded->value();
  notifyListeners();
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
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage((templateId ? QStringLiteral("The note could not be made from the template. ")
                                  : QStringLiteral("The note could not be made. ")) +
                          apiErrorMessage(made->error()),
                      options);
    co_return std::nullopt;
  }
  co_return made->value().id();
}

}  // namespace quorvel
