#include "services/auth_service.h"

#include <QHostAddress>

#include <algorithm>
#include <exception>

#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/cache_key_store.h"
#include "data/store/local_store.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "models/truncated_integer.h"

namespace quorvel {

namespace {

constexpr Clock::Duration kDefaultPollWait = std::chrono::seconds(6);
constexpr Clock::Duration kMinimumPollGap = std::chrono::seconds(6);
constexpr Clock::Duration kThrottledWait = std::chrono::seconds(10);
// The longest wait the service can ask for: a larger number (or one past the
// integer range) would overflow the clock's count, so it is read as this.
constexpr qint64 kLongestPollWaitSeconds = 3600;

Clock::Duration pollWait(qint64 seconds) {
  return std::chrono::seconds(std::clamp<qint64>(seconds, 0, kLongestPollWaitSeconds));
}

bool isLoopbackHost(const QString& host) {
  const QString name = host.toLower();
  if (name == u"localhost") return true;
  QHostAddress address;
  return address.setAddress(name) && address.isLoopback();
}

int effectivePort(const QUrl& url) { return url.port(url.scheme() == u"http" ? 80 : 443); }

// A required text field of the hand-off answer.
QString requiredText(const Json& answer, const char* key) {
  const auto found = answer.find(key);
  if (found == answer.end() || !found->is_string()) {
    throw ApiException(QStringLiteral("The service answered the connection request without its ") +
                       QString::fromLatin1(key) + QStringLiteral("."));
  }
  return QString::fromStdString(found->get<std::string>());
}

// A header value that is a whole number of seconds (digits only).
std::optional<qint64> wholeSeconds(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  const QString text = value->trimmed();
  if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
    return std::nullopt;
  }
  bool ok = false;
  const qint64 seconds = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return seconds;
}

bool failedWithoutAnswer(const RequestFailure& failure) {
  if (failure.response()) return false;
  switch (failure.kind()) {
    case FailureKind::connectionError:
    case FailureKind::connectTimeout:
    case FailureKind::sendTimeout:
    case FailureKind::receiveTimeout:
      return true;
    default:
      return false;
  }
}

// The wait before the next poll when the exchange failed in a way that a
// later poll may get past (no answer before the expiry, or throttled); any
// other failure is thrown again.
HandoffPoll retryAfter(const std::exception_ptr& error, const Clock& clock, const QDateTime& expiresAt) {
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    if (failedWithoutAnswer(failure) && clock.now() < expiresAt) return HandoffPoll{false, kDefaultPollWait};
    if (failure.statusCode() == 429) {
      const auto seconds = wholeSeconds(failure.response()->headers.value("retry-after"));
      return HandoffPoll{false, seconds ? pollWait(*seconds) : kThrottledWait};
    }
    throw;
  }
}

std::optional<Json> parseObject(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // Records the service gave us, kept as they came: read with the same depth
  // limit as the answer itself, so a damaged store cannot overflow the stack.
  std::optional<Json> parsed = tryParseOutsideJson(text->toUtf8());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

bool isBrowserAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool ApprovalSite::allows(const QUrl& address) const {
  if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty()) return false;
  if (address.host().compare(webBase.host(), Qt::CaseInsensitive) != 0) return false;
  const bool loopbackAllowed = acceptLoopback && isLoopbackHost(webBase.host());
  if (address.scheme() != u"https" && !(loopbackAllowed && address.scheme() == u"http")) return false;
  // The port is the configured one; a development loopback host names it.
  return effectivePort(address) == effectivePort(webBase);
}

QStringList AuthService::desktopScopes() {
  return {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("import"),
          QStringLiteral("account"), QStringLiteral("integrations")};
}

// A call whose service is destroyed while it waits returns at once without
// touching it, with what it has so far: an empty session, an abandoned
// approval, no token restored, no details, or the writes kept until then.
AuthService::AuthService(std::shared_ptr<CacheKeyStore> secureStorage, ApiClient& client, LocalStore& store,
                         ApprovalBrowser& browser, ApprovalSite site, QObject* parent)
    : QObject(parent),
      _secureStorage(std::move(secureStorage)),
      _client(client),
      _store(store),
      _browser(browser),
      _site(std::move(site)) {}

