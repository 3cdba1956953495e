// Compiles of the open writing and the PDF they made, the automatic compile
// after live saves, the outline, the uncited claims and exports.

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Runs compiles and keeps status, PDF, outline and claims in step with the open writing.
// compileNow saves the live session, starts a compile and stores its status; refreshCompile then
// polls while that status is running and fetches the PDF once it has succeeded. afterCheckpoint
// starts the follow-up work of a live save through timers, where a newer timer takes the place of
// the older one. The refreshes check after waiting that the same writing is still open, and use
// sameJson, which compares content and not only pointers, to stay silent when nothing changed.
bool sameJson(const JsonPtr& a, const JsonPtr& b) {
  if (!a || !b) return a == b;
  return a == b || *a == *b;
}

}  // namespace

bool WritingController::canCompile() const {
  return _detail && canEdit() && _detail->format() != WritingFormat::plain && _detail->engine().available() &&
         online();
}

QList<CompileDiagnostic> WritingController::diagnostics() const {
  const auto active = activeFile();
  if (!active || !_compileStatus) return {};
  QList<CompileDiagnostic> listed;
  for (const CompileDiagnostic& diagnostic : _compileStatus->diagnostics()) {
    // Over- and underfull boxes are layout noise, not problems of the text.
    if (!diagnostic.line() || diagnostic.severity() == QStringLiteral("box")) continue;
    // Either match is enough, so a diagnostic that names its file only by path is still listed.
    if (diagnostic.fileId() == active->id() || diagnostic.file() == active->path()) listed.append(diagnostic);
  }
  return listed;
}

QList<UncitedClaim> WritingController::fileClaims() const {
  const auto active = activeFile();
  if (!active) return {};
  QList<UncitedClaim> listed;
  for (const UncitedClaim& claim : _claims) {
    // Claims name their file by path, so those fetched before a rename match nothing until
    // refreshClaims brings new ones.
    if (claim.filePath() == active->path()) listed.append(claim);
  }
  return listed;
}

bool WritingController::isPdf(const QByteArray& bytes) {
  // The marker alone is not enough: the four bytes "%PDF" fail, while "%PDF-" with five bytes
  // passes.
  return bytes.size() > 4 && bytes.startsWith("%PDF");
}

