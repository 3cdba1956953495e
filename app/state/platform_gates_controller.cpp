/*
 * Keeps the last known state of the service's gates in memory and decides from it, without a
 * request, whether a write may go. configure and setActive start refreshes, and callers that come
 * while one runs wait for that same run, which reads the public status first and then, when signed
 * in, the Terms and the e-mail confirmation. Between refreshes, refused and updateUser adjust the
 * same state. An answer that arrives after an account change is dropped through _generation and
 * the client's token generation together, so both must be captured before the wait.
 */
#include "state/platform_gates_controller.h"

#include <QUrl>

#include <stdexcept>

#include "data/request_failure.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/platform_gate_rules.h"

namespace quorvel {

namespace {

// Looks the code up in the table, so a code passed by refusal must have a row here; one without a
// row throws instead of returning an error with no text.
ApiException refusalOf(const char* code) {
  struct Refusal {
    const char* code;
    int status;
    const char* message;
  };
  static const Refusal refusals[] = {
      {"terms_acceptance_required", 403,
       "Please accept the updated Terms in the browser. Your saved papers and queued changes are kept."},
      {"maintenance", 503, "Quorvel is in maintenance. Your library is read-only until it finishes."},
      {"uploads_paused", 503, "Adding papers is paused for now. Your library is still readable."},
      {"verification_required", 403,
       "Please confirm your email address to keep adding papers and using AI features."},
      {"ai_paused", 503, "AI features are temporarily paused. Nothing was charged."},
  };
  for (const Refusal& refusal : refusals) {
    if (qstrcmp(refusal.code, code) == 0) {
      return ApiException(QString::fromUtf8(refusal.message), refusal.status, {},
                          QString::fromLatin1(refusal.code));
    }
  }
  throw std::logic_error("unknown refusal code");
}

// The request's path alone: no scheme, host or query, and no "/api/v1" prefix.
QString gatePath(const QString& path) {
  // A full address ending in "/api/v1/projects/p/papers/import?x=1" becomes
  // "/api/v1/projects/p/papers/import", and removing the 7 characters of the prefix leaves
  // "/projects/p/papers/import" for the rules.
  QString only = QUrl(path).path();
  // When the parser finds no path, the raw text is matched instead, unless it holds a query, which
  // the rules must not see.
  if (only.isEmpty() && !path.isEmpty() && !path.contains(QLatin1Char('?'))) only = path;
  if (only.startsWith(QStringLiteral("/api/v1"))) only.remove(0, 7);
  return only;
}

GateRefusalDetailsWire detailsOf(const ApiException& error) {
  return GateRefusalDetailsWire(shareJson(error.errorDetails()));
}

// A GET of the gates, given up after 15 s without an answer.
ApiRequest within15s(const char* path) {
  ApiRequest request;
  request.path = QString::fromLatin1(path);
  request.receiveTimeout = std::chrono::seconds(15);
  return request;
}

}  // namespace

// A missing field falls to the side that blocks nothing: maintenance reads as off, uploads as open
// and AI as available. Dropbox is the exception and must be announced to count as available.
PlatformStatus PlatformStatus::fromWire(const PlatformStatusWire& wire) {
  PlatformStatus status;
  const auto maintenance = wire.maintenance();
  status.maintenance = maintenance && maintenance->enabled().value_or(false);
  const auto integrations = wire.integrations();
  const auto dropbox = integrations ? integrations->dropbox() : std::nullopt;
  status.dropboxAvailable = dropbox && dropbox->available().value_or(false);
  status.maintenanceMessage = wire.maintenanceMessage();
  if (const auto until = wire.maintenanceUntil())
    status.maintenanceUntil = parseTime(Json(until->toStdString()));
  if (const auto uploads = wire.uploads()) {
    status.uploadsOpen = uploads->open().value_or(true);
    status.uploadLimitMb = static_cast<int>(uploads->maxMb().value_or(50));
  }
  if (const auto ai = wire.ai()) {
    const auto generation = ai->generation();
    const auto embeddings = ai->embeddings();
    status.generationAvailable = !generation || generation->available().value_or(true);
    status.embeddingsAvailable = !embeddings || embeddings->available().value_or(true);
  }
  if (const auto offer = wire.welcomeCreditsOffer()) {
    const auto credits = offer->credits();
    const auto days = offer->days();
    // Half an offer is no offer: credits of 100 without days leave it unset.
    if (credits && days) status.welcomeCreditsOffer = std::make_pair(*credits, *days);
  }
  return status;
}

PlatformStatus PlatformStatus::fromWire(const Json& json) {
  return fromWire(PlatformStatusWire(shareJson(json)));
}

// A message of blanks counts as none. At 09:00 with an end at 10:00, " Upgrading storage. " gives
// "Upgrading storage. Back by 10:00."; an end equal to or before now gives the "longer than
// planned" sentence instead.
QString maintenanceBannerText(const PlatformStatus& status,
                              const std::function<QString(const QDateTime&)>& formatTime,
                              const QDateTime& now) {
  QString text = status.maintenanceMessage ? status.maintenanceMessage->trimmed() : QString();
  if (text.isEmpty())
    text = QStringLiteral("Quorvel is in maintenance. Your library is read-only until it finishes.");
  if (!status.maintenanceUntil) return text;
  if (*status.maintenanceUntil > now) {
    return text + QStringLiteral(" Back by ") + formatTime(status.maintenanceUntil->toLocalTime()) +
           QLatin1Char('.');
  }
  return text + QStringLiteral(" Maintenance is taking longer than planned.");
}

PlatformGatesController::PlatformGatesController(ApiClient& client, QObject* parent)
    : ChangeNotifier(parent), _client(client) {}

PlatformGatesController::~PlatformGatesController() { dispose(); }

// The token can change in the client before configure hears of it and raises _generation, so the
// guard alone would let an answer for the former account through.
bool PlatformGatesController::current(const Guard& guard, qint64 accountKey) const {
  return guard && accountKey == _client.tokenGeneration();
}

void PlatformGatesController::configure(bool online, bool signedIn) {
  if (_disposed) return;
  const qint64 accountKey = _client.tokenGeneration();
  if (online == _online && signedIn == _signedIn && accountKey == _accountKey) return;
  // Going offline and back with the same signed-in account skips this block and keeps what is
  // known. Otherwise the old run must be forgotten here, because startRefresh does nothing while
  // _refresh is set.
  if (accountKey != _accountKey || !signedIn) {
    ++_generation;
    _refresh.reset();
    _statusKnown = false;
    clearAccount();
  }
  _accountKey = accountKey;
  _signedIn = signedIn;
  _online = online;
  notifyListeners();
  if (_active && _online) startRefresh();
}

// Does not notify; configure does so once its own fields are set too. _resending is cleared here
// because a resend begun for the former account no longer touches it.
void PlatformGatesController::clearAccount() {
  _verificationRequired = false;
  _termsRequired = false;
  _scopeMissing = false;
  _resending = false;
  _resent = false;
  _email.reset();
  _deliverySuppressed.reset();
  _resendError.reset();
}

void PlatformGatesController::setActive(bool active) {
  _active = active;
  // Dropping the old timer first keeps a second call with true from leaving two timers running. A
  // tick that comes offline or during a refresh does nothing.
  _refreshTimer.reset();
  if (!active || _disposed) return;
  startRefresh();
  _refreshTimer = _client.clock().periodic(refreshInterval, [this] { startRefresh(); });
}

void PlatformGatesController::startRefresh() {
  if (_disposed || !_online || _refresh) return;
  const SharedRun<> run;
  // Stored before the run starts: runRefresh empties _refresh when it ends, so a run that ended at
  // once would otherwise be stored afterwards and block later refreshes.
  _refresh = run;
  // Runs on by itself; every caller waits for the shared run.
  startDetached(runRefresh(run));
}

QCoro::Task<> PlatformGatesController::refresh() {
  if (_disposed || !_online) co_return;
  startRefresh();
  if (!_refresh) co_return;
  // The copy keeps the run reachable while waiting, since configure, dispose or the run's own end
  // may empty _refresh meanwhile.
  const SharedRun<> run = *_refresh;
  co_await run.result();
}

QCoro::Task<> PlatformGatesController::runRefresh(SharedRun<> run) {
  const Guard guard(this, _generation);
  // capture turns a thrown error into a value, so finish below is reached on failure too and no
  // waiter is left hanging.
  const Outcome<> done = co_await capture(refreshGates(guard, _client.tokenGeneration()));
  if (!done.ok()) logControllerError(done.error());
  // While the generation holds, the run in flight is still this one; a newer
  // generation has forgotten it already and may have started its own.
  if (guard) _refresh.reset();
  // The waiters resume here and may end this controller.
  run.finish();
}

QCoro::Task<> PlatformGatesController::refreshGates(Guard guard, qint64 accountKey) {
  // 1. The public status. A failure only makes it unknown; the last status stays.
  auto status = co_await awaitLogged(guard, _client.publicJson());
  if (!status) co_return;
  if (current(guard, accountKey)) {
    if (status->ok()) {
      _status = PlatformStatus::fromWire(PlatformStatusWire(shareJson(std::move(status->value()))));
      _statusKnown = true;
    } else {
      _statusKnown = false;
    }
    notifyListeners();
  }
  // Signed out, the public status is all there is to read; the steps below concern the account.
  if (!_signedIn || !current(guard, accountKey)) co_return;

  // 2. The Terms.
  const auto terms = co_await awaitLogged(guard, _client.execute(within15s("/me/terms")));
  if (!terms) co_return;
  // A failed answer keeps the last known Terms state and still lets the confirmation be read.
  if (terms->ok() && current(guard, accountKey) && _signedIn) {
    const TermsStateWire state(shareJson(terms->value().body.json()));
    _termsRequired = state.acceptanceRequired().value_or(false);
    notifyListeners();
  }

  // 3. The e-mail confirmation.
  const auto state = co_await awaitLogged(guard, _client.execute(within15s("/me/reverification")));
  if (!state) co_return;
  if (state->ok()) {
    if (current(guard, accountKey) && _signedIn) {
      const ReverificationStatusWire body(shareJson(state->value().body.json()));
      _email = body.email();
      // Must come before _deliverySuppressed is stored, because setRequired may clear that field:
      // on a change from not required to required, the reverse order would lose the service's
      // answer.
      setRequired(body.verificationRequired().value_or(false));
      _deliverySuppressed = body.deliverySuppressed();
      _scopeMissing = false;
      notifyListeners();
    }
    co_return;
  }
  const auto refusal = apiExceptionOf(state->error());
  // Another failure, such as a lost connection, keeps the last confirmation state; a missing scope
  // alone leads to the user record.
  if (!current(guard, accountKey) || !refusal || refusal->code() != QStringLiteral("insufficient_scope"))
    co_return;

  // 4. This token may not read the confirmation state; the user record tells.
  _scopeMissing = true;
  const auto user = co_await awaitLogged(guard, _client.getJson(QStringLiteral("/users/me")));
  if (!user) co_return;
  if (user->ok() && current(guard, accountKey) && _signedIn) updateUser(user->value());
  // Announces _scopeMissing even when the user record could not be read; updateUser notifies by
  // itself only on success.
  notifyListeners();
}

// The resend outcome survives only when the address was and still is required, so a periodic
// refresh does not wipe a "sent" notice or an error. The caller notifies.
void PlatformGatesController::setRequired(bool required) {
  if (required != _verificationRequired || !required) {
    _resent = false;
    _resendError.reset();
    _deliverySuppressed.reset();
  }
  _verificationRequired = required;
}

void PlatformGatesController::updateUser(const Json& user) {
  if (!_signedIn || _disposed) return;
  // The user record carries the same two fields as the confirmation state.
  const ReverificationStatusWire record(shareJson(user));
  _email = record.email();
  setRequired(record.verificationRequired().value_or(false));
  notifyListeners();
}

// The order of the checks decides which error is given when several gates are closed: Terms,
// maintenance, uploads, confirmation, then AI.
std::optional<ApiException> PlatformGatesController::refusal(const QString& method,
                                                             const QString& path) const {
  const QString verb = method.toUpper();
  if (verb == QStringLiteral("GET") || verb == QStringLiteral("HEAD")) return std::nullopt;
  const QString only = gatePath(path);

  const WriteRule* rule = writeRuleFor(verb, only);
  if (_signedIn && _termsRequired && termsGated(verb, only)) return refusalOf("terms_acceptance_required");
  // Checked before the null test below because a write without a rule is also closed in
  // maintenance, as PATCH "/notes/n1" is.
  if (_status.maintenance && (!rule || !rule->openInMaintenance)) return refusalOf("maintenance");
  if (!rule) return std::nullopt;
  if (rule->addsPapers && !_status.uploadsOpen) return refusalOf("uploads_paused");
  if (_signedIn && _verificationRequired && (rule->addsPapers || rule->needsConfirmedEmail)) {
    return refusalOf("verification_required");
  }
  const bool generation = _status.generationAvailable;
  const bool embeddings = _status.embeddingsAvailable;
  // With embeddings paused alone, an embeddings or processing write is refused and a generation
  // write goes.
  if ((rule->ai == AiNeed::generation && !generation) || (rule->ai == AiNeed::embeddings && !embeddings) ||
      (rule->ai == AiNeed::processing && (!generation || !embeddings))) {
    return refusalOf("ai_paused");
  }
  return std::nullopt;
}

// Only closes gates; the refresh it starts can open them again. An unknown code changes nothing
// and starts none.
void PlatformGatesController::refused(const ApiException& error) {
  if (_disposed || !error.code()) return;
  const QString& code = *error.code();
  if (code == QStringLiteral("terms_acceptance_required")) {
    _termsRequired = true;
  } else if (code == QStringLiteral("verification_required")) {
    _verificationRequired = true;
  } else if (code == QStringLiteral("maintenance")) {
    _status.maintenance = true;
  } else if (code == QStringLiteral("uploads_paused")) {
    _status.uploadsOpen = false;
  } else if (code == QStringLiteral("ai_paused")) {
    // A refusal that names no provider, or another one, counts against generation.
    if (detailsOf(error).provider() == QStringLiteral("embedding")) {
      _status.embeddingsAvailable = false;
    } else {
      _status.generationAvailable = false;
    }
  } else {
    return;
  }
  notifyListeners();
  startRefresh();
}

QCoro::Task<> PlatformGatesController::resend() {
  // An unset _deliverySuppressed does not stop the request; only a known true does.
  if (_disposed || !_signedIn || !_online || _resending || _deliverySuppressed == true || _scopeMissing)
    co_return;
  const Guard guard(this, _generation);
  const qint64 accountKey = _client.tokenGeneration();
  _resending = true;
  _resent = false;
  _resendError.reset();
  notifyListeners();

  const auto sent =
      co_await awaitLogged(guard, _client.send(QStringLiteral("POST"), QStringLiteral("/me/reverification")));
  if (!sent) co_return;
  if (sent->ok()) {
    if (current(guard, accountKey)) _resent = true;
  } else if (current(guard, accountKey)) {
    const auto refusal = apiExceptionOf(sent->error());
    if (refusal && refusal->code() == QStringLiteral("verification_not_required")) {
      setRequired(false);
      // The address was confirmed meanwhile: the rest of the gates may have
      // moved with it, so the outcome waits for their fresh state.
      co_await refresh();
      // The wait may have outlived the controller, so no member may be touched before this check.
      if (!guard) co_return;
    } else {
      if (refusal && detailsOf(*refusal).emailSuppressed() == true) _deliverySuppressed = true;
      if (refusal && refusal->code() == QStringLiteral("insufficient_scope")) _scopeMissing = true;
      _resendError = apiErrorMessage(sent->error());
    }
  }
  if (current(guard, accountKey)) {
    _resending = false;
    notifyListeners();
  }
}

void PlatformGatesController::dispose() {
  if (_disposed) return;
  _disposed = true;
  // Makes the guards already handed out fail, so coroutines still waiting stop at their next
  // check.
  ++_generation;
  _refreshTimer.reset();
  _refresh.reset();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

ApiClient::GateHook PlatformGatesController::gateHook() {
  // The client may keep the hook longer than this controller lives; the QPointer turns null on
  // destruction, and the request then goes unrefused.
  const QPointer<PlatformGatesController> self(this);
  return [self](const QString& method, const QString& path, const Json&) -> std::optional<ApiException> {
    if (!self) return std::nullopt;
    return self->refusal(method, path);
  };
}

ApiClient::GateRefusedHook PlatformGatesController::refusedHook() {
  const QPointer<PlatformGatesController> self(this);
  return [self](const ApiException& error) {
    if (self) self->refused(error);
  };
}

}  // namespace quorvel

#include "moc_platform_gates_controller.cpp"
