// Suggestions, passes, rewrites, apply and dismiss, cited text, prices, the
// quote, tags and messages; the grounded drafts are in
// writing_assistant_drafts.cpp.

#include "features/writing/writing_assistant.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/request_failure.h"
#include "features/paper/cost_quotes.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/app_controller.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

// The ask part is created before the two connections, because the handlers call into it. One
// handler follows the open file through the controller, the other follows the connection through
// the app.
WritingAssistant::WritingAssistant(QuorvelApi& api, WritingController& controller, QObject* parent)
    : ChangeNotifier(parent), _api(api), _controller(controller) {
  _ask = std::make_unique<WritingAsk>(api, *this);
  // Suggestions belong to the active file: another file's list is dropped at
  // once and the new file's fetched.
  connect(&controller, &ChangeNotifier::changed, this, [this] {
    // The controller announces many kinds of change, so the file is compared with the last one
    // seen; otherwise each change would clear the list and fetch it again.
    if (_disposed || _controller.openFileId() == _seenFile) return;
    _seenFile = _controller.openFileId();
    if (!_suggestions.isEmpty()) {
      _suggestions.clear();
      notify();
    }
    // With no file open the list just stays empty.
    if (_seenFile) startDetached(refreshSuggestions());
  });
  // What could not be loaded offline (the conversation above all: a question
  // needs it open to be followed) is loaded when the connection returns.
  _wasOnline = controller.online();
  connect(&controller.app(), &ChangeNotifier::changed, this, [this] {
    // Only the step from offline to online counts. The old value is replaced before the early
    // return, so a return of the connection with no writing open is used up, and a later change
    // while online loads nothing.
    const bool now = online();
    const bool cameBack = now && !_wasOnline;
    _wasOnline = now;
    if (!cameBack || _disposed || !writingId()) return;
    startDetached(_ask->open());
    startDetached(loadPrices());
    startDetached(refreshQuote());
  });
}

// Defined here, where WritingAsk is a complete type, as destroying the unique_ptr that holds it
// requires.
WritingAssistant::~WritingAssistant() = default;

// Work that finishes after dispose() may still call this, and listeners then hear nothing.
void WritingAssistant::notify() {
  if (!_disposed) notifyListeners();
}

// Empty while no writing is loaded or it has no id yet. The requests made for a writing check this
// first, and several compare it again after waiting to see whether the writing has changed.
std::optional<QString> WritingAssistant::writingId() const {
  const auto& detail = _controller.detail();
  if (!detail || !detail->hasId()) return std::nullopt;
  return detail->requestId();
}

bool WritingAssistant::online() const { return _controller.online(); }

// Empty means spending is allowed. Being offline comes first, as a quote says nothing useful then,
// and a quote not loaded yet does not block. A refusal without a reason gets a general text, so
// the caller never shows an empty one.
std::optional<QString> WritingAssistant::spendBlock() const {
  if (!online()) return needsConnection;
  if (_quote && !_quote->canSpend()) {
    const QString reason = _quote->reason().value_or(QString());
    return reason.isEmpty() ? QStringLiteral("Your credits cannot pay for this project") : reason;
  }
  return std::nullopt;
}

// Empty when the prices are not loaded or the catalogue has no price for the key, which keeps an
// unknown price apart from a price of 0.
std::optional<qint64> WritingAssistant::costOf(const QString& key) const {
  if (!_prices) return std::nullopt;
  const auto found = _prices->constFind(key);
  if (found == _prices->constEnd()) return std::nullopt;
  return *found;
}

QString WritingAssistant::passKey(const QString& fileId, qint64 line) {
  return fileId + QLatin1Char(':') + QString::number(line);
}

std::optional<QDateTime> WritingAssistant::lastPassAt(const QString& key) const {
  const auto found = _passTimes.constFind(key);
  if (found == _passTimes.constEnd()) return std::nullopt;
  return *found;
}

