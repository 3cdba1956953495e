// The open file of the open writing: how it is shown, the live co-editing
// session of a text file with its fallbacks, the tree reload that follows the
// file, and the saves that other operations make first.

#include <QPointer>

#include <stdexcept>

#include "data/api/account_api.h"
#include "data/api/quorvel_api.h"
#include "data/api/writing_api.h"
#include "data/api_exception.h"
#include "data/api_paths.h"
#include "data/app_config.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/writing/writing_controller.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "services/text_splice.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/collab_events.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Shows one file of the open writing at a time and chooses how. openFile closes the previous file,
// decideMode picks between raw bytes, the stored text and a live session, and openLive falls back
// to the stored text when co-editing cannot start. Opening a file raises _fileGeneration, and code
// that waited compares its own number with it, so a late answer cannot overwrite a newer file.
// closeFile refuses to drop a dirty session whose edits could not be stored. The rest follows tree
// changes, saves for other operations, learns the user's name and keeps folder folds.
const QString kPlainUnsupported = QStringLiteral(
    "This document uses formatting this version of Quorvel can't edit. Update Quorvel to edit it.");
const QString kPlainNeedsBrowser = QStringLiteral(
    "This Plain document is in an older format the desktop can't convert. Open it in the browser once, and "
    "it "
    "edits here too.");
const QString kPlainTooDeep = QStringLiteral(
    "This document is nested more than 64 levels deep, deeper than the editor can show. Remove the deep "
    "nesting in the browser to edit it here.");
const QString kNotKeptOffline = QStringLiteral(
    "Offline: this file has not been open on this computer before, so no copy of it is kept here. It opens "
    "when Quorvel can be reached again.");
const QString kNotStoredMessage = QStringLiteral(
    "These edits are not stored on this device. Keep this file open and retry saving before switching "
    "files.");

// What a failure says of itself, for the notice of a bridge that did not load.
QString describe(const std::exception_ptr& failure) {
  // An exception_ptr can only be inspected by throwing it again. Whatever is neither an
  // ApiException nor a std::exception ends at the fixed text below.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return error.message();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return QStringLiteral("unknown failure");
}

}  // namespace

std::optional<WritingFileNode> WritingController::activeFile() const {
  if (!_detail || !_openFileId) return std::nullopt;
  return _detail->file(_openFileId);
}

QString WritingController::text() const {
  // In live mode the session holds the text and _content is not consulted; the stored modes read
  // _content alone.
  switch (_mode) {
    case FileMode::live:
      return _liveSession ? _liveSession->text() : QString();
    case FileMode::readOnly:
    case FileMode::plain:
      return _content ? _content->content() : QString();
    case FileMode::none:
    case FileMode::binary:
      return {};
  }
  return {};
}

void WritingController::resetFileView() {
  // Only what is on view is cleared. _openFileId, _fileError and the notices stay, so the caller
  // decides about them.
  _mode = FileMode::none;
  _content.reset();
  _image.reset();
  _imageError.reset();
}

QCoro::Task<> WritingController::openFile(QString fileId, bool remember) {
  if (!_detail) co_return;
  const auto node = _detail->file(fileId);
  if (!node || node->isFolder()) co_return;
  // Asking for the file already shown does nothing, but one whose opening left the mode at none
  // can be tried again.
  if (_openFileId == fileId && _mode != FileMode::none) co_return;
  OwnerGuard guard(this);
  // Raised before the wait, so an opening still under way is outdated at once: if file A opened as
  // 7 and B now takes 8, A's late answer finds 8 and stops.
  const qint64 generation = ++_fileGeneration;
  // Leaving the previous file may refuse; that refusal is the caller's.
  auto closed = co_await awaitFor(guard, closeFile());
  if (!closed) co_return;
  closed->rethrowIfFailed();
  if (!fileOpenIsCurrent(generation) || !_detail) co_return;
  // A copy, since a tree reload may replace _detail during the waits below.
  const WritingDetail detail = *_detail;

  _openFileId = fileId;
  _fileError.reset();
  _fileNotice.reset();
  _plainReason.reset();
  _content.reset();
  _image.reset();
  _imageError.reset();
  _fileLoading = true;
  _mode = FileMode::none;
  notify();
  reportPresence();

  if (remember && online() && canEdit()) {
    // The values are passed as parameters, not captured. The coroutine outlives the temporary
    // lambda object, and captures would be destroyed with it at the first suspension.
    startDetached([](WritingApi* api, QString writing, QString file) -> QCoro::Task<> {
      // Remembering the last file is a convenience; a failure changes nothing.
      try {
        (void)co_await api->saveState(std::move(writing), std::move(file));
      } catch (...) {
      }
    }(&_api.writing, detail.id(), fileId));
  }

  auto decided = co_await awaitFor(guard, decideMode(detail, *node, generation));
  if (!decided) co_return;
  // Unlike a refused close, which is thrown to the caller, a failure from here on is logged and
  // shown as _fileError.
  if (!decided->ok()) {
    logControllerError(decided->error());
    if (fileOpenIsCurrent(generation)) _fileError = apiErrorMessage(decided->error());
  }
  // If a newer opening has taken over, the loading flag belongs to it and must stay up.
  if (fileOpenIsCurrent(generation)) {
    _fileLoading = false;
    notify();
  }
}

