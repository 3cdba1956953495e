/*
 * Decides which citation style is in force and saves a new choice in one of two places. shared()
 * picks the place: the project's settings for someone who may edit the project, otherwise the
 * store on this computer. restore() fills the kept style, and pick() shows the new id as pending
 * while it is written, then clears it, so style() falls back to whatever the write left behind.
 * Changes in the settings controller are passed on to this object's own listeners.
 */
#include "features/paper/paper_cite_style_choice.h"

#include <stdexcept>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/library/library_citation.h"
#include "features/paper/kept_citation_style.h"
#include "features/projects/project_permissions.h"
#include "features/projects/project_settings_controller.h"
#include "models/json.h"
#include "models/paper_citation.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"

namespace quorvel {

namespace {

bool isCiteStyleId(const QString& id) { return citationStyleById(id) != nullptr; }

// A state error says so in its text, as the toast shows it.
[[noreturn]] void citeStyleStateError(const QString& message) {
  throw std::logic_error(("Bad state: " + message).toStdString());
}

// The errors raised by citeStyleStateError carry their text themselves; anything else is worded by
// apiErrorMessage.
QString citeStyleFailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::logic_error& state) {
    return QString::fromStdString(state.what());
  } catch (...) {
    return apiErrorMessage(error);
  }
}

}  // namespace

PaperCiteStyleChoice::PaperCiteStyleChoice(AppController& app, ProjectSession& session,
                                           ProjectSettingsController& settings, ToastController& toasts,
                                           QObject* parent)
    : ChangeNotifier(parent), _app(app), _session(session), _settings(settings), _toasts(toasts) {
  connect(&_settings, &ChangeNotifier::changed, this, [this] { notifyListeners(); });
}

bool PaperCiteStyleChoice::shared() const {
  const auto& project = _session.project();
  return projectCan(project, QStringLiteral("project.edit")) && !(project && project->isArchived());
}

QString PaperCiteStyleChoice::projectStyle() const {
  if (const auto loaded = _settings.citationStyle()) return *loaded;
  return libraryCitationStyle(_session.project());
}

QString PaperCiteStyleChoice::style() const {
  // The pending id comes first so that the buttons show the new choice while its write still runs.
  if (_pending) return *_pending;
  if (shared()) return projectStyle();
  // With nothing kept, a member sees the project's own style.
  return _kept.value_or(projectStyle());
}

bool PaperCiteStyleChoice::canPick() const {
  if (_saving) return false;
  // A shared change needs the service and settled settings; a personal one is written to this
  // computer and works offline too.
  if (shared()) return _app.online() && !_settings.loading();
  return true;
}

QString PaperCiteStyleChoice::localKey() const { return keptCitationStyleKey(_session.projectId()); }

QCoro::Task<> PaperCiteStyleChoice::restore() {
  const OwnerGuard guard(this);
  auto stored = co_await awaitFor(guard, keptCitationStyle(_app, _session.projectId()));
  // A pick that was saved during the read has already set _kept, and the older stored value must
  // not replace it.
  if (!stored || !stored->ok() || _kept) co_return;
  const std::optional<QString> value = stored->value();
  if (!value || !isCiteStyleId(*value)) co_return;
  _kept = *value;
  notifyListeners();
}

QCoro::Task<> PaperCiteStyleChoice::pick(QString id) {
  // The comparison is with the style in force, so a member with nothing kept who picks the
  // project's own style ends here and stores nothing.
  if (_saving || id == style()) co_return;
  if (shared() && !_app.online()) co_return;
  const OwnerGuard guard(this);
  _pending = id;
  _saving = true;
  notifyListeners();
  std::exception_ptr failure;
  if (shared()) {
    if (!_settings.settings()) {
      auto load = co_await awaitFor(guard, _settings.loadIfNeeded());
      // An empty result means this object is gone, so the pending state is not touched.
      if (!load) co_return;
    }
    try {
      if (!_settings.settings()) citeStyleStateError(QStringLiteral("Project settings did not load."));
      // Asked again because the rights or the connection may have changed while the settings
      // loaded. The throw is caught just below, so this refusal ends in the same toast as a failed
      // write.
      if (!shared() || !_app.online())
        citeStyleStateError(QStringLiteral("Project style cannot be changed now."));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      const QString key = QStringLiteral("citationStyle");
      const Json value = id.toStdString();
      auto write = co_await awaitFor(guard, _settings.patchSettingsKey(key, value));
      if (!write) co_return;
      if (!write->ok()) failure = write->error();
    }
  } else {
    auto write = co_await awaitFor(guard, keepCitationStyle(_app, _session.projectId(), id));
    if (!write) co_return;
    if (write->ok())
      _kept = id;
    else
      failure = write->error();
  }
  // Settings that did not load give "The style did not change. Bad state: Project settings did not
  // load."
  if (failure) _toasts.error(QStringLiteral("The style did not change. ") + citeStyleFailureText(failure));
  // Cleared on success and failure alike: after a failure style() gives the earlier style again
  // without any undo step.
  _pending.reset();
  _saving = false;
  notifyListeners();
}

}  // namespace quorvel

#include "moc_paper_cite_style_choice.cpp"