QCoro::Task<HandoffSession> AuthService::start(QString clientName, QStringList scopes) {
  const OwnerGuard guard(this);
  const std::optional<QString> discard = co_await _store.value(discardKey);
  if (!guard) co_return HandoffSession{};
  if (discard) throw AuthStateError(QStringLiteral("Finish discarding held changes before connecting"));

  const std::optional<QString> renewalText = co_await _store.value(renewalKey);
  if (!guard) co_return HandoffSession{};
  const std::optional<Json> renewal = parseObject(renewalText);
  std::optional<QString> renewalId;
  if (renewal) {
    const auto granted = renewal->find("scopes");
    if (granted != renewal->end() && granted->is_array()) {
      // A renewal never asks for more than the rejected token had.
      QStringList allowed;
      for (const auto& scope : *granted) {
        if (const auto text = jsonString(scope)) allowed.append(*text);
      }
      scopes.erase(std::remove_if(scopes.begin(), scopes.end(),
                                  [&allowed](const QString& scope) { return !allowed.contains(scope); }),
                   scopes.end());
    }
    if (const auto id = renewal->find("id"); id != renewal->end()) renewalId = jsonString(*id);
  }

  const Json answer = co_await _client.startHandoff(clientName, renewalId, scopes);
  if (!guard) co_return HandoffSession{};
  HandoffSession session;
  session.id = requiredText(answer, "id");
  session.secret = requiredText(answer, "secret");
  session.approvalUrl = QUrl(requiredText(answer, "approval_url"), QUrl::StrictMode);
  const QString expires = requiredText(answer, "expires_at");
  const std::optional<qint64> expiresUsecs = parseTimeUsecs(Json(expires.toStdString()));
  if (!expiresUsecs) {
    throw ApiException(
        QStringLiteral("The service answered the connection request with an unreadable expiry."));
  }
  session.expiresAt = QDateTime::fromMSecsSinceEpoch(*expiresUsecs / 1000, Qt::UTC);
  session.userCode = requiredText(answer, "user_code");
  co_return session;
}

QCoro::Task<> AuthService::openApproval(HandoffSession session) {
  // Only the configured web application may ask the user to approve a
  // connection; any other address the service sent stays closed.
  if (!_site.allows(session.approvalUrl) || !_browser.open(session.approvalUrl)) {
    throw ApiException(QStringLiteral("Could not open the browser approval page"));
  }
  co_return;
}

QCoro::Task<HandoffPoll> AuthService::poll(HandoffSession session) {
  const OwnerGuard guard(this);
  const std::optional<Outcome<Json>> exchanged =
      co_await awaitFor(guard, _client.exchangeHandoff(session.id, session.secret));
  if (!exchanged) co_return HandoffPoll{false, kDefaultPollWait};
  if (!exchanged->ok()) co_return retryAfter(exchanged->error(), _client.clock(), session.expiresAt);
  const Json* answer = &exchanged->value();

  if (answer->value("status", Json()) == "complete") {
    co_await saveToken(std::move(*answer));
    if (!guard) co_return HandoffPoll{false, kDefaultPollWait};
    co_return HandoffPoll{true, Clock::Duration(0)};
  }
  Clock::Duration wait = kDefaultPollWait;
  const auto after = answer->find("retry_after_seconds");
  if (after != answer->end() && !after->is_null()) {
    if (!after->is_number()) {
      throw ApiException(QStringLiteral("The service answered the connection check with an invalid wait."));
    }
    const double seconds = after->get<double>();
    wait = pollWait(truncatedInteger(seconds).value_or(seconds > 0 ? kLongestPollWaitSeconds : 0));
  }
  co_return HandoffPoll{false, wait};
}