QCoro::Task<> WritingController::decideMode(WritingDetail detail, WritingFileNode node, qint64 generation) {
  const QString writingId = detail.requestId();
  if (!node.isText()) {
    _mode = FileMode::binary;
    // Only images are fetched, and only with a connection; other binary files just get the mode.
    if (node.isImage() && online()) co_await loadImage(writingId, node.requestId(), generation);
    co_return;
  }
  const bool plainWriting = detail.format() == WritingFormat::plain;
  if (plainWriting && !canEdit()) {
    co_await showStored(writingId, node.requestId(), generation, FileMode::plain);
    co_return;
  }
  // Only a text file that may be edited and is not generated goes live; everything below explains
  // to the reader why it did not.
  if (canEdit() && !node.generated()) {
    co_await openLive(detail, node, generation);
    co_return;
  }
  // The first reason that fits wins: a generated file says so even when the writing is also
  // read-only or the computer offline.
  if (node.generated()) {
    _fileNotice =
        node.name() + QStringLiteral(" is generated from the project library and kept in step as you cite.");
  } else if (online() && detail.readOnly()) {
    _fileNotice = readOnlyMessage;
  } else if (online()) {
    _fileNotice = QStringLiteral("You can read, search and copy.");
  } else {
    _fileNotice = QStringLiteral("Offline: editing needs a connection.");
  }
  co_await showStored(writingId, node.requestId(), generation, FileMode::readOnly);
}

QCoro::Task<> WritingController::showStored(QString writingId, QString fileId, qint64 generation,
                                            FileMode mode) {
  OwnerGuard guard(this);
  auto loaded = co_await awaitFor(guard, _api.writing.file(writingId, fileId));
  // The mode changes only together with the content. When loading fails it stays as it was, and
  // the exception travels up to the caller.
  if (!loaded || !fileOpenIsCurrent(generation)) co_return;
  loaded->rethrowIfFailed();
  _content = std::move(loaded->value());
  _mode = mode;
}

QCoro::Task<> WritingController::openPlainReadOnly(QString writingId, QString fileId, qint64 generation,
                                                   PlainReadOnlyReason reason) {
  // Reason and notice are set before loading, so they stand even when the stored text cannot be
  // fetched.
  _plainReason = reason;
  switch (reason) {
    case PlainReadOnlyReason::needsBrowser:
      _fileNotice = kPlainNeedsBrowser;
      break;
    case PlainReadOnlyReason::unsupported:
      _fileNotice = kPlainUnsupported;
      break;
    case PlainReadOnlyReason::tooDeep:
      _fileNotice = kPlainTooDeep;
      break;
  }
  co_await showStored(std::move(writingId), std::move(fileId), generation, FileMode::plain);
}

