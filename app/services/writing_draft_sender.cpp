#include "services/writing_draft_sender.h"

#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "models/writing.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"

namespace quorvel {

namespace {

// The note editor and the project settings keep their unsent text in the
// same table under writing ids of their own; their drafts go back through the
// note or the settings field, not through a file.
bool isNoteDraft(const QString& writingId) {
  return writingId.startsWith(QStringLiteral("note:")) || writingId.startsWith(QStringLiteral("settings:"));
}

}  // namespace

WritingDraftSender::WritingDraftSender(ApiClient& client, LocalStore& store, Clock& clock, QObject* parent)
    : QObject(parent), _api(client), _store(store), _clock(clock) {}

std::optional<QString> WritingDraftSender::outcomeText(const Result& result) {
  QStringList parts;
  if (result.sent > 0) {
    parts << (result.sent == 1
                  ? QStringLiteral("Edits of 1 file kept on this computer were saved to the service.")
                  : QStringLiteral("Edits of %1 files kept on this computer were saved to the service.")
                        .arg(result.sent));
  }
  if (result.kept > 0) {
    parts << (result.kept == 1
                  ? QStringLiteral(
                        "1 file still has edits kept on this computer: open it to save or recover them.")
                  : QStringLiteral(
                        "%1 files still have edits kept on this computer: open them to save or recover "
                        "them.")
                        .arg(result.kept));
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char(' '));
}

QCoro::Task<WritingDraftSender::Result> WritingDraftSender::sendWaiting(QString accountId) {
  Result result;
  if (_running || accountId.isEmpty()) co_return result;
  OwnerGuard guard(this);
  _running = true;
  QList<std::pair<QString, QString>> files;
  try {
    files = co_await _store.writingDraftFiles(accountId);
  } catch (...) {
    if (guard) {
      logControllerError(std::current_exception());
      _running = false;
    }
    co_return result;
  }
  if (!guard) co_return result;
  QList<std::pair<QString, QString>> waiting;
  for (const auto& file : files) {
    if (isNoteDraft(file.first) || WritingCollabSession::isOpenHere(file.first, file.second)) continue;
    waiting.append(file);
  }
  if (waiting.isEmpty()) {
    _running = false;
    co_return result;
  }
  std::shared_ptr<YjsBridge> bridge;
  try {
    if (_loadBridge) {
      bridge = co_await _loadBridge();
    } else {
      bridge = co_await YjsBridge::shared();
    }
  } catch (...) {
    if (guard) logControllerError(std::current_exception());
  }
  if (!guard) co_return result;
  if (!bridge) {
    _running = false;
    result.kept = waiting.size();
    co_return result;
  }
  for (const auto& [writingId, fileId] : waiting) {
    // Opened meanwhile by the editor, which sends them itself.
    if (WritingCollabSession::isOpenHere(writingId, fileId)) continue;
    QCoro::Task<bool> sending = sendFile(bridge, accountId, writingId, fileId);
    std::optional<Outcome<bool>> sent = co_await awaitFor(guard, std::move(sending));
    if (!sent) co_return result;
    if (!sent->ok()) logControllerError(sent->error());
    if (sent->ok() && sent->value()) {
      result.sent += 1;
    } else {
      result.kept += 1;
    }
  }
  _running = false;
  co_return result;
}

QCoro::Task<bool> WritingDraftSender::sendFile(std::shared_ptr<YjsBridge> bridge, QString accountId,
                                               QString writingId, QString fileId) {
  OwnerGuard guard(this);
  // The shared state's kind follows the writing's format: a Plain writing's
  // drafts are rich documents, whose stored form only a rich session makes.
  const WritingDetail detail = co_await _api.get(writingId);
  if (!guard) co_return false;
  WritingCollabSession::Inputs inputs;
  inputs.accountId = accountId;
  inputs.api = &_api;
  inputs.bridge = std::move(bridge);
  inputs.store = &_store;
  inputs.writingId = writingId;
  inputs.fileId = fileId;
  inputs.plain = detail.format() == WritingFormat::plain;
  inputs.clock = &_clock;
  auto session = std::make_unique<WritingCollabSession>(std::move(inputs));
  OwnerGuard sessionAlive(session.get());
  co_await session->open();
  if (!guard || !sessionAlive) co_return false;
  bool stored = false;
  const CollabState opened = session->state();
  // Only a file that opened on the service's own state sends: in conflict,
  // offline or failed the drafts stay for the user.
  if (opened == CollabState::dirty || opened == CollabState::saving || opened == CollabState::saved) {
    stored = co_await session->saveNow();
    if (!guard || !sessionAlive) co_return false;
    stored = stored && !session->dirty();
  }
  co_await session->close(false);
  if (!guard) co_return stored;
  if (sessionAlive) session->dispose();
  co_return stored;
}

}  // namespace quorvel

#include "moc_writing_draft_sender.cpp"