// Messages queue up, so two failures in a row are both kept until a view takes them.
void WritingAssistant::say(const QString& text, bool error) {
  _messages.append({error, text});
  notify();
}

// The swap leaves the queue empty, so each message is handed out once.
QList<WritingAssistant::Message> WritingAssistant::takeMessages() {
  QList<Message> out;
  out.swap(_messages);
  return out;
}

// Expired welcome credits are tested before the 402, since the general text would hide that
// reason. A 402 with a price of 3 reads "Not enough credits: this task needs 3 CR.", and without a
// price the number is left out.
QString WritingAssistant::errorText(const std::exception_ptr& error, std::optional<qint64> credits) {
  const std::optional<ApiException> api = apiExceptionOf(error);
  if (api) {
    const Json details = api->errorDetails();
    const auto reason = details.find("reason");
    // The type is checked before the value is read, as get<std::string>() throws on any other JSON
    // type.
    if (reason != details.end() && reason->is_string() &&
        reason->get<std::string>() == "welcome_credits_expired") {
      return apiErrorMessage(error);
    }
  }
  const std::optional<int> status = failureStatus(error);
  // The codes are accepted beside the status, so a refusal for credits is recognised under another
  // status too.
  if (status == 402 || failureHasCode(error, QStringLiteral("payment_required")) ||
      failureHasCode(error, QStringLiteral("insufficient_credits"))) {
    if (!credits) return QStringLiteral("Not enough credits for this task.");
    return QStringLiteral("Not enough credits: this task needs ") + QString::number(*credits) +
           QStringLiteral(" CR.");
  }
  return apiErrorMessage(error);
}

// Neither refresh is awaited, so the caller can finish its own work while the quote and balance
// catch up.
void WritingAssistant::afterSpend() {
  startDetached(refreshQuote());
  startDetached(_controller.projectSession().refreshBalance());
}

// ---- refresh, suggestions, quote, prices, tags ------------------------------------------

QCoro::Task<> WritingAssistant::refresh() {
  // All four start before any is awaited, so they run side by side.
  QCoro::Task<> suggestions = refreshSuggestions();
  QCoro::Task<> quote = refreshQuote();
  QCoro::Task<> prices = loadPrices();
  QCoro::Task<> conversation = _ask->open();
  co_await std::move(suggestions);
  co_await std::move(quote);
  co_await std::move(prices);
  co_await std::move(conversation);
}

QCoro::Task<> WritingAssistant::refreshSuggestions() {
  // The writing and file are noted before the request, so that the reply can be held against what
  // is open when it arrives.
  const std::optional<QString> writing = writingId();
  if (!writing || !online()) co_return;
  const std::optional<QString> fileId = _controller.openFileId();
  const OwnerGuard guard(this);
  auto listed = co_await awaitLogged(guard, _api.writing.suggestions(*writing, fileId.value_or(QString())));
  // An answer for a file no longer open would show its suggestions over
  // another file's: the newer file's own request fills the list.
  if (!listed || !listed->ok() || _disposed || writingId() != writing || _controller.openFileId() != fileId)
    co_return;
  QList<WritingSuggestion> kept;
  for (const WritingSuggestion& suggestion : listed->value()) {
    if (!suggestion.pending()) continue;
    // With no file open the request carries an empty file id, and the pending suggestions of all
    // files are kept.
    if (fileId && suggestion.fileId() != *fileId) continue;
    kept.append(suggestion);
  }
  _suggestions = std::move(kept);
  notify();
}

QCoro::Task<> WritingAssistant::refreshQuote() {
  const std::optional<QString> writing = writingId();
  if (!writing || !online()) co_return;
  const OwnerGuard guard(this);
  auto quoted = co_await awaitLogged(guard, _api.writing.assistantQuote(*writing));
  // A failed request leaves the last quote standing, and spendBlock() goes on answering from it.
  if (!quoted || !quoted->ok()) co_return;
  _quote = std::move(quoted->value());
  notify();
}