QCoro::Task<> WritingController::plainBlocked(WritingCollabSession* session) {
  // This runs detached from onBlocked, so the session that asked may already have been replaced.
  if (!_detail || !_openFileId || _liveSession.get() != session) co_return;
  OwnerGuard guard(this);
  // The session can be destroyed while the controller lives on, so it needs a guard of its own.
  OwnerGuard sessionAlive(session);
  // Also outdates an openLive that is still waiting for this same session to open; otherwise both
  // would go on to close it.
  const qint64 generation = ++_fileGeneration;
  const QString writingId = _detail->requestId();
  const QString fileId = *_openFileId;
  const PlainReadOnlyReason reason = session->readOnlyReason().value_or(PlainReadOnlyReason::unsupported);
  // What was typed before the refusal still reaches the service.
  auto flushed = co_await awaitFor(guard, session->flush());
  if (!flushed || !sessionAlive || !fileOpenIsCurrent(generation) || _liveSession.get() != session) co_return;
  std::unique_ptr<WritingCollabSession> leaving = std::move(_liveSession);
  // Connections and callbacks are cut before closing, so nothing the session does while it ends
  // can reach this controller or start plainBlocked again.
  disconnect(leaving.get(), nullptr, this, nullptr);
  leaving->afterCheckpoint = nullptr;
  leaving->onReloaded = nullptr;
  leaving->onBlocked = nullptr;
  _mode = FileMode::none;
  notify();
  auto ended = co_await awaitFor(guard, endSession(std::move(leaving), false));
  if (!ended || !fileOpenIsCurrent(generation)) co_return;
  auto shown = co_await awaitFor(guard, openPlainReadOnly(writingId, fileId, generation, reason));
  if (!shown || !fileOpenIsCurrent(generation)) co_return;
  // No caller waits for this coroutine, so the failure has to be shown here.
  if (!shown->ok()) {
    logControllerError(shown->error());
    _fileError = apiErrorMessage(shown->error());
    _mode = FileMode::none;
  }
  notify();
}

