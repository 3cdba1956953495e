/*
 * Keeps the writings of one project and tells its listeners when they change. A new project or a
 * return online starts load(), which fills the list or the error; body() reads both with the
 * online state to choose what shows. The generation number ties an answer to the project it was
 * asked for.
 */
#include "features/mobile_shell/tablet_writings.h"

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "features/mobile_shell/tablet_format.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

// The starting online state is read here so that the first change signal is not mistaken for a
// return.
TabletWritings::TabletWritings(QuorvelApi& api, AppController& app, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _wasOnline(app.online()) {
  QObject::connect(&app, &ChangeNotifier::changed, this, [this] { onApp(); });
}

void TabletWritings::onApp() {
  const bool online = _app.online();
  const bool cameBack = online && !_wasOnline;
  _wasOnline = online;
  if (cameBack && !_writings) startDetached(load());
  // Told on every change, since body() depends on the online state even when no load starts.
  notifyListeners();
}

void TabletWritings::showProject(const std::optional<QString>& projectId) {
  // Calling again with the same project does not retry a failed load; load() does.
  if (projectId == _projectId) return;
  _projectId = projectId;
  _writings.reset();
  _error.reset();
  // The running load, if any, was for the project left behind.
  ++_generation;
  // The dropped load returns without clearing this flag, and the load() below would refuse to
  // start while it is set.
  _loading = false;
  notifyListeners();
  startDetached(load());
}

QCoro::Task<> TabletWritings::load() {
  if (!_projectId || _loading || !_app.online()) co_return;
  const QString projectId = *_projectId;
  _loading = true;
  notifyListeners();
  const OwnerGuard guard(this, _generation);
  auto answer = co_await awaitFor(guard, _api.writing.list(projectId));
  if (!answer) co_return;
  if (answer->ok()) {
    _writings = std::move(answer->value());
    _error.reset();
  } else {
    logControllerError(answer->error());
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notifyListeners();
}

// Loaded writings win over being offline and over an error. After a failure a retry still reads as
// failed, because load() keeps the old error until it succeeds.
TabletWritingsBody TabletWritings::body() const {
  if (!_writings) {
    if (!_app.online()) return TabletWritingsBody::offline;
    if (!_error) return TabletWritingsBody::loading;
    return TabletWritingsBody::failed;
  }
  return _writings->isEmpty() ? TabletWritingsBody::empty : TabletWritingsBody::list;
}

QString writingsCountLabel(qsizetype count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" draft") : QStringLiteral(" drafts"));
}

bool writingReadOnly(const WritingSummary& writing) { return writing.readOnly(); }

QString writingFormatLabel(const WritingSummary& writing) {
  const WritingFormat format = writing.format();
  return format == WritingFormat::plain ? QStringLiteral("Plain") : format.label();
}

std::optional<QString> writingPlanBadge(const WritingSummary& writing) {
  if (writing.format() == WritingFormat::plain) return std::nullopt;
  return writing.readOnly() ? QStringLiteral("Pro · Read-only") : QStringLiteral("Pro");
}

QString writingMetaLine(const WritingSummary& writing, const QDateTime& now) {
  QStringList parts;
  const qint64 files = writing.fileCount();
  if (files > 0)
    parts.append(QString::number(files) + (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files")));
  const QString updated = writingUpdatedLabel(writing.updatedAt(), writing.updatedByName(), now);
  if (!updated.isEmpty()) parts.append(updated);
  return parts.join(QStringLiteral(" · "));
}

}  // namespace quorvel

#include "moc_tablet_writings.cpp"
