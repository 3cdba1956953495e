// The grounded-draft half of the writing assistant: the chosen options, the
// price estimate behind the confirmation, the generation at the confirmed
// price, stopping and discarding.

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"

namespace quorvel {

void WritingAssistant::setDraftRequest(const DraftRequest& request) {
  if (request == _draftRequest) return;
  _draftRequest = request;
  notify();
}

QCoro::Task<> WritingAssistant::askToGenerate(DraftRequest request) {
  const std::optional<QString> writing = writingId();
  if (!writing) co_return;
  _draftRequest = request;
  DraftRequest priced = request;
  priced.fileId = _controller.openFileId();
  const auto sent = std::make_shared<const DraftRequest>(std::move(priced));
  _confirmRequest = sent;
  _estimate.reset();
  _confirming = true;
  notify();
  const OwnerGuard guard(this);
  auto estimated = co_await awaitLogged(guard, _api.writing.estimateDraft(*writing, *sent));
  if (!estimated) co_return;
  // A later request replaced this one: neither its price nor its failure
  // belongs to the confirmation now open.
  if (_confirmRequest != sent) {
    notify();
    co_return;
  }
  if (!estimated->ok()) {
    _confirming = false;
    say(errorText(estimated->error()), true);
    co_return;
  }
  if (_confirming) _estimate = std::move(estimated->value());
  notify();
}

void WritingAssistant::cancelConfirm() {
  if (!_confirming) return;
  _confirming = false;
  notify();
}

QCoro::Task<> WritingAssistant::generate() {
  const std::optional<QString> writing = writingId();
  if (!writing || !_estimate || !_confirmRequest) co_return;
  const qint64 generation = ++_draftGeneration;
  _askedGeneration = generation;
  _confirming = false;
  _generating = true;
  notify();
  co_await runDraft(_confirmRequest, _estimate->credits(), generation);
}

QCoro::Task<> WritingAssistant::runDraft(std::shared_ptr<const DraftRequest> request, qint64 credits,
                                         qint64 generation) {
  const std::optional<QString> writing = writingId();
  const OwnerGuard guard(this);
  auto drafted = co_await awaitLogged(guard, _api.writing.draft(*writing, *request, credits));
  if (!drafted) co_return;
  if (generation == _draftGeneration) {
    if (drafted->ok()) {
      _draft = std::move(drafted->value());
      _draftAfterStop = false;
      afterSpend();
    } else {
      say(errorText(drafted->error(), credits), true);
    }
    _generating = false;
    notify();
    co_return;
  }
  // Stopped by the user: nothing was sent to stop it, so the service may
  // still have written and charged it. It is kept, never inserted, and the
  // balance shows the charge. When the user asked for another draft since,
  // that one keeps the card (written, or still on its way) and this one
  // waits beside it.
  if (!_stoppedGenerations.removeOne(generation)) co_return;
  if (!drafted->ok() || writingId() != writing) co_return;
  afterSpend();
  if (_askedGeneration > generation) {
    _lateDrafts.append(std::move(drafted->value()));
    say(lateDraftBesideMessage);
    co_return;
  }
  _draft = std::move(drafted->value());
  _draftAfterStop = true;
  say(lateDraftMessage);
}

void WritingAssistant::stopDraft() {
  if (!_generating) return;
  _stoppedGenerations.append(_draftGeneration);
  ++_draftGeneration;
  _generating = false;
  say(stoppedMessage);
}

void WritingAssistant::discardLateDraft(const QString& id) {
  const auto kept = std::find_if(_lateDrafts.cbegin(), _lateDrafts.cend(),
                                 [&](const WritingDraft& draft) { return draft.id() == id; });
  if (kept == _lateDrafts.cend()) return;
  _lateDrafts.erase(kept);
  notify();
}

void WritingAssistant::discardDraft() {
  if (!_draft) return;
  _draft.reset();
  _draftAfterStop = false;
  notify();
}

}  // namespace quorvel