QCoro::Task<HandoffOutcome> AuthService::awaitApproval(HandoffSession session,
                                                       std::function<bool()> stillWanted) {
  const OwnerGuard guard(this);
  // The clock outlives this service; read through it only after stillWanted.
  Clock& clock = _client.clock();
  while (true) {
    if (!stillWanted()) co_return HandoffOutcome::abandoned;
    if (clock.now() >= session.expiresAt) co_return HandoffOutcome::expired;
    const HandoffPoll answer = co_await poll(session);
    if (!guard) co_return HandoffOutcome::abandoned;
    if (!stillWanted()) co_return HandoffOutcome::abandoned;
    if (answer.complete) co_return HandoffOutcome::approved;
    const Clock::Duration wait = std::max(answer.wait, kMinimumPollGap);
    co_await clock.sleep(wait);
    if (!guard) co_return HandoffOutcome::abandoned;
  }
}

QCoro::Task<> AuthService::saveToken(Json answer) {
  const OwnerGuard guard(this);
  const std::optional<QString> token = jsonString(answer.value("token", Json()));
  Json record = Json::object();
  if (const auto item = answer.find("item"); item != answer.end() && item->is_object()) record = *item;
  const std::optional<QString> tokenId = jsonString(record.value("id", Json()));
  if (!token || !tokenId)
    throw ApiException(QStringLiteral("The approved connection returned no access token"));

  co_await _secureStorage->write(tokenKey, *token);
  if (!guard) co_return;
  co_await _secureStorage->write(tokenIdKey, *tokenId);
  if (!guard) co_return;
  co_await _store.setValue(detailsKey, QString::fromStdString(record.dump()));
  if (!guard) co_return;
  co_await _store.deleteValue(renewalKey);
  if (!guard) co_return;
  _client.setToken(*token);
}

QCoro::Task<bool> AuthService::restore() {
  const OwnerGuard guard(this);
  const std::optional<QString> token = co_await _secureStorage->read(tokenKey);
  if (!guard) co_return false;
  if (token && !token->isEmpty()) {
    _client.setToken(*token);
    co_return true;
  }
  _client.setToken(std::nullopt);
  co_return false;
}

QCoro::Task<std::optional<Json>> AuthService::tokenDetails() {
  const OwnerGuard guard(this);
  const std::optional<QString> text = co_await _store.value(detailsKey);
  if (!guard) co_return std::nullopt;
  co_return parseObject(text);
}

QCoro::Task<> AuthService::rememberUserId(QString userId) {
  const OwnerGuard guard(this);
  std::optional<Json> details = co_await tokenDetails();
  if (!guard) co_return;
  Json updated = details.value_or(Json::object());
  updated["user_id"] = userId.toStdString();
  co_await _store.setValue(detailsKey, QString::fromStdString(updated.dump()));
}

QCoro::Task<std::optional<QString>> AuthService::userId() {
  const OwnerGuard guard(this);
  const std::optional<Json> details = co_await tokenDetails();
  if (!guard) co_return std::nullopt;
  if (!details) co_return std::nullopt;
  co_return jsonString(details->value("user_id", Json()));
}

QCoro::Task<> AuthService::revoke() {
  const OwnerGuard guard(this);
  const std::optional<Outcome<>> revoked = co_await awaitFor(guard, _client.revokeCurrentToken());
  if (!revoked) co_return;
  // A token the service already refuses is as good as revoked.
  if (!revoked->ok() && failureStatus(revoked->error()) != 401) std::rethrow_exception(revoked->error());
}

QCoro::Task<> AuthService::forgetKey() {
  const OwnerGuard guard(this);
  _client.setToken(std::nullopt);
  co_await _secureStorage->remove(tokenKey);
  if (!guard) co_return;
  co_await _secureStorage->remove(tokenIdKey);
}

QCoro::Task<> AuthService::signOut() {
  const OwnerGuard guard(this);
  co_await revoke();
  if (!guard) co_return;
  _client.setToken(std::nullopt);
  co_await _store.clearAccountData();
  if (!guard) co_return;
  co_await forgetKey();
}

