#include "services/writing_collab_conflict.h"

#include "data/api/writing_api.h"
#include "data/async/owner_guard.h"
#include "models/writing.h"
#include "services/writing_collab_session.h"

namespace quorvel {

CollabConflict::CollabConflict(WritingCollabSession& session) : _session(session) {}

CollabConflict::~CollabConflict() = default;

void CollabConflict::show(QString content, qint64 version) {
  _serverCopy = std::move(content);
  _serverVersion = version;
}

void CollabConflict::forget() {
  _serverCopy.reset();
  _serverVersion.reset();
  _serverEditorName.reset();
}

QCoro::Task<> CollabConflict::load() {
  OwnerGuard guard(&_session);
  const WritingCollabSession::Inputs& in = _session._in;
  try {
    const WritingFileContent file = co_await in.api->file(in.writingId, in.fileId);
    if (!guard || _session._closed) co_return;
    // Reads cross: one sent earlier can be answered after "Keep mine" has
    // already shown a newer copy, which must not be replaced by an older one.
    if (_serverVersion && file.version() < *_serverVersion) co_return;
    _serverCopy = file.content();
    _serverVersion = file.version();
    _serverEditorName = file.updatedByName();
    _session.notify();
  } catch (...) {
    // The copy shown so far stays; the next conflict or Keep mine reads again.
  }
}

QCoro::Task<> CollabConflict::keepMine() {
  if (_keepingMine || _session._closed) co_return;
  OwnerGuard guard(&_session);
  const WritingCollabSession::Inputs& in = _session._in;
  _keepingMine = true;
  _session.notify();
  try {
    const WritingFileContent file = co_await in.api->file(in.writingId, in.fileId);
    if (!guard) co_return;
    if (file.version() == _serverVersion.value_or(0)) {
      const QString mine = _session.text();
      co_await in.api->replaceFile(in.writingId, in.fileId, mine, file.version());
      if (!guard) co_return;
      // The file now holds this computer's draft: the reopening is this
      // user's own doing, not a change made elsewhere.
      co_await _session.reopen(true, false);
      if (!guard) co_return;
    } else {
      // Somebody stored the file again after the copy was shown: nothing is
      // written, and the newer copy is shown for the choice.
      _serverCopy = file.content();
      _serverVersion = file.version();
      _serverEditorName = file.updatedByName();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!guard) co_return;
    _keepingMine = false;
    if (!_session._closed) _session.notify();
    std::rethrow_exception(error);
  }
  _keepingMine = false;
  if (!_session._closed) _session.notify();
}

}  // namespace quorvel