QCoro::Task<> WritingAssistant::loadPrices() {
  // Prices are loaded once and reset() does not drop them. The second flag keeps a call made
  // during the load from starting another.
  if (_prices || _loadingPrices || !online()) co_return;
  _loadingPrices = true;
  const OwnerGuard guard(this);
  // The project's catalogue is fetched once for every pane that shows prices.
  CostQuotes& quotes = CostQuotes::of(_controller.projectSession(), _api);
  auto loaded = co_await awaitFor(guard, quotes.load());
  if (!loaded) co_return;
  // Cleared before the catalogue is checked, so that a load that brought none can be tried again,
  // for instance when the connection returns.
  _loadingPrices = false;
  if (!quotes.catalogue()) co_return;
  QHash<QString, qint64> prices;
  const CreditCatalogue& catalogue = *quotes.catalogue();
  for (const QString& key : catalogue.actions()) {
    // An action without a price is left out, and costOf() then answers empty for it.
    if (const auto price = catalogue.price(key)) prices.insert(key, *price);
  }
  _prices = std::move(prices);
  notify();
}

QCoro::Task<> WritingAssistant::loadTags() {
  const std::optional<QString> writing = writingId();
  if (!writing || _tagsFor == writing || !online()) co_return;
  // Claimed before the wait, so a second call for the same writing returns at once instead of
  // fetching again.
  _tagsFor = writing;
  const OwnerGuard guard(this);
  auto loaded = co_await awaitLogged(guard, _api.writing.libraryTags(*writing));
  if (!loaded) co_return;
  if (!loaded->ok()) {
    // Gives the claim back so that the tags can be asked for again, but only if it is still this
    // writing's, as another may have claimed it meanwhile.
    if (_tagsFor == writing) _tagsFor.reset();
    co_return;
  }
  // reset() clears the claim, so a reply that was on its way then is dropped even when the same
  // writing is still open.
  if (_disposed || writingId() != writing || _tagsFor != writing) co_return;
  _libraryTags = std::move(loaded->value());
  notify();
}

// ---- passes ------------------------------------------------------------------------------

void WritingAssistant::sayPassFailure(const std::exception_ptr& error, bool automatic) {
  const std::optional<int> status = failureStatus(error);
  if (status == 429 || failureHasCode(error, QStringLiteral("rate_limited"))) {
    if (!automatic) say(apiErrorMessage(error));
    return;
  }
  const bool credit = status == 402 || failureHasCode(error, QStringLiteral("insufficient_credits")) ||
                      failureHasCode(error, QStringLiteral("project_cap_reached"));
  if (automatic && !credit) return;
  say(errorText(error, costOf(suggestKey)), true);
}

// Runs one pass at a time. The result is empty when the pass could not start as well as when it
// failed; a failure is told through sayPassFailure().
QCoro::Task<std::optional<SuggestPass>> WritingAssistant::runPass(bool automatic,
                                                                  std::optional<QString> beforeCursor,
                                                                  qint64 line) {
  const std::optional<QString> writing = writingId();
  const std::optional<QString> fileId = _controller.openFileId();
  if (!writing || !fileId || _passing || spendBlock()) co_return std::nullopt;
  _passing = true;
  notify();
  const OwnerGuard guard(this);
  auto passed = co_await awaitLogged(guard, _api.writing.suggest(*writing, beforeCursor, _controller.text(),
                                                                 *fileId, line, costOf(suggestKey)));
  if (!passed) co_return std::nullopt;
  std::optional<SuggestPass> result;
  if (passed->ok()) {
    const SuggestPass& pass = passed->value();
    // Filed under the file the pass was started for, which may no longer be the open one.
    _passTimes.insert(passKey(*fileId, line), _api.client.clock().now());
    _groundedCount = pass.groundedCount();
    // Awaited, so the list is already up to date when the caller gets the result.
    auto refreshed = co_await awaitFor(guard, refreshSuggestions());
    if (!refreshed) co_return std::nullopt;
    // Only a requested pass says that it found nothing; an automatic one would repeat this as the
    // user writes.
    if (!automatic && pass.suggestions().isEmpty()) {
      const QString title = pass.sectionTitle();
      say(QStringLiteral("Nothing to suggest in ") +
          (title.isEmpty() ? QStringLiteral("this section") : title));
    }
    afterSpend();
    result = pass;
  } else {
    sayPassFailure(passed->error(), automatic);
  }
  // Success and failure both come through here, so the next pass is allowed after either.
  _passing = false;
  notify();
  co_return result;
}