QCoro::Task<> WritingController::compileNow() {
  // Only one compile runs at a time; a request made during it is dropped, not queued.
  if (!_detail || !canCompile() || _compiling) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->id();
  // An automatic compile still waiting for its delay is covered by this one.
  _compileTimer.reset();
  _compiling = true;
  _compileError.reset();
  _compileNotice.reset();
  notify();
  std::exception_ptr failure;
  try {
    // A checkpoint reached during this save calls afterCheckpoint, which would arm another
    // automatic compile if the flag were down.
    _savingForCompile = true;
    // Without a live session there is nothing to save, which counts as saved.
    bool saved = true;
    if (_liveSession) {
      auto answer = co_await awaitFor(guard, _liveSession->saveNow());
      if (!answer) co_return;
      saved = answer->ok() && answer->value();
    }
    _savingForCompile = false;
    if (!writingIsOpen(writingId)) {
      // Another writing was opened during the save, so the flag must come down or canCompile's
      // callers could start nothing there.
      _compiling = false;
      co_return;
    }
    // The compile goes ahead on what the service holds; the preview must
    // then not pass for the latest text.
    if (!saved)
      _compileNotice =
          QStringLiteral("Your latest edits could not be saved, so this PDF does not include them yet.");
    auto started = co_await awaitFor(guard, _api.writing.compile(_detail->requestId()));
    if (!started) co_return;
    started->rethrowIfFailed();
    if (writingIsOpen(writingId)) {
      _compileStatus = std::move(started->value());
      scheduleCompilePoll();
      // scheduleCompilePoll arms its timer only for a running compile. One that has already
      // succeeded in this answer would never be polled, so its PDF is asked for directly.
      if (_compileStatus->succeeded()) startDetached(refreshCompile());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Success and failure both arrive here, because the exception was caught into a pointer. Both
  // flags therefore come down either way, and a failed compile can be tried again.
  _savingForCompile = false;
  if (failure) {
    logControllerError(failure);
    _compileError = apiErrorMessage(failure);
  }
  _compiling = false;
  notify();
}

QCoro::Task<> WritingController::refreshCompile() {
  if (!_detail || _detail->format() == WritingFormat::plain || !online()) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->id();
  // Copied because it is used again for the PDF request, after a wait in which _detail may have
  // changed.
  const QString requestId = _detail->requestId();
  std::exception_ptr failure;
  try {
    auto latest = co_await awaitFor(guard, _api.writing.latestCompile(requestId));
    if (!latest || !writingIsOpen(writingId)) co_return;
    latest->rethrowIfFailed();
    // Recovery events ask every minute: an answer that changed nothing
    // tells nobody.
    const bool changed = _compileError || _compileStatus.has_value() != latest->value().has_value() ||
                         (_compileStatus && !sameJson(_compileStatus->raw(), latest->value()->raw()));
    // Overwritten only after the comparison, which needs the old status. An earlier _compileError
    // counts as a change too, so that its disappearance is shown.
    _compileStatus = latest->value();
    _compileError.reset();
    if (changed) notify();
    scheduleCompilePoll();
    const std::optional<CompileStatus>& status = latest->value();
    if (status && status->succeeded() && status->hasPdf() && status->hasId() &&
        status->id() != _pdfCompileId) {
      const QString compileId = status->id();
      auto bytes = co_await awaitFor(guard, _api.writing.compilePdf(requestId, status->requestId()));
      if (!bytes || !writingIsOpen(writingId)) co_return;
      bytes->rethrowIfFailed();
      // A compile's PDF is fetched once; an answer that is no PDF leaves the
      // previous one in view.
      if (isPdf(bytes->value()) && compileId != _pdfCompileId) {
        // _pdfCompileId was compared again after the download, since another refresh may have
        // stored the same compile's PDF in the meantime.
        _pdf = std::move(bytes->value());
        _pdfCompileId = compileId;
        // The time shown is the best one known: when the compile finished, else when it was
        // created, else the present moment.
        _pdfAt = status->finishedAt()  ? status->finishedAt()
                 : status->createdAt() ? status->createdAt()
                                       : std::optional(_clock.now());
        notify();
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logControllerError(failure);
    if (_disposed) co_return;
    // A failure ends the polling. The error stays until a later refresh or compile clears it.
    _pollTimer.reset();
    _compileError = apiErrorMessage(failure);
    notify();
  }
}

void WritingController::scheduleCompilePoll() {
  _pollTimer.reset();
  // Each answer that is still running arms one more single shot, so polling ends by itself at the
  // first status that is not.
  if (_disposed || !_compileStatus || !_compileStatus->running()) return;
  _pollTimer = _clock.singleShot(pollInterval, [this] { startDetached(refreshCompile()); });
}

void WritingController::scheduleOutline() {
  if (_disposed) return;
  // Assigning a new timer restarts the delay, so a burst of calls leads to one request.
  _outlineTimer = _clock.singleShot(outlineDelay, [this] { startDetached(refreshOutline()); });
}

void WritingController::afterCheckpoint() {
  if (_disposed) return;
  if (canCompile() && !_savingForCompile)
    _compileTimer = _clock.singleShot(compileDelay, [this] { startDetached(compileNow()); });
  // Claims and outline do not depend on canCompile(), so a plain writing gets them as well.
  _claimsTimer = _clock.singleShot(claimsDelay, [this] { startDetached(refreshClaims()); });
  scheduleOutline();
  startDetached(_assistant->refreshSuggestions());
}

QCoro::Task<> WritingController::refreshOutline() {
  if (!_detail || !online()) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->id();
  auto outline = co_await awaitFor(guard, _api.writing.outline(_detail->requestId()));
  if (!outline) co_return;
  if (!outline->ok()) {
    logControllerError(outline->error());
    co_return;
  }
  if (!writingIsOpen(writingId)) co_return;
  // Every tree reload refreshes the outline: the same answer tells nobody.
  if (_outline && sameJson(_outline->raw(), outline->value().raw())) co_return;
  // Taken before the next line moves the answer away.
  _sections = outline->value().sections();
  _outline = std::move(outline->value());
  notify();
}

QCoro::Task<> WritingController::refreshClaims() {
  if (!_detail || !online()) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->id();
  auto claims = co_await awaitFor(guard, _api.writing.uncitedClaims(projectId(), _detail->requestId()));
  if (!claims) co_return;
  if (!claims->ok()) {
    logControllerError(claims->error());
    co_return;
  }
  if (!writingIsOpen(writingId)) co_return;
  // The sizes are compared first because std::equal walks the second list by the length of the
  // first and would run past a shorter one. Order matters too: the same claims in another order
  // count as a change.
  const bool same =
      _claims.size() == claims->value().size() &&
      std::equal(_claims.cbegin(), _claims.cend(), claims->value().cbegin(),
                 [](const UncitedClaim& a, const UncitedClaim& b) { return sameJson(a.raw(), b.raw()); });
  if (same) co_return;
  _claims = std::move(claims->value());
  notify();
}

QCoro::Task<QByteArray> WritingController::exportWriting(std::optional<QString> fileId, QString format) {
  if (!_detail) co_return QByteArray();
  const QString writingId = _detail->requestId();
  WritingApi* api = &_api.writing;
  // The service makes the export, so open edits have to reach it first. The id and the api pointer
  // were taken before this wait, in which _detail may change.
  co_await requireSaved(editsNotSavedMessage);
  co_return co_await api->exportWriting(writingId, std::move(fileId), std::move(format));
}

}  // namespace quorvel
