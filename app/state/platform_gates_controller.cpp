#include "state/platform_gates_controller.h"

#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QUrl>

#include <QCoroFuture>

#include <vector>

#include "data/request_failure.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

enum class AiNeed { none, generation, embeddings, processing };

struct WriteRule {
  const char* method;
  const char* pattern;
  bool allowedInMaintenance;
  bool addsPapers;
  AiNeed ai;
  bool needsConfirmedEmail;
};

struct GatedPath {
  const char* method;
  const char* pattern;
};

// The service's own gate rules: writes that stay open during maintenance, add
// papers, need an AI capability or a confirmed e-mail address. The first
// matching entry is used.
const WriteRule writeRules[] = {
    {"POST", "/projects/{id}/zotero/imports/preview", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/zotero/imports/{id}", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/integrations/dropbox/imports", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/drive/import", false, true, AiNeed::none, false},
    {"POST", "/papers/{id}/attachments", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/discover/add-all", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/discover/works/{id}/add", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/papers", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/papers/import", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/papers/library-import", false, true, AiNeed::none, false},
    {"POST", "/projects/{id}/papers/upload", false, true, AiNeed::none, false},
    {"POST", "/papers/{id}/versions/import", false, true, AiNeed::none, false},
    {"POST", "/integrations/dropbox/webhook", true, false, AiNeed::none, false},
    {"POST", "/annotations/export", true, false, AiNeed::none, false},
    {"POST", "/annotations/export/preview", true, false, AiNeed::none, false},
    {"POST", "/auth/login", true, false, AiNeed::none, false},
    {"POST", "/auth/login/2fa", true, false, AiNeed::none, false},
    {"POST", "/auth/logout", true, false, AiNeed::none, false},
    {"POST", "/auth/support-session", true, false, AiNeed::none, false},
    {"POST", "/auth/request-password-reset", true, false, AiNeed::none, false},
    {"POST", "/auth/reset-password", true, false, AiNeed::none, false},
    {"POST", "/auth/verify-email", true, false, AiNeed::none, false},
    {"POST", "/billing/webhooks/paddle", true, false, AiNeed::none, false},
    {"POST", "/feedback", true, false, AiNeed::none, false},
    {"POST", "/auth/token-handoffs", true, false, AiNeed::none, false},
    {"POST", "/auth/token-handoffs/{id}/exchange", true, false, AiNeed::none, false},
    {"POST", "/projects/{id}/citations/export", true, false, AiNeed::none, false},
    {"POST", "/comparisons/{id}/analyses/quote", true, false, AiNeed::none, false},
    {"POST", "/projects/{id}/presence", true, false, AiNeed::none, false},
    {"DELETE", "/projects/{id}/presence/{id}", true, false, AiNeed::none, false},
    {"POST", "/writings/{id}/drafts/estimate", true, false, AiNeed::none, false},
    {"POST", "/email/webhooks/resend", true, false, AiNeed::none, false},
    {"POST", "/me/announcements/{id}/seen", true, false, AiNeed::none, false},
    {"POST", "/me/announcements/{id}/dismiss", true, false, AiNeed::none, false},
    {"POST", "/me/welcome-guide", true, false, AiNeed::none, false},
    {"POST", "/me/reverification", true, false, AiNeed::none, false},
    {"POST", "/data-requests/confirm", true, false, AiNeed::none, false},
    {"POST", "/web-crashes", true, false, AiNeed::none, false},
    {"POST", "/me/terms", true, false, AiNeed::none, false},
    {"POST", "/billing/checkout-access", true, false, AiNeed::none, false},
    {"POST", "/me/appeals", true, false, AiNeed::none, false},
    {"POST", "/auth/appeals", true, false, AiNeed::none, false},
    {"POST", "/auth/signup-confirmation", true, false, AiNeed::none, false},
    {"POST", "/ask/answers/{id}/regenerate", false, false, AiNeed::generation, true},
    {"POST", "/ask/conversations/{id}/questions", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/figures-tables", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/references/parse", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/summarize", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/summaries/{id}/translate", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/translations", false, false, AiNeed::generation, true},
    {"POST", "/comparisons/{id}/analyses", false, false, AiNeed::generation, true},
    {"POST", "/analyses/{id}/rerun", false, false, AiNeed::generation, true},
    {"POST", "/writings/{id}/ask", false, false, AiNeed::generation, true},
    {"POST", "/writings/{id}/drafts", false, false, AiNeed::generation, true},
    {"POST", "/writings/{id}/rewrite", false, false, AiNeed::generation, true},
    {"POST", "/writings/{id}/suggest", false, false, AiNeed::generation, true},
    {"POST", "/papers/{id}/index", false, false, AiNeed::embeddings, true},
    {"POST", "/projects/{id}/discover/scans", false, false, AiNeed::embeddings, false},
    {"POST", "/papers/{id}/process", false, false, AiNeed::processing, true},
    {"POST", "/projects/{id}/papers/process-waiting", false, false, AiNeed::processing, true},
};

const GatedPath termsGated[] = {
    {"POST", "/analyses/{id}/rerun"},
    {"POST", "/annotations/{id}/conflict"},
    {"POST", "/annotations/{id}/replies"},
    {"POST", "/annotations/{id}/resolve"},
    {"POST", "/ask/answers/{id}/regenerate"},
    {"POST", "/ask/answers/{id}/stop"},
    {"POST", "/ask/conversations/{id}/duplicate"},
    {"POST", "/ask/conversations/{id}/notes"},
    {"POST", "/ask/conversations/{id}/questions"},
    {"POST", "/ask/conversations/{id}/restore"},
    {"POST", "/billing/checkout-access"},
    {"POST", "/billing/checkout-session"},
    {"POST", "/billing/organization/members"},
    {"POST", "/billing/pass-codes/redeem"},
    {"POST", "/billing/payments/{id}/refund-request"},
    {"POST", "/billing/topup-session"},
    {"POST", "/comparisons/{id}/analyses"},
    {"POST", "/comparisons/{id}/analyses/quote"},
    {"POST", "/invitations/{id}/accept"},
    {"POST", "/invitations/{id}/decline"},
    {"POST", "/invitations/{id}/resend"},
    {"POST", "/me/announcements/{id}/dismiss"},
    {"POST", "/me/notion/authorize"},
    {"POST", "/me/notion/callback"},
    {"POST", "/me/password"},
    {"POST", "/me/push-devices"},
    {"POST", "/me/token-handoffs/{id}/approve"},
    {"POST", "/me/tokens"},
    {"POST", "/me/two-factor/disable"},
    {"POST", "/me/two-factor/enable"},
    {"POST", "/me/two-factor/setup"},
    {"POST", "/me/welcome-guide"},
    {"POST", "/me/zotero"},
    {"POST", "/notes/{id}/assets"},
    {"POST", "/notes/{id}/pin"},
    {"POST", "/papers/{id}/annotations"},
    {"POST", "/papers/{id}/annotations/sync"},
    {"POST", "/papers/{id}/attachments"},
    {"POST", "/papers/{id}/attachments/{id}/main"},
    {"POST", "/papers/{id}/figures-tables"},
    {"POST", "/papers/{id}/index"},
    {"POST", "/papers/{id}/media/extract"},
    {"POST", "/papers/{id}/notes/append"},
    {"POST", "/papers/{id}/parse"},
    {"POST", "/papers/{id}/process"},
    {"POST", "/papers/{id}/references/parse"},
    {"POST", "/papers/{id}/restore"},
    {"POST", "/papers/{id}/summaries/{id}/translate"},
    {"POST", "/papers/{id}/summarize"},
    {"POST", "/papers/{id}/tag-suggestions/{id}/accept"},
    {"POST", "/papers/{id}/tag-suggestions/{id}/reject"},
    {"POST", "/papers/{id}/tags"},
    {"POST", "/papers/{id}/translations"},
    {"POST", "/papers/{id}/versions/import"},
    {"POST", "/projects"},
    {"POST", "/projects/{id}/ask/conversations"},
    {"POST", "/projects/{id}/comparisons"},
    {"POST", "/projects/{id}/discover/add-all"},
    {"POST", "/projects/{id}/discover/scans"},
    {"POST", "/projects/{id}/discover/works/{id}/add"},
    {"POST", "/projects/{id}/drive/import"},
    {"POST", "/projects/{id}/folders"},
    {"POST", "/projects/{id}/goals"},
    {"POST", "/projects/{id}/goals/{id}/milestones"},
    {"POST", "/projects/{id}/graph/recompute"},
    {"POST", "/projects/{id}/integrations/dropbox/imports"},
    {"POST", "/projects/{id}/invitations"},
    {"POST", "/projects/{id}/invite-link/rotate"},
    {"POST", "/projects/{id}/keywords"},
    {"POST", "/projects/{id}/leave"},
    {"POST", "/projects/{id}/note-templates"},
    {"POST", "/projects/{id}/note-templates/{id}/instantiate"},
    {"POST", "/projects/{id}/notes"},
    {"POST", "/projects/{id}/notion/exports"},
    {"POST", "/projects/{id}/overview/dismissals"},
    {"POST", "/projects/{id}/papers"},
    {"POST", "/projects/{id}/papers/bulk"},
    {"POST", "/projects/{id}/papers/import"},
    {"POST", "/projects/{id}/papers/library-import"},
    {"POST", "/projects/{id}/papers/merge"},
    {"POST", "/projects/{id}/papers/process-waiting"},
    {"POST", "/projects/{id}/papers/upload"},
    {"POST", "/projects/{id}/papers/versions/link"},
    {"POST", "/projects/{id}/presence"},
    {"POST", "/projects/{id}/restore"},
    {"POST", "/projects/{id}/smart-folders"},
    {"POST", "/projects/{id}/transfer-ownership"},
    {"POST", "/projects/{id}/visit"},
    {"POST", "/projects/{id}/writings"},
    {"POST", "/projects/{id}/zotero/exports"},
    {"POST", "/projects/{id}/zotero/imports/preview"},
    {"POST", "/projects/{id}/zotero/imports/{id}"},
    {"POST", "/tags/{id}/merge"},
    {"POST", "/users/me/avatar"},
    {"POST", "/webhooks"},
    {"POST", "/webhooks/{id}/deliveries/{id}/redeliver"},
    {"POST", "/writing-suggestions/{id}/apply"},
    {"POST", "/writing-suggestions/{id}/dismiss"},
    {"POST", "/writings/{id}/ask"},
    {"POST", "/writings/{id}/checkpoints"},
    {"POST", "/writings/{id}/checkpoints/{id}/restore"},
    {"POST", "/writings/{id}/cite"},
    {"POST", "/writings/{id}/compile"},
    {"POST", "/writings/{id}/drafts"},
    {"POST", "/writings/{id}/drafts/estimate"},
    {"POST", "/writings/{id}/duplicate"},
    {"POST", "/writings/{id}/files"},
    {"POST", "/writings/{id}/files/import"},
    {"POST", "/writings/{id}/files/upload"},
    {"POST", "/writings/{id}/files/{id}/collaboration"},
    {"POST", "/writings/{id}/files/{id}/versions"},
    {"POST", "/writings/{id}/insert"},
    {"POST", "/writings/{id}/restore"},
    {"POST", "/writings/{id}/rewrite"},
    {"POST", "/writings/{id}/suggest"},
    {"POST", "/writings/{id}/versions/{id}/restore"},
    {"PUT", "/ask/conversations/{id}/scope"},
    {"PUT", "/billing/spend-preferences"},
    {"PUT", "/me/notion/data-source"},
    {"PUT", "/papers/{id}/archived"},
    {"PUT", "/papers/{id}/authors"},
    {"PUT", "/papers/{id}/folders"},
    {"PUT", "/papers/{id}/funding"},
    {"PUT", "/papers/{id}/methodologies"},
    {"PUT", "/papers/{id}/read-state"},
    {"PUT", "/papers/{id}/references/{id}/match"},
    {"PUT", "/papers/{id}/star"},
    {"PUT", "/projects/{id}/annotations/palette"},
    {"PUT", "/projects/{id}/discover/digest"},
    {"PUT", "/projects/{id}/discover/works/{id}/triage"},
    {"PUT", "/projects/{id}/goals/{id}/milestones/order"},
    {"PUT", "/projects/{id}/invite-link"},
    {"PUT", "/projects/{id}/visibility"},
    {"PUT", "/writings/{id}/files/{id}"},
    {"PUT", "/writings/{id}/state"},
    {"PATCH", "/analyses/{id}/cells/{id}/{id}"},
    {"PATCH", "/annotation-replies/{id}"},
    {"PATCH", "/annotations/{id}"},
    {"PATCH", "/ask/conversations/{id}"},
    {"PATCH", "/billing/organization"},
    {"PATCH", "/billing/organization/members/{id}"},
    {"PATCH", "/comparisons/{id}"},
    {"PATCH", "/me/notification-preferences"},
    {"PATCH", "/me/preferences"},
    {"PATCH", "/note-templates/{id}"},
    {"PATCH", "/notes/{id}"},
    {"PATCH", "/papers/{id}"},
    {"PATCH", "/papers/{id}/record"},
    {"PATCH", "/projects/{id}"},
    {"PATCH", "/projects/{id}/folders/{id}"},
    {"PATCH", "/projects/{id}/folders/{id}/move"},
    {"PATCH", "/projects/{id}/goals/{id}"},
    {"PATCH", "/projects/{id}/goals/{id}/milestones/{id}"},
    {"PATCH", "/projects/{id}/members/{id}"},
    {"PATCH", "/projects/{id}/settings"},
    {"PATCH", "/projects/{id}/smart-folders/{id}"},
    {"PATCH", "/tags/{id}"},
    {"PATCH", "/tags/{id}/color"},
    {"PATCH", "/users/me"},
    {"PATCH", "/webhooks/{id}"},
    {"PATCH", "/writings/{id}"},
    {"PATCH", "/writings/{id}/files/{id}"},
    {"DELETE", "/analyses/{id}"},
    {"DELETE", "/annotation-replies/{id}"},
    {"DELETE", "/annotations/{id}"},
    {"DELETE", "/ask/conversations/{id}"},
    {"DELETE", "/billing/organization/members/{id}"},
    {"DELETE", "/comparisons/{id}"},
    {"DELETE", "/integrations/dropbox"},
    {"DELETE", "/invitations/{id}"},
    {"DELETE", "/me/drive"},
    {"DELETE", "/me/drive/watches/{id}"},
    {"DELETE", "/me/identities/{id}"},
    {"DELETE", "/me/notion"},
    {"DELETE", "/me/password"},
    {"DELETE", "/me/push-devices/{id}"},
    {"DELETE", "/me/zotero"},
    {"DELETE", "/note-templates/{id}"},
    {"DELETE", "/notes/{id}"},
    {"DELETE", "/papers/{id}"},
    {"DELETE", "/papers/{id}/attachments/{id}"},
    {"DELETE", "/papers/{id}/tags/{id}"},
    {"DELETE", "/papers/{id}/versions"},
    {"DELETE", "/projects/{id}"},
    {"DELETE", "/projects/{id}/ask/conversations"},
    {"DELETE", "/projects/{id}/folders/{id}"},
    {"DELETE", "/projects/{id}/goals/{id}"},
    {"DELETE", "/projects/{id}/goals/{id}/milestones/{id}"},
    {"DELETE", "/projects/{id}/integrations/dropbox/imports/{id}"},
    {"DELETE", "/projects/{id}/keywords/{id}"},
    {"DELETE", "/projects/{id}/members/{id}"},
    {"DELETE", "/projects/{id}/overview/dismissals"},
    {"DELETE", "/projects/{id}/presence/{id}"},
    {"DELETE", "/projects/{id}/smart-folders/{id}"},
    {"DELETE", "/tags/{id}"},
    {"DELETE", "/users/me/avatar"},
    {"DELETE", "/webhooks/{id}"},
    {"DELETE", "/writings/{id}"},
    {"DELETE", "/writings/{id}/files/{id}"},
};

// "{id}" stands for one path segment; a pattern matches the whole path.
QRegularExpression compiled(const char* pattern) {
  QString expression = QRegularExpression::escape(QString::fromLatin1(pattern));
  expression.replace(QStringLiteral("\\{id\\}"), QStringLiteral("[^/]+"));
  return QRegularExpression(QStringLiteral("^") + expression + QStringLiteral("$"));
}

struct CompiledRule {
  QString method;
  QRegularExpression pattern;
  const WriteRule* rule;
};

const std::vector<CompiledRule>& compiledWriteRules() {
  static const std::vector<CompiledRule> rules = [] {
    std::vector<CompiledRule> list;
    for (const WriteRule& rule : writeRules)
      list.push_back({QString::fromLatin1(rule.method), compiled(rule.pattern), &rule});
    return list;
  }();
  return rules;
}

const std::vector<std::pair<QString, QRegularExpression>>& compiledTermsGated() {
  static const std::vector<std::pair<QString, QRegularExpression>> paths = [] {
    std::vector<std::pair<QString, QRegularExpression>> list;
    for (const GatedPath& gated : termsGated)
      list.emplace_back(QString::fromLatin1(gated.method), compiled(gated.pattern));
    return list;
  }();
  return paths;
}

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
  QString only = QUrl(path).path();
  if (only.isEmpty() && !path.isEmpty() && !path.contains(QLatin1Char('?'))) only = path;
  if (only.startsWith(QStringLiteral("/api/v1"))) only.remove(0, 7);
  return only;
}

const Json* member(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  const auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

std::optional<bool> boolAt(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<QString> textAt(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || !value->is_string()) return std::nullopt;
  return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> intAt(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->is_number_float() ? static_cast<qint64>(value->get<double>()) : value->get<qint64>();
}

const Json& objectAt(const Json& json, const char* key) {
  static const Json empty = Json::object();
  const Json* value = member(json, key);
  return value && value->is_object() ? *value : empty;
}

std::optional<ApiException> apiExceptionOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    if (const ApiException* inner = failure.apiException()) return *inner;
  } catch (const ApiException& exception) {
    return exception;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

PlatformStatus PlatformStatus::fromWire(const Json& json) {
  PlatformStatus status;
  status.maintenance = boolAt(objectAt(json, "maintenance"), "enabled").value_or(false);
  status.dropboxAvailable =
      boolAt(objectAt(objectAt(json, "integrations"), "dropbox"), "available").value_or(false);
  status.maintenanceMessage = textAt(json, "maintenance_message");
  if (const auto until = textAt(json, "maintenance_until")) {
    status.maintenanceUntil = parseTime(Json(until->toStdString()));
  }
  const Json& uploads = objectAt(json, "uploads");
  status.uploadsOpen = boolAt(uploads, "open").value_or(true);
  status.uploadLimitMb = static_cast<int>(intAt(uploads, "max_mb").value_or(50));
  const Json& ai = objectAt(json, "ai");
  status.generationAvailable = boolAt(objectAt(ai, "generation"), "available").value_or(true);
  status.embeddingsAvailable = boolAt(objectAt(ai, "embeddings"), "available").value_or(true);
  const Json& offer = objectAt(json, "welcome_credits_offer");
  const auto credits = intAt(offer, "credits");
  const auto days = intAt(offer, "days");
  if (credits && days) status.welcomeCreditsOffer = std::make_pair(*credits, *days);
  return status;
}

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

bool PlatformGatesController::current(const Ticket& ticket) const {
  return !_disposed && ticket.generation == _generation && ticket.accountKey == _client.tokenGeneration();
}

void PlatformGatesController::configure(bool online, bool signedIn) {
  if (_disposed) return;
  const qint64 accountKey = _client.tokenGeneration();
  if (online == _online && signedIn == _signedIn && accountKey == _accountKey) return;
  if (accountKey != _accountKey || !signedIn) {
    ++_generation;
    _refreshing = false;
    _statusKnown = false;
    clearAccount();
  }
  _accountKey = accountKey;
  _signedIn = signedIn;
  _online = online;
  notifyListeners();
  if (_active && _online) startRefresh();
}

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
  _refreshTimer.reset();
  if (!active || _disposed) return;
  startRefresh();
  _refreshTimer = _client.clock().periodic(refreshInterval, [this] { startRefresh(); });
}

void PlatformGatesController::startRefresh() {
  if (_disposed || !_online) return;
  if (_refreshing && _refreshGeneration == _generation) return;
  _refreshing = true;
  _refreshGeneration = _generation;
  _refreshWaiters = std::make_shared<QList<std::function<void()>>>();
  // Runs on by itself; it checks that this controller is still there after
  // every wait.
  (void)runRefresh();
}

QCoro::Task<> PlatformGatesController::refresh() {
  if (_disposed || !_online) co_return;
  startRefresh();
  if (!_refreshing) co_return;
  QPromise<void> promise;
  QFuture<void> done = promise.future();
  promise.start();
  auto shared = std::make_shared<QPromise<void>>(std::move(promise));
  _refreshWaiters->append([shared] { shared->finish(); });
  co_await done;
}

QCoro::Task<> PlatformGatesController::runRefresh() {
  const QPointer<PlatformGatesController> self(this);
  const auto waiters = _refreshWaiters;
  const Ticket taken = ticket();
  const auto within = [](const char* path) {
    ApiRequest request;
    request.path = QString::fromLatin1(path);
    request.receiveTimeout = std::chrono::seconds(15);
    return request;
  };
  const auto finish = [self, waiters] {
    if (self && self->_refreshWaiters == waiters) self->_refreshing = false;
    for (const auto& wake : *waiters) wake();
  };

  // 1. The public status.
  std::exception_ptr failure;
  Json status;
  try {
    status = co_await _client.publicJson();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) {
    finish();
    co_return;
  }
  if (failure) {
    logControllerError(failure);
    if (current(taken)) {
      _statusKnown = false;
      notifyListeners();
    }
  } else if (current(taken)) {
    _status = PlatformStatus::fromWire(status);
    _statusKnown = true;
    notifyListeners();
  }

  if (_signedIn && current(taken)) {
    // 2. The Terms.
    failure = nullptr;
    ApiResponse terms;
    try {
      terms = co_await _client.execute(within("/me/terms"));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) {
      finish();
      co_return;
    }
    if (failure) {
      logControllerError(failure);
    } else if (current(taken) && _signedIn) {
      _termsRequired = boolAt(terms.body.json(), "acceptance_required").value_or(false);
      notifyListeners();
    }

    // 3. The e-mail confirmation.
    failure = nullptr;
    ApiResponse state;
    try {
      state = co_await _client.execute(within("/me/reverification"));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) {
      finish();
      co_return;
    }
    if (!failure) {
      if (current(taken) && _signedIn) {
        const Json body = state.body.json();
        _email = textAt(body, "email");
        setRequired(boolAt(body, "verification_required").value_or(false));
        _deliverySuppressed = boolAt(body, "delivery_suppressed");
        _scopeMissing = false;
        notifyListeners();
      }
    } else {
      logControllerError(failure);
      const auto refusal = apiExceptionOf(failure);
      if (current(taken) && refusal && refusal->code() == QStringLiteral("insufficient_scope")) {
        _scopeMissing = true;
        failure = nullptr;
        Json user;
        try {
          user = co_await _client.getJson(QStringLiteral("/users/me"));
        } catch (...) {
          failure = std::current_exception();
        }
        if (!self) {
          finish();
          co_return;
        }
        if (failure) {
          logControllerError(failure);
        } else if (current(taken) && _signedIn) {
          updateUser(user);
        }
        notifyListeners();
      }
    }
  }
  finish();
}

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
  _email = textAt(user, "email");
  setRequired(boolAt(user, "verification_required").value_or(false));
  notifyListeners();
}

std::optional<ApiException> PlatformGatesController::refusal(const QString& method,
                                                             const QString& path) const {
  const QString verb = method.toUpper();
  if (verb == QStringLiteral("GET") || verb == QStringLiteral("HEAD")) return std::nullopt;
  const QString only = gatePath(path);

  const WriteRule* rule = nullptr;
  for (const CompiledRule& each : compiledWriteRules()) {
    if (each.method == verb && each.pattern.match(only).hasMatch()) {
      rule = each.rule;
      break;
    }
  }
  if (_signedIn && _termsRequired) {
    for (const auto& [gatedMethod, pattern] : compiledTermsGated()) {
      if (gatedMethod == verb && pattern.match(only).hasMatch())
        return refusalOf("terms_acceptance_required");
    }
  }
  if (_status.maintenance && (!rule || !rule->allowedInMaintenance)) return refusalOf("maintenance");
  if (!rule) return std::nullopt;
  if (rule->addsPapers && !_status.uploadsOpen) return refusalOf("uploads_paused");
  if (_signedIn && _verificationRequired && (rule->addsPapers || rule->needsConfirmedEmail)) {
    return refusalOf("verification_required");
  }
  const bool generation = _status.generationAvailable;
  const bool embeddings = _status.embeddingsAvailable;
  if ((rule->ai == AiNeed::generation && !generation) || (rule->ai == AiNeed::embeddings && !embeddings) ||
      (rule->ai == AiNeed::processing && (!generation || !embeddings))) {
    return refusalOf("ai_paused");
  }
  return std::nullopt;
}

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
    const auto provider = textAt(error.errorDetails(), "provider");
    if (provider == QStringLiteral("embedding")) {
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
  if (_disposed || !_signedIn || !_online || _resending || _deliverySuppressed == true || _scopeMissing)
    co_return;
  const QPointer<PlatformGatesController> self(this);
  const Ticket taken = ticket();
  _resending = true;
  _resent = false;
  _resendError.reset();
  notifyListeners();

  std::exception_ptr failure;
  try {
    co_await _client.send(QStringLiteral("POST"), QStringLiteral("/me/reverification"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    if (current(taken)) _resent = true;
  } else {
    logControllerError(failure);
    if (current(taken)) {
      const auto refusal = apiExceptionOf(failure);
      if (refusal && refusal->code() == QStringLiteral("verification_not_required")) {
        setRequired(false);
      } else {
        if (refusal && boolAt(refusal->errorDetails(), "email_suppressed") == true)
          _deliverySuppressed = true;
        if (refusal && refusal->code() == QStringLiteral("insufficient_scope")) _scopeMissing = true;
        _resendError = apiErrorMessage(failure);
      }
    }
  }
  if (current(taken)) {
    _resending = false;
    notifyListeners();
  }
}

void PlatformGatesController::dispose() {
  if (_disposed) return;
  _disposed = true;
  ++_generation;
  _refreshTimer.reset();
}

ApiClient::GateHook PlatformGatesController::gateHook() {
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