// ---- rephrase, dismiss, apply ------------------------------------------------------------

void WritingAssistant::endBusy() {
  _busyId.reset();
  notify();
  startDetached(refreshSuggestions());
}

// Replaces one suggestion's wording with a paid rewrite. _busyId is shared with dismiss() and
// apply(), so only one of the three runs at a time, whichever suggestion it is for.
QCoro::Task<> WritingAssistant::rephrase(WritingSuggestion suggestion) {
  const std::optional<QString> writing = writingId();
  if (!writing || _busyId || !suggestion.hasId()) co_return;
  _busyId = suggestion.id();
  notify();
  const OwnerGuard guard(this);
  // The quoted passage is preferred, then the proposed rewrite, then an empty text. An empty quote
  // that is present still counts as the quote.
  const QString text = suggestion.quote().value_or(suggestion.rewrite().value_or(QString()));
  // Read once, so that the price named in a refusal is the one sent with the request.
  const std::optional<qint64> price = costOf(rewriteKey);
  auto rewritten =
      co_await awaitLogged(guard, _api.writing.rewrite(*writing, price, suggestion.requestId(), text));
  if (!rewritten) co_return;
  if (rewritten->ok()) {
    if (const auto replacement = rewritten->value().suggestion()) {
      // Found again by id, because the list may have been replaced during the wait. If the
      // suggestion is gone nothing is changed.
      for (WritingSuggestion& held : _suggestions) {
        if (held.id() == suggestion.id()) held = *replacement;
      }
    }
    afterSpend();
  } else {
    say(errorText(rewritten->error(), price), true);
  }
  endBusy();
}

QCoro::Task<bool> WritingAssistant::dismiss(WritingSuggestion suggestion) {
  if (_busyId || !suggestion.hasId()) co_return false;
  _busyId = suggestion.id();
  notify();
  const OwnerGuard guard(this);
  auto dismissed = co_await awaitLogged(guard, _api.writing.dismissSuggestion(suggestion.requestId()));
  if (!dismissed) co_return false;
  // On failure the suggestion stays in the list and is free to be tried again. The result is true
  // only when the service accepted the dismissal.
  if (!dismissed->ok()) {
    say(apiErrorMessage(dismissed->error()), true);
    _busyId.reset();
    notify();
    co_return false;
  }
  _suggestions.removeIf([&](const WritingSuggestion& held) { return held.id() == suggestion.id(); });
  _busyId.reset();
  notify();
  co_return true;
}