QCoro::Task<KeptWrites> AuthService::signOutKeepingUnsent(std::optional<QString> userId,
                                                          std::optional<QString> userLabel) {
  const OwnerGuard guard(this);
  co_await revoke();
  if (!guard) co_return KeptWrites{};
  _client.setToken(std::nullopt);
  KeptWrites kept = co_await _store.clearAccountDataKeepingUnsent(userId, std::move(userLabel));
  if (!guard) co_return kept;
  co_await forgetKey();
  co_return kept;
}

QCoro::Task<KeptWrites> AuthService::forgetRejectedKey(std::optional<QString> knownUser,
                                                       std::optional<QString> knownLabel) {
  const OwnerGuard guard(this);
  const std::optional<Json> details = co_await tokenDetails();
  if (!guard) co_return KeptWrites{};
  std::optional<QString> user = co_await userId();
  if (!guard) co_return KeptWrites{};
  // The label is the session's: it names the stored user only when that is
  // the one the session knew.
  if (user && user != knownUser) knownLabel.reset();
  // The owner is the stored user, else one the service named in this
  // session, else the owner of writes kept before. Without any the writes are
  // kept all the same, for an owner the user names at the next connect.
  if (!user) user = std::move(knownUser);
  if (!user) {
    knownLabel.reset();
    const std::optional<KeptWrites> previous = co_await _store.keptWrites();
    if (!guard) co_return KeptWrites{};
    if (previous) {
      user = previous->userId;
      knownLabel = previous->userLabel;
    }
  }
  _client.setToken(std::nullopt);
  KeptWrites kept = co_await _store.clearAccountDataKeepingUnsent(user, std::move(knownLabel));
  if (!guard) co_return kept;
  co_await forgetKey();
  if (!guard) co_return kept;
  if (details) {
    const auto id = details->find("id");
    const auto scopes = details->find("scopes");
    if (id != details->end() && !id->is_null() && scopes != details->end() && scopes->is_array()) {
      Json renewal = Json::object();
      renewal["id"] = *id;
      renewal["scopes"] = *scopes;
      co_await _store.setValue(renewalKey, QString::fromStdString(renewal.dump()));
    }
  }
  co_return kept;
}

QCoro::Task<std::optional<AccountRecovery>> AuthService::recovery() {
  const OwnerGuard guard(this);
  const std::optional<QString> discard = co_await _store.value(discardKey);
  if (!guard) co_return std::nullopt;
  const std::optional<KeptWrites> kept = co_await _store.keptWrites();
  if (!guard) co_return std::nullopt;
  if (!discard && !kept) {
    const std::optional<QString> renewal = co_await _store.value(renewalKey);
    if (!guard) co_return std::nullopt;
    if (!renewal) co_return std::nullopt;
  }
  AccountRecovery recovery;
  if (discard) {
    recovery.count = discard->trimmed().toLongLong();
  } else if (kept) {
    recovery.count = kept->count();
  }
  if (kept) {
    recovery.ownerKnown = kept->userId.has_value() || kept->count() == 0;
    recovery.ownerLabel = kept->userLabel;
  }
  recovery.unfinishedDiscard = discard.has_value();
  co_return recovery;
}

QCoro::Task<> AuthService::discardRecovery() {
  const OwnerGuard guard(this);
  const std::optional<QString> token = co_await _secureStorage->read(tokenKey);
  if (!guard) co_return;
  if (token && !token->isEmpty()) throw AuthStateError(QStringLiteral("Sign out before discarding recovery"));
  const std::optional<AccountRecovery> held = co_await recovery();
  if (!guard) co_return;
  if (!held) co_return;
  // The marker stays when this is interrupted, so the next start knows a
  // discard is unfinished and refuses to connect until one completes.
  co_await _store.setValue(discardKey, QString::number(held->count));
  if (!guard) co_return;
  co_await _store.clearAccountData();
  if (!guard) co_return;
  co_await forgetKey();
  if (!guard) co_return;
  co_await _store.deleteValue(discardKey);
}

}  // namespace quorvel

#include "moc_auth_service.cpp"