QCoro::Task<> WritingController::openLive(WritingDetail detail, WritingFileNode node, qint64 generation) {
  OwnerGuard guard(this);
  const QString writingId = detail.requestId();
  const QString fileId = node.requestId();
  auto bridge = co_await awaitFor(guard, _loadBridge());
  if (!bridge || !fileOpenIsCurrent(generation)) co_return;
  // A bridge that loaded as null is treated like one that failed: both lead to the read-only
  // stored text.
  if (!bridge->ok() || !bridge->value()) {
    const std::exception_ptr failure =
        bridge->ok() ? std::make_exception_ptr(std::runtime_error("no bridge")) : bridge->error();
    logControllerError(failure);
    _fileNotice = QStringLiteral("Live editing is unavailable on this computer (") + describe(failure) +
                  QStringLiteral(").");
    co_await showStored(writingId, fileId, generation, FileMode::readOnly);
    co_return;
  }
  if (!_userName) {
    // Remembers whether the question was asked with a connection. After an offline opening it
    // stays false, and followUserName asks again later.
    _userNameAsked = _app.online();
    auto name = co_await awaitFor(guard, loadUserName());
    if (!name || !fileOpenIsCurrent(generation)) co_return;
    if (name->ok()) _userName = name->value();
  }
  if (!_app.signedInUserId()) {
    auto refreshed = co_await awaitFor(guard, _app.refreshUser());
    if (!refreshed) co_return;
    if (!refreshed->ok()) logControllerError(refreshed->error());
  }
  if (!fileOpenIsCurrent(generation)) co_return;
  // Read before every opening: the service may be gone by the time it is
  // asked, and only the copy kept here can stand in for it then.
  auto kept = co_await awaitFor(guard, keptFileCopy(writingId, fileId));
  if (!kept || !fileOpenIsCurrent(generation)) co_return;
  // Failing to read the kept copy costs only the fallback; the opening goes on without it.
  if (!kept->ok()) logControllerError(kept->error());

  WritingCollabSession::Inputs inputs;
  if (kept->ok()) inputs.keptCopy = std::move(kept->value());
  inputs.accountId = _app.signedInUserId();
  inputs.api = &_api.writing;
  inputs.bridge = std::move(bridge->value());
  inputs.store = &_app.store();
  inputs.events = projectEvents(&_session);
  inputs.writingId = writingId;
  inputs.fileId = fileId;
  inputs.plain = detail.format() == WritingFormat::plain;
  inputs.plainHtmlImport = _plainHtmlImport;
  // An unknown name does not hold up editing; learnUserName can replace this one while the session
  // runs.
  inputs.userName = _userName.value_or(QStringLiteral("Member"));
  inputs.clock = &_clock;
  inputs.memberName =
      [session = QPointer<ProjectSession>(&_session)](const QString& userId) -> std::optional<QString> {
    if (!session) return std::nullopt;
    for (const PresenceMember& member : session->roster()) {
      if (member.userId() == userId) return jsonString(member.raw()->value("name", Json()));
    }
    return std::nullopt;
  };
  auto made = std::make_unique<WritingCollabSession>(std::move(inputs));
  // The callbacks below hold this bare pointer. It stays valid because whoever takes the session
  // out of _liveSession clears them first.
  WritingCollabSession* session = made.get();
  session->afterCheckpoint = [this, session] {
    keepFileCopy(*session);
    afterCheckpoint();
  };
  session->onReloaded = [this] {
    // A reload asked for by reloadLive raises _reloadingLive, so the notice appears only for
    // changes from elsewhere.
    if (_reloadingLive || _disposed) return;
    _externalNotice = QStringLiteral("This file changed outside the shared editor and was reloaded.");
    notify();
  };
  session->onBlocked = [this, session] { startDetached(plainBlocked(session)); };
  connect(session, &WritingCollabSession::changed, this, &WritingController::notify);
  connect(session, &WritingCollabSession::textChanged, this, [this] {
    if (!_disposed) emit textChanged();
  });
  connect(session, &WritingCollabSession::changed, this, [this, session] { sessionReachability(*session); });
  _sessionOffline.reset();
  // Installed before open() is awaited, because events during the opening already count:
  // plainBlocked, for one, ignores a session that is not the one in _liveSession.
  _liveSession = std::move(made);
  _mode = FileMode::live;

  OwnerGuard sessionAlive(session);
  auto opened = co_await awaitFor(guard, session->open());
  if (!opened || !sessionAlive || !fileOpenIsCurrent(generation) || _liveSession.get() != session) co_return;
  const bool plainWriting = detail.format() == WritingFormat::plain;

  if (plainWriting && session->state() == CollabState::failed && session->readOnlyReason()) {
    const PlainReadOnlyReason reason = *session->readOnlyReason();
    // Closing can refuse when edits are not stored. Rethrowing passes that refusal up to openFile,
    // which shows it.
    auto closed = co_await awaitFor(guard, closeFile());
    if (!closed || !fileOpenIsCurrent(generation)) co_return;
    closed->rethrowIfFailed();
    _openFileId = fileId;
    co_await openPlainReadOnly(writingId, fileId, generation, reason);
    co_return;
  }
  if (session->state() == CollabState::failed) {
    // A file the service's inspection blocked keeps its draft in view while
    // its edits live only on this computer.
    if (session->blocked() && session->storedLocally()) co_return;
    // Message and reachability are copied out now, since closeFile below disposes of the session.
    const QString message = session->error().value_or(QStringLiteral("The file could not be opened."));
    const bool unreachable = session->openUnreachable();
    auto closed = co_await awaitFor(guard, closeFile());
    if (!closed || !fileOpenIsCurrent(generation)) co_return;
    closed->rethrowIfFailed();
    _openFileId = fileId;
    if (unreachable) {
      // Nothing is unsaved and nothing failed: the file is just not here.
      _fileError = kNotKeptOffline;
      co_return;
    }
    _fileError = QStringLiteral("Live editing could not start: ") + message;
    co_await showStored(writingId, fileId, generation, FileMode::readOnly);
    co_return;
  }
  // A clean opening from the service is the copy kept for the next outage.
  if (!session->openedFromCopy() && session->state() != CollabState::offline) keepFileCopy(*session);
  // The check of line breaks concerns source text only; a plain writing is done here.
  if (plainWriting) co_return;
  if (!editableLineBreaks(session->text())) {
    // The text is known only after the session has opened, so the check comes late and the session
    // is closed again in favour of a read-only view.
    auto closed = co_await awaitFor(guard, closeFile());
    if (!closed || !fileOpenIsCurrent(generation)) co_return;
    closed->rethrowIfFailed();
    _openFileId = fileId;
    _fileNotice =
        node.name() +
        QStringLiteral(" has Windows line endings, which this editor would rewrite. Edit it in the browser.");
    co_await showStored(writingId, fileId, generation, FileMode::readOnly);
  }
}