// Saves the user's edits, has the service apply the suggestion, then reloads the editor. Saving
// first matters because the change is made to the service's copy, which would otherwise lack the
// latest edits.
QCoro::Task<bool> WritingAssistant::apply(WritingSuggestion suggestion, std::optional<QString> choice) {
  if (_busyId || !suggestion.hasId()) co_return false;
  _busyId = suggestion.id();
  notify();
  const OwnerGuard guard(this);
  auto saved = co_await awaitFor(guard, _controller.saveForAction());
  if (!saved) co_return false;
  // Saving can fail with an error or finish with false. Both stop the apply with the same message,
  // but only an error is logged.
  if (!saved->ok() || !saved->value()) {
    if (!saved->ok()) logControllerError(saved->error());
    say(WritingController::editsNotSavedMessage, true);
    endBusy();
    co_return false;
  }
  // Noted before the request, so the changed files are compared with the file that was open when
  // the change was asked for.
  const std::optional<QString> activeFile = _controller.openFileId();
  auto applied = co_await awaitLogged(guard, _api.writing.applySuggestion(suggestion.requestId(), choice));
  if (!applied) co_return false;
  if (!applied->ok()) {
    say(apiErrorMessage(applied->error()), true);
    endBusy();
    co_return false;
  }
  _suggestions.removeIf([&](const WritingSuggestion& held) { return held.id() == suggestion.id(); });
  const QList<ApplyResult::ChangedFile> files = applied->value().files();
  // An empty list names no file, so the open one is taken as changed. With file "a" open, a list
  // of only "b" causes no reload, while "a" and "b" does.
  bool touchesLive = files.isEmpty();
  for (const auto& file : files) touchesLive = touchesLive || (activeFile && file.fileId == *activeFile);
  if (touchesLive) {
    auto reloaded = co_await awaitLogged(guard, _controller.reloadLive());
    // True even here, since the service has already applied the change.
    if (!reloaded) co_return true;
    // A reload either throws or, when the shared state cannot be read,
    // leaves the session failed.
    const WritingCollabSession* session = _controller.liveSession();
    if (!reloaded->ok() || (session && session->state() == CollabState::failed)) {
      // The change is on the service; the editor's copy is stale. Opening
      // the file again replaces it with the server's text rather than ever
      // saving the stale text over the change.
      say(reloadAfterApplyMessage, true);
      startDetached(_controller.retryFile());
    }
  }
  // Refreshed even when the open file was not touched, as a change in another file can alter both.
  startDetached(_controller.refreshClaims());
  startDetached(_controller.refreshOutline());
  endBusy();
  co_return true;
}

// Has the service add citations for the papers to a text. The result is empty when no writing is
// open or the request failed, and a failure is also queued as a message.
QCoro::Task<std::optional<QString>> WritingAssistant::citedText(QString text, QList<qint64> paperIds,
                                                                std::optional<QString> style) {
  const std::optional<QString> writing = writingId();
  if (!writing) co_return std::nullopt;
  const OwnerGuard guard(this);
  // An empty text is sent as absent and not as an empty string.
  const std::optional<QString> sent = text.isEmpty() ? std::nullopt : std::optional(text);
  auto cited = co_await awaitLogged(guard, _api.writing.cite(*writing, paperIds, sent, style));
  if (!cited) co_return std::nullopt;
  if (!cited->ok()) {
    say(apiErrorMessage(cited->error()), true);
    co_return std::nullopt;
  }
  // New keys mean the writing's files have changed, so the tree is read again; without any there
  // is nothing new to show.
  if (!cited->value().addedKeys().isEmpty()) startDetached(_controller.reloadTree());
  const QString result = cited->value().text();
  // An empty reply gives the caller its own text back, so an insertion never loses what was passed
  // in.
  co_return result.isEmpty() ? text : result;
}

// ---- lifecycle ---------------------------------------------------------------------------

void WritingAssistant::reset() {
  _draftRequest = DraftRequest();
  _confirmRequest.reset();
  _estimate.reset();
  _draft.reset();
  _draftAfterStop = false;
  _lateDrafts.clear();
  _confirming = false;
  _generating = false;
  // Counted up and not set back, so a draft begun before the reset keeps a number that no later
  // draft shares.
  ++_draftGeneration;
  _stoppedGenerations.clear();
  _suggestions.clear();
  _busyId.reset();
  _groundedCount = 0;
  _libraryTags.reset();
  _tagsFor.reset();
  _ask->reset();
  notify();
}

void WritingAssistant::dispose() {
  if (_disposed) return;
  // Set before the ask part is disposed of, so anything that reports back during that step no
  // longer reaches listeners. A second call returns early.
  _disposed = true;
  _ask->dispose();
}

}  // namespace quorvel

#include "moc_writing_assistant.cpp"
