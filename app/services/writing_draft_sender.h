#pragma once

// Sends the writing drafts a previous run left on this computer (a kill, a
// crash, a window closed while the service was away) once the service can be
// reached, without waiting for each file to be opened again: each file with
// drafts is opened as the editor opens it, its drafts merged into the
// service's state and stored as a snapshot, and closed again. A draft made on
// another state of the file stays where it is: the file's next opening shows
// both copies for the user to choose.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/api/writing_api.h"
#include "data/clock.h"

namespace quorvel {

class LocalStore;
class YjsBridge;

class WritingDraftSender : public QObject {
  Q_OBJECT
 public:
  using BridgeLoader = std::function<QCoro::Task<std::shared_ptr<YjsBridge>>()>;

  struct Result {
    // Files whose drafts the service stored.
    qint64 sent = 0;
    // Files whose drafts stay: another state of the file, the service away
    // again, or a file this computer cannot open.
    qint64 kept = 0;
  };

  WritingDraftSender(ApiClient& client, LocalStore& store, Clock& clock, QObject* parent = nullptr);

  // The collaboration bundle; the process-wide one when none is set.
  void setBridgeLoader(BridgeLoader loader) { _loadBridge = std::move(loader); }

  // Sends the drafts of `accountId` of files no session of this process has
  // open. Runs once at a time: a call while one runs gets nothing to do.
  // Failures are logged; a file that fails keeps its drafts.
  QCoro::Task<Result> sendWaiting(QString accountId);

  // What the last run that found drafts did, for the user.
  [[nodiscard]] static std::optional<QString> outcomeText(const Result& result);

 private:
  QCoro::Task<bool> sendFile(std::shared_ptr<YjsBridge> bridge, QString accountId, QString writingId,
                             QString fileId);

  WritingApi _api;
  LocalStore& _store;
  Clock& _clock;
  BridgeLoader _loadBridge;
  bool _running = false;
};

}  // namespace quorvel