QCoro::Task<> WritingController::closeFile() {
  OwnerGuard guard(this);
  if (_liveSession && _liveSession->dirty()) {
    WritingCollabSession* session = _liveSession.get();
    auto stored = co_await awaitFor(guard, session->persistNow());
    if (!stored) co_return;
    // Thrown while the session is still in place, so the refusal keeps the edits and the file
    // open.
    if (!stored->ok() || !stored->value()) throw ApiException(kNotStoredMessage);
    // The session was detached or replaced during the wait, and what is there now is not this
    // call's to close.
    if (_liveSession.get() != session) co_return;
  }
  // Taken out before the closing is awaited, so a second call meanwhile finds no session and does
  // not close the same one twice.
  std::unique_ptr<WritingCollabSession> leaving = std::move(_liveSession);
  resetFileView();
  if (leaving) {
    disconnect(leaving.get(), nullptr, this, nullptr);
    leaving->afterCheckpoint = nullptr;
    leaving->onReloaded = nullptr;
    leaving->onBlocked = nullptr;
    co_await endSession(std::move(leaving));
  }
}

QCoro::Task<> WritingController::endSession(std::unique_ptr<WritingCollabSession> session, bool save) {
  // The session is a parameter by value, so this coroutine owns it until close() has ended, with
  // no member pointing to it any more.
  OwnerGuard alive(session.get());
  co_await session->close(save);
  // The session's timers, subscription and shared document go with it.
  if (alive) session->dispose();
}

void WritingController::detachSession() {
  // Unlike closeFile this neither stores edits first nor waits, so it cannot refuse. The detached
  // endSession keeps the session alive until it has closed.
  std::unique_ptr<WritingCollabSession> leaving = std::move(_liveSession);
  if (!leaving) return;
  disconnect(leaving.get(), nullptr, this, nullptr);
  leaving->afterCheckpoint = nullptr;
  leaving->onReloaded = nullptr;
  leaving->onBlocked = nullptr;
  startDetached(endSession(std::move(leaving)));
}

QCoro::Task<> WritingController::retryFile() {
  if (!_openFileId) co_return;
  const QString fileId = *_openFileId;
  // Without this, openFile would return at once for a file that still has a mode.
  _openFileId.reset();
  co_await openFile(fileId, false);
}

QCoro::Task<> WritingController::reloadTree() {
  if (!_detail) co_return;
  OwnerGuard guard(this);
  const QString writingId = _detail->id();
  auto fetched = co_await awaitFor(guard, _api.writing.get(_detail->requestId()));
  if (!fetched || !writingIsOpen(writingId)) co_return;
  if (!fetched->ok()) {
    logControllerError(fetched->error());
    co_return;
  }
  // Path, read-only flag and JSON of the old tree are taken now, because the assignment below
  // replaces them.
  const auto previousPath = activeFile() ? std::optional(activeFile()->path()) : std::nullopt;
  const bool wasReadOnly = _detail->readOnly();
  const QByteArray before = _detail->raw() ? QByteArray::fromStdString(_detail->raw()->dump()) : QByteArray();
  _detail = std::move(fetched->value());
  const bool changed =
      before != (_detail->raw() ? QByteArray::fromStdString(_detail->raw()->dump()) : QByteArray());
  std::exception_ptr failure;
  try {
    // The way a file is shown depends on this flag. openFile ignores a file already on view, so it
    // is closed first and then opened again.
    if (wasReadOnly != _detail->readOnly() && _openFileId) {
      const QString fileId = *_openFileId;
      auto closed = co_await awaitFor(guard, closeFile());
      if (!closed) co_return;
      closed->rethrowIfFailed();
      auto reopened = co_await awaitFor(guard, openFile(fileId, false));
      if (!reopened) co_return;
      reopened->rethrowIfFailed();
      if (!writingIsOpen(writingId)) co_return;
    }
    const auto active = activeFile();
    // The open file can keep its id and still change its path, as when it is renamed or moved to
    // another folder; then presence is reported anew.
    if (_session.presenceView() == QStringLiteral("writing") && active && previousPath &&
        active->path() != *previousPath)
      reportPresence();
    // A reload that found nothing new tells nobody: the periodic reload must
    // not rebuild the page every minute.
    if (changed) notify();
    startDetached(refreshOutline());
    auto left = co_await awaitFor(guard, leaveGoneFile());
    if (!left) co_return;
    left->rethrowIfFailed();
  } catch (...) {
    failure = std::current_exception();
  }
  // Only logged, since this also runs detached, as after a citation, where nobody would receive an
  // exception.
  if (failure) logControllerError(failure);
}

