// The record of PaperDetailController: loaded from the service or, offline,
// from the copy on this computer, and edited one change after another so
// that overlapping saves never share a base version or undo each other.

#include <QUuid>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

const QString kRecordKind = QStringLiteral("paper_record");

// No answer at all: the connection was refused, not made in time, or broke.
// Queuing such an edit is safe even when the service did take it, because the
// queued write carries the same base version and would come back as a
// conflict, never be applied twice.
bool neverReachedTheService(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    const FailureKind kind = failure.kind();
    return (kind == FailureKind::connectionError || kind == FailureKind::connectTimeout) &&
           !failure.response();
  } catch (...) {
    return false;
  }
}

}  // namespace

QCoro::Task<PaperRecord> PaperDetailController::fetchRecord() {
  const OwnerGuard guard(this);
  const qint64 id = _paper.id();
  if (_app.online()) {
    auto request = _api.paperDetail.record(id);
    PaperRecord fresh = co_await std::move(request);
    if (guard) {
      auto storing = cacheRecord(fresh);
      co_await std::move(storing);
    }
    co_return fresh;
  }
  auto reading = _app.store().record(kRecordKind, QString::number(id));
  const JsonPtr stored = co_await std::move(reading);
  if (!stored || !stored->is_object()) {
    throw ApiException(QStringLiteral("Connect to load this paper\u2019s details."), std::nullopt, {},
                       QStringLiteral("offline_required"));
  }
  co_return PaperRecord::fromJson(stored);
}

QCoro::Task<> PaperDetailController::cacheRecord(PaperRecord record) {
  if (!record.raw()) co_return;
  RecordOptions options;
  options.projectId = _session.projectId();
  options.paperId = _paper.id();
  const QString key = QString::number(_paper.id());
  auto storing = _app.store().upsertRecord(kRecordKind, key, *record.raw(), options);
  co_await std::move(storing);
}

void PaperDetailController::showRecord() {
  if (!_confirmedRecord) return;
  PaperRecord shown = *_confirmedRecord;
  for (const Json& patch : std::as_const(_pendingPatches)) shown = shown.applyPatch(patch);
  _record.value = shown;
  notify(recordChanged);
}

QCoro::Task<> PaperDetailController::updateRecord(Json patch) {
  if (!_record.value || !patch.is_object() || patch.empty()) co_return;
  const OwnerGuard guard(this);
  if (_pendingPatches.isEmpty()) _confirmedRecord = _record.value;
  _pendingPatches.append(patch);
  showRecord();

  const SharedRun<> previous = _recordChain;
  SharedRun<> step;
  _recordChain = step;
  co_await capture(previous.result());
  if (!guard) {
    step.finish();
    co_return;
  }

  // The version the service gave the edits before this one.
  const PaperRecord base = *_confirmedRecord;
  const qint64 id = _paper.id();
  std::optional<Outcome<PaperRecord>> sent;
  if (_app.online()) {
    auto request = _api.paperDetail.updateRecord(id, patch, base.syncVersion(),
                                                 QUuid::createUuid().toString(QUuid::WithoutBraces));
    auto answer = co_await awaitLogged(guard, std::move(request));
    if (!answer) {
      step.finish();
      co_return;
    }
    sent = std::move(*answer);
    if (!sent->ok() && neverReachedTheService(sent->error())) {
      // The service went away since it last answered. Once that is
      // confirmed the edit waits in the outbox like any offline edit, instead
      // of failing while the application still counts itself online.
      auto rechecking = _app.recheckOnline();
      auto online = co_await awaitLogged(guard, std::move(rechecking));
      if (!online) {
        step.finish();
        co_return;
      }
      if (online->ok() && !online->value()) sent.reset();
    }
  }
  if (!sent) {
    Json body = patch;
    body["base_version"] = base.syncVersion();
    const QString label = QStringLiteral("Edit details \u00B7 ") + _paper.title();
    const QString method = QStringLiteral("PATCH");
    const QString path = QStringLiteral("/papers/%1/record").arg(id);
    const QString project = _session.projectId();
    auto queueing = _app.queueApiWrite(label, method, path, project, std::move(body), std::nullopt, id);
    auto queued = co_await awaitLogged(guard, std::move(queueing));
    if (!queued) {
      step.finish();
      co_return;
    }
    sent = queued->ok() ? Outcome<PaperRecord>::success(base.applyPatch(patch))
                        : Outcome<PaperRecord>::failure(queued->error());
  }

  _pendingPatches.removeFirst();
  if (!sent->ok()) {
    showRecord();
    say(sent->error());
    step.finish();
    sent->rethrowIfFailed();
  }
  _confirmedRecord = sent->value();
  showRecord();
  auto storing = cacheRecord(*_confirmedRecord);
  auto stored = co_await awaitLogged(guard, std::move(storing));
  if (!stored) {
    step.finish();
    co_return;
  }
  if (_app.online()) {
    refreshPaper();
    _citationStats.loaded = false;
  }
  step.finish();
}

QCoro::Task<> PaperDetailController::setAuthors(QList<AuthorInput> authors) {
  co_await replaceList(RecordList::authors, std::move(authors), {});
}

QCoro::Task<> PaperDetailController::setFunding(QList<FundingInput> funding) {
  co_await replaceList(RecordList::funding, {}, std::move(funding));
}

QCoro::Task<> PaperDetailController::replaceList(RecordList which, QList<AuthorInput> authors,
                                                 QList<FundingInput> funding) {
  if (!_record.value) co_return;
  if (!_app.online()) {
    const QString message = QStringLiteral("This change needs a connection.");
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(message, options);
    throw ApiException(message, std::nullopt, {}, QStringLiteral("offline_required"));
  }
  const OwnerGuard guard(this);
  // After the record writes before this one, so none undoes the other.
  const SharedRun<> previous = _recordChain;
  SharedRun<> step;
  _recordChain = step;
  co_await capture(previous.result());
  if (!guard || !_record.value) {
    step.finish();
    co_return;
  }
  if (_pendingPatches.isEmpty()) _confirmedRecord = _record.value;
  const PaperRecord before = *_confirmedRecord;
  _record.value = which == RecordList::authors ? before.applyAuthors(authors) : before.applyFunding(funding);
  _confirmedRecord = _record.value;
  notify(recordChanged);

  const qint64 id = _paper.id();
  auto request = which == RecordList::authors ? _api.paperDetail.setAuthors(id, authors)
                                              : _api.paperDetail.setFunding(id, funding);
  auto answer = co_await awaitLogged(guard, std::move(request));
  if (!answer) {
    step.finish();
    co_return;
  }
  if (!answer->ok()) {
    _confirmedRecord = before;
    showRecord();
    say(answer->error());
    step.finish();
    answer->rethrowIfFailed();
  }
  _confirmedRecord = answer->value();
  showRecord();
  auto storing = cacheRecord(*_confirmedRecord);
  auto stored = co_await awaitLogged(guard, std::move(storing));
  if (!stored) {
    step.finish();
    co_return;
  }
  refreshPaper();
  step.finish();
}

}  // namespace quorvel