QCoro::Task<> WritingController::leaveGoneFile() {
  if (!_detail || !_openFileId || _detail->file(_openFileId)) co_return;
  OwnerGuard guard(this);
  auto closed = co_await awaitFor(guard, closeFile());
  if (!closed) co_return;
  if (!closed->ok()) {
    // The file is gone from the tree: its session goes too, even when its
    // edits could not be stored here (the draft, if any, keeps them).
    logControllerError(closed->error());
    detachSession();
    // closeFile threw before it reached its own reset, so the view is cleared here.
    resetFileView();
  }
  _openFileId.reset();
  if (!_detail) co_return;
  std::optional<QString> next;
  // The main file comes first, unless it is missing or a folder; then the first text file is
  // taken.
  if (const auto main = _detail->file(_detail->mainFileId()); main && !main->isFolder()) next = main->id();
  if (!next) next = firstTextFile(*_detail);
  if (next) {
    co_await openFile(*next);
  } else {
    // openFile would have notified; with no file left to open, this does.
    notify();
  }
}

QCoro::Task<> WritingController::reloadLive() {
  if (!_liveSession) co_return;
  OwnerGuard guard(this);
  _reloadingLive = true;
  auto reloaded = co_await awaitFor(guard, _liveSession->reload());
  if (!reloaded) co_return;
  // Lowered before the rethrow, or a failed reload would silence the notice of later outside
  // changes.
  _reloadingLive = false;
  reloaded->rethrowIfFailed();
}

QCoro::Task<> WritingController::reloadContent() {
  if (!_detail || !_openFileId) co_return;
  OwnerGuard guard(this);
  // Read, not raised: refreshing the content is no new opening, but one that starts meanwhile
  // makes this answer useless.
  const qint64 generation = _fileGeneration;
  auto loaded = co_await awaitFor(guard, _api.writing.file(_detail->requestId(), *_openFileId));
  if (!loaded) co_return;
  if (!loaded->ok()) {
    logControllerError(loaded->error());
    co_return;
  }
  if (!fileOpenIsCurrent(generation)) co_return;
  _content = std::move(loaded->value());
  notify();
}

QCoro::Task<bool> WritingController::saveNow() {
  // Without a live session there is nothing unsaved, so the answer is yes.
  if (!_liveSession) co_return true;
  OwnerGuard guard(this);
  auto saved = co_await awaitFor(guard, _liveSession->saveNow());
  if (!saved) co_return false;
  saved->rethrowIfFailed();
  co_return saved->value();
}

QCoro::Task<bool> WritingController::saveForAction() {
  OwnerGuard guard(this);
  for (int saves = 0;; ++saves) {
    // Typing can go on during a save, so the session is looked at again after each one. Saves run
    // at counts 0, 1 and 2; if it is still dirty at 3, the answer is false.
    if (!_liveSession || !_liveSession->dirty()) co_return true;
    if (saves == 3) co_return false;
    auto saved = co_await awaitFor(guard, saveNow());
    // A save that throws in saveNow becomes a plain false here, so the caller has one refusal to
    // handle.
    if (!saved || !saved->ok() || !saved->value()) co_return false;
  }
}

QCoro::Task<> WritingController::loadImage(QString writingId, QString fileId, qint64 generation) {
  OwnerGuard guard(this);
  auto bytes = co_await awaitFor(guard, _api.writing.rawFile(writingId, fileId));
  if (!bytes) co_return;
  if (!bytes->ok()) {
    logControllerError(bytes->error());
    // The error is logged in any case but shown only while the same opening is current.
    if (fileOpenIsCurrent(generation)) _imageError = apiErrorMessage(bytes->error());
    co_return;
  }
  if (fileOpenIsCurrent(generation)) _image = std::move(bytes->value());
}

QCoro::Task<std::optional<QByteArray>> WritingController::imageBytes(QString fileId) {
  if (!_detail || fileId.isEmpty()) co_return std::nullopt;
  OwnerGuard guard(this);
  auto bytes = co_await awaitFor(guard, _api.writing.rawFile(_detail->requestId(), fileId));
  // This serves any image by id, not the open file, so no generation is checked and no member is
  // set.
  if (!bytes) co_return std::nullopt;
  if (!bytes->ok()) {
    logControllerError(bytes->error());
    co_return std::nullopt;
  }
  co_return std::move(bytes->value());
}

std::optional<QString> WritingController::rawFileAddress(const WritingFileNode& node) const {
  if (!_detail || !_detail->hasId() || !node.hasId()) return std::nullopt;
  try {
    return _app.config().apiBaseUrl() + QStringLiteral("/writings/") + pathSegment(_detail->id()) +
           QStringLiteral("/files/") + pathSegment(node.id()) + QStringLiteral("/raw");
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

void WritingController::followUserName() {
  if (_disposed) return;
  if (!_app.online()) {
    // Going offline allows the question again, so it is asked at most once per connection while
    // the name stays unknown.
    _userNameAsked = false;
    return;
  }
  if (_userName || _userNameAsked || !_liveSession) return;
  _userNameAsked = true;
  startDetached(learnUserName());
}

QCoro::Task<> WritingController::learnUserName() {
  const OwnerGuard guard(this);
  auto name = co_await awaitFor(guard, loadUserName());
  if (!name || _disposed || !name->ok() || !name->value()) co_return;
  _userName = name->value();
  // The session was created with the stand-by name, so it is renamed in place without reopening
  // the file.
  if (_liveSession) _liveSession->setUserName(*_userName);
}

QCoro::Task<std::optional<QString>> WritingController::loadUserName() {
  OwnerGuard guard(this);
  auto me = co_await awaitFor(guard, _api.account.me());
  if (!me) co_return std::nullopt;
  if (!me->ok()) {
    logControllerError(me->error());
    co_return std::nullopt;
  }
  const Json& user = me->value();
  const QString name = jsonString(user.value("name", Json())).value_or(QString()).trimmed();
  if (!name.isEmpty()) co_return name;
  const QString email = jsonString(user.value("email", Json())).value_or(QString());
  const qsizetype at = email.indexOf(u'@');
  // An @ at index 3 gives the three characters before it. Index 0, with nothing in front, and -1,
  // with no @ at all, give no name.
  if (at > 0) co_return email.left(at);
  co_return std::nullopt;
}

void WritingController::toggleFolder(const QString& path) {
  if (_expanded.contains(path)) {
    _expanded.removeAll(path);
  } else {
    _expanded.append(path);
  }
  notify();
  saveExpanded();
}

void WritingController::moveFolderFold(const QString& from, const QString& to) {
  QStringList moved;
  for (const QString& path : _expanded) {
    QString next = path;
    if (path == from) {
      next = to;
    } else if (path.startsWith(from + u'/')) {
      // Moving "a" to "b" turns "a/x" into "b" plus "/x". The slash in the test keeps "ab"
      // untouched.
      next = to + path.mid(from.size());
    }
    // Two folds can end on the same path when the target was already in the list; it is kept once.
    if (!moved.contains(next)) moved.append(next);
  }
  if (moved == _expanded) return;
  _expanded = std::move(moved);
  saveExpanded();
}

void WritingController::saveExpanded() {
  // Offline the change stays in _expanded only, until a later change is saved with a connection.
  if (!_detail || !online()) return;
  startDetached([](WritingApi* api, QString writingId, QStringList paths) -> QCoro::Task<> {
    // Folds are a convenience: the local set stays whatever the service says.
    try {
      (void)co_await api->saveState(std::move(writingId), std::nullopt, std::move(paths));
    } catch (...) {
    }
  }(&_api.writing, _detail->requestId(), _expanded));
}

}  // namespace quorvel
