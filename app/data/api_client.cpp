#include "data/api_client.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

#include "data/api_client_download.h"
#include "data/api_error_mapping.h"
#include "data/api_paths.h"
#include "data/store/background_task.h"
#include "data/windows_trust.h"
#include "models/json_helpers.h"

namespace quorvel {

struct ApiClient::Prepared {
  ApiRequest request;
  QUrl url;
  QList<std::pair<QByteArray, QByteArray>> headers;
  std::optional<QByteArray> sentAuthorization;
  // What the hop that answered carried: none after a redirect through another
  // origin, even when a later hop came back to the API.
  std::optional<QByteArray> answeringAuthorization;
  bool followRedirects = true;

  [[nodiscard]] RequestInfo info() const { return {request.method, request.path, url}; }
};

struct ApiClient::Outcome {
  ExchangePtr exchange;
  std::optional<int> status;
  ResponseHeaders headers;
  QUrl url;                                 // where the answer came from, after any redirects
  std::optional<QByteArray> authorization;  // what the request to that address carried
  bool answerTooLate = false;               // stopped by the deadline of the whole answer
  bool answerTooLarge = false;              // stopped for a body past its cap
};

namespace {

constexpr int maxRedirects = 5;

// Answers of at least this many bytes are parsed on a worker thread: a
// quarter of a megabyte takes a frame or more to build into a tree, while the
// trip to the worker and back costs tens of microseconds.
constexpr qsizetype decodeAwayFromLoopBytes = 256 * 1024;

// decodeBody, on a worker for a large answer; it throws what decodeBody throws.
QCoro::Task<ResponseBody> decodeAnswerBody(QByteArray bytes, std::optional<QString> contentType) {
  if (bytes.size() < decodeAwayFromLoopBytes) co_return decodeBody(bytes, contentType);
  // The worker gets its own copies; the bytes are shared, never written.
  auto decode = [bytes = std::move(bytes), contentType = std::move(contentType)] {
    return decodeBody(bytes, contentType);
  };
  co_return co_await runInBackground(std::move(decode));
}

bool isAbsoluteAddress(const QString& path) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  return path.startsWith(QStringLiteral("//")) || path.startsWith(QLatin1Char('\\')) ||
         scheme.match(path).hasMatch();
}

// A query value in its text form: texts as they are, true and false, integers
// in decimal, other numbers as the JSON helpers write them, anything else as
// compact JSON.
QString queryValue(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (value.is_number()) return jsonString(value).value_or(QString());
  return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString queryText(const Json& query) {
  if (!query.is_object()) return {};
  QStringList parts;
  const auto add = [&](const std::string& key, const Json& value) {
    parts.append(QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(key))) +
                 QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(queryValue(value))));
  };
  for (auto it = query.begin(); it != query.end(); ++it) {
    if (it.value().is_null()) continue;
    if (it.value().is_array()) {
      for (const auto& element : it.value()) {
        if (!element.is_null()) add(it.key(), element);
      }
    } else {
      add(it.key(), it.value());
    }
  }
  return parts.join(QLatin1Char('&'));
}

void setHeader(QList<std::pair<QByteArray, QByteArray>>& headers, const QByteArray& name,
               const std::optional<QByteArray>& value) {
  headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
  if (value) headers.append({name, *value});
}

std::optional<QByteArray> headerValue(const QList<std::pair<QByteArray, QByteArray>>& headers,
                                      const QByteArray& name) {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return std::nullopt;
}

// A header value holding a line break (or a NUL) would end its header line and
// let the rest be read as headers of its own.
bool safeHeaderValue(const QByteArray& value) {
  return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == QStringLiteral("https") ? 443 : 80) ==
             b.port(b.scheme() == QStringLiteral("https") ? 443 : 80);
}

// Multipart header parameters quoted the way browsers do it, so a name can
// never end the parameter or the header line.
QByteArray quotedParameter(const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.replace('"', "%22");
  bytes.replace('\r', "%0D");
  bytes.replace('\n', "%0A");
  return bytes;
}

QHttpMultiPart* buildForm(const MultipartForm& form) {
  auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  for (const auto& part : form.parts()) {
    QHttpPart http;
    QByteArray disposition = "form-data; name=\"" + quotedParameter(part.name) + '"';
    if (part.kind == MultipartForm::Part::Kind::field) {
      http.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
      http.setBody(part.value.toUtf8());
    } else {
      disposition += "; filename=\"" + quotedParameter(part.fileName) + '"';
      http.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
      http.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType.toUtf8());
      if (part.kind == MultipartForm::Part::Kind::bytes) {
        http.setBody(part.bytes);
      } else if (part.kind == MultipartForm::Part::Kind::device) {
        std::unique_ptr<QIODevice> device = part.openDevice ? part.openDevice() : nullptr;
        if (!device) {
          throw ApiException(QStringLiteral("Quorvel could not read the file “%1”.").arg(part.fileName));
        }
        device->setParent(multipart.get());
        http.setBodyDevice(device.release());
      } else {
        auto* file = new QFile(part.filePath, multipart.get());
        if (!file->open(QIODevice::ReadOnly)) {
          throw ApiException(QStringLiteral("Quorvel could not read the file “%1”.")
                                 .arg(QFileInfo(part.filePath).fileName()));
        }
        http.setBodyDevice(file);
      }
    }
    multipart->append(http);
  }
  return multipart.release();
}

QNetworkReply* startReply(QNetworkAccessManager& manager, QNetworkRequest& request, const ApiRequest& api) {
  const QByteArray verb = api.method.toUpper().toLatin1();
  if (api.form) {
    QHttpMultiPart* multipart = buildForm(*api.form);
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, multipart);
    multipart->setParent(reply);
    return reply;
  }
  if (api.json) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return manager.sendCustomRequest(
        request, verb,
        QByteArray::fromStdString(api.json->dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  if (verb == "GET") return manager.get(request);
  if (verb == "HEAD") return manager.head(request);
  // An empty body still carries "Content-Length: 0", which some servers need.
  // It is sent as a header of a request without a body device: with an empty
  // device, Qt never says the request went out when it goes over a kept-alive
  // connection, so its time-outs would never start and a silent service would
  // hold it for ever.
  if (verb == "POST" || verb == "PUT" || verb == "PATCH")
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
  return manager.sendCustomRequest(request, verb);
}

// The most bytes of body an ordinary request buffers; a stream has no cap, its
// reader takes the chunks as they come.
qint64 bodyCap(ResponseMode mode) {
  switch (mode) {
    case ResponseMode::decoded:
      return maxJsonBodyBytes;
    case ResponseMode::bytes:
      return maxBufferedBodyBytes;
    case ResponseMode::stream:
      return 0;
  }
  return 0;
}

// Watches the answer of an ordinary request for the two limits that its pauses
// do not show: the deadline of the whole answer, which starts once the request
// has gone out and is never restarted (so a service that trickles a byte now
// and then cannot hold the request open), and the cap on its body (so an answer
// larger than the client reads at once is stopped before it is buffered whole).
class AnswerWatch : public QObject {
 public:
  AnswerWatch(ApiExchange& exchange, Clock& clock, Clock::Duration deadline, qint64 cap, bool uploads)
      : _exchange(&exchange), _clock(clock), _deadline(deadline), _cap(cap) {
    QNetworkReply* reply = exchange.reply();
    // An upload's answer starts once its last byte is sent, not when its
    // headers went out.
    if (!uploads) connect(reply, &QNetworkReply::requestSent, this, &AnswerWatch::start);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      if (total > 0 && sent >= total) start();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      start();
      checkSize();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
      start();
      checkSize();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] { checkSize(); });
  }

  [[nodiscard]] bool tooLate() const { return _tooLate; }
  [[nodiscard]] bool tooLarge() const { return _tooLarge; }

 private:
  void start() {
    // A reply's queued signals can still arrive after the client let go of
    // the exchange; by then the clock may be gone with the client's owner.
    if (_timer || _deadline.count() <= 0 || !_exchange || _exchange->isFinished()) return;
    _timer = _clock.singleShot(_deadline, [this] {
      // Queued behind any stop that the exchange's own timers asked for at the
      // same moment, so a pause that ran out first is reported as the pause.
      QMetaObject::invokeMethod(
          this, [this] { stop(FailureKind::receiveTimeout, _tooLate); }, Qt::QueuedConnection);
    });
  }

  void checkSize() {
    if (_cap <= 0 || !_exchange || _exchange->reply() == nullptr) return;
    const QNetworkReply& reply = *_exchange->reply();
    bool announced = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
    if ((announced && length > _cap) || reply.bytesAvailable() > _cap) stop(FailureKind::unknown, _tooLarge);
  }

  void stop(FailureKind kind, bool& reason) {
    if (_stopping || !_exchange || _exchange->isFinished() || _exchange->stoppedAs()) return;
    _stopping = true;
    reason = true;
    _exchange->stopLater(kind);
  }

  QPointer<ApiExchange> _exchange;
  Clock& _clock;
  Clock::Duration _deadline;
  qint64 _cap;
  std::unique_ptr<TimerHandle> _timer;
  bool _stopping = false;
  bool _tooLate = false;
  bool _tooLarge = false;
};

RequestFailure closedFailure(const RequestInfo& info) {
  return RequestFailure(FailureKind::cancel, info, std::nullopt, QStringLiteral("The request was cancelled."),
                        std::make_shared<const ApiException>(QStringLiteral("The request was cancelled.")));
}

}  // namespace

ApiClient::ApiClient(const QString& baseAddress, Clock& clock, QObject* parent)
    : QObject(parent), _base(QUrl(baseAddress)), _clock(clock), _manager(new QNetworkAccessManager(this)) {
  _manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() {
  _closing = true;
  // Every request and stream under way ends as cancelled. Their replies go
  // with the network managers, so each exchange lets go of its reply now and
  // wakes its waiter on the next turn of the event loop, when the waiter finds
  // this client gone and fails without touching it.
  const auto live = _live;
  for (ApiExchange* exchange : live) exchange->abandon();
}

qsizetype ApiClient::requestsTimed() const {
  return std::count_if(_live.cbegin(), _live.cend(), [](const ApiExchange* e) { return e->timed(); });
}

void ApiClient::setToken(const std::optional<QString>& token) {
  ++_tokenGeneration;
  if (token && !token->isEmpty()) {
    _authorization = QByteArrayLiteral("Bearer ") + token->toUtf8();
  } else {
    _authorization.reset();
  }
}

void ApiClient::ensureAllowed(const QString& path) const {
  if (!gate) return;
  if (auto refusal = gate(QStringLiteral("POST"), path, Json())) throw *refusal;
}

ApiExchange::Limits ApiClient::limitsFor(const ApiRequest& request) const {
  // A request with a receive limit of its own waits that long for its start too.
  const Clock::Duration firstByte = request.receiveTimeout ? Clock::Duration(0) : _timeouts.firstByte;
  return {request.connectTimeout.value_or(_timeouts.connect), request.sendTimeout.value_or(_timeouts.send),
          request.receiveTimeout.value_or(_timeouts.receive), firstByte};
}

ApiClient::Prepared ApiClient::prepare(ApiRequest request, const QUrl& base, bool withDefaults) const {
  if (isAbsoluteAddress(request.path)) {
    throw std::invalid_argument("A service path must be relative to the API base address.");
  }
  Prepared prepared;
  QString path = request.path;
  QString embeddedQuery;
  if (const auto mark = path.indexOf(QLatin1Char('?')); mark >= 0) {
    embeddedQuery = path.mid(mark + 1);
    path.truncate(mark);
  }
  if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
  QString basePath = base.path(QUrl::FullyEncoded);
  while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);

  QUrl url = base;
  url.setPath(basePath + path, QUrl::TolerantMode);
  QString query = queryText(request.query);
  if (!embeddedQuery.isEmpty())
    query = query.isEmpty() ? embeddedQuery : embeddedQuery + QLatin1Char('&') + query;
  url.setQuery(query, QUrl::TolerantMode);
  prepared.url = url;

  if (withDefaults) {
    prepared.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    if (_authorization) prepared.headers.append({QByteArrayLiteral("Authorization"), *_authorization});
  }
  for (const auto& [name, value] : request.headers) setHeader(prepared.headers, name, value);
  for (const auto& [name, value] : prepared.headers) {
    if (safeHeaderValue(value)) continue;
    // The value may be a secret (the token): only the header's name is told.
    const QString message = QStringLiteral("The request was not sent: its “%1” header holds a line break.")
                                .arg(QString::fromLatin1(name));
    throw RequestFailure(FailureKind::unknown, {request.method, request.path, url}, std::nullopt, message,
                         std::make_shared<const ApiException>(message));
  }
  prepared.sentAuthorization = headerValue(prepared.headers, QByteArrayLiteral("Authorization"));
  prepared.answeringAuthorization = prepared.sentAuthorization;
  prepared.request = std::move(request);
  return prepared;
}

bool ApiClient::sentCurrentKey(const Prepared& prepared) const {
  return _authorization && prepared.sentAuthorization && *_authorization == *prepared.sentAuthorization;
}

std::pair<QNetworkAccessManager*, std::shared_ptr<const void>> ApiClient::streamManager() {
  // Qt opens at most this many HTTP/1.1 connections to one host per manager.
  constexpr long connectionsPerHost = 6;
  for (const auto& pool : _streamPools) {
    if (pool.leases.use_count() - 1 < connectionsPerHost) return {pool.manager, pool.leases};
  }
  auto* manager = new QNetworkAccessManager(this);
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  _streamPools.append({manager, std::make_shared<const char>('\0')});
  return {manager, _streamPools.last().leases};
}

RequestFailure ApiClient::fail(const Prepared& prepared, FailureKind kind,
                               std::optional<ApiResponse> response, std::shared_ptr<const ApiException> inner,
                               bool hooks, std::optional<QString> message) {
  if (response) response->body = decodeErrorBody(std::move(response->body), response->headers);
  const QString own = message.value_or(transportMessage(kind, limitsFor(prepared.request)));
  // Both decided before any hook runs: a hook may change the token.
  const bool current = sentCurrentKey(prepared);
  const bool reportable = !prepared.sentAuthorization || current;
  // A 401 speaks for the token only when the hop it answered carried it.
  const bool answeredCurrent = current && prepared.answeringAuthorization == _authorization;

  if (hooks && response && response->statusCode == 401 && answeredCurrent &&
      !prepared.request.path.startsWith(QStringLiteral("/auth/token-handoffs")) && onKeyRejected) {
    onKeyRejected();
  }
  auto exception = inner ? std::move(inner) : apiExceptionFor(kind, response, own);
  if (hooks && response && reportable && onGateRefused) onGateRefused(*exception);
  return RequestFailure(kind, prepared.info(), std::move(response), own, std::move(exception));
}

QCoro::Task<ApiClient::Outcome> ApiClient::transmit(QPointer<QNetworkAccessManager> manager,
                                                    Prepared prepared, bool untilHeaders, bool hooks) {
  QPointer<ApiClient> self(this);
  const ApiExchange::Limits limits = limitsFor(prepared.request);
  const bool uploads = prepared.request.form.has_value() || prepared.request.json.has_value();
  for (int hop = 0;; ++hop) {
    // The shipped roots join the default trust, which each request copies
    // when it is made, before the first TLS connection (a redirect may be the
    // first).
    co_await trustedRootsReadyFor(prepared.url);
    if (!self) throw closedFailure(prepared.info());
    if (!manager) throw closedFailure(prepared.info());
    QNetworkRequest request(prepared.url);
    for (const auto& [name, value] : prepared.headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(0);

    ExchangePtr exchange(
        new ApiExchange(startReply(*manager, request, prepared.request), _clock, limits, uploads));
    exchange->onSendProgress = prepared.request.onSendProgress;
    // Tracked for as long as the exchange lives, also while a stream reads it.
    _live.insert(exchange.get());
    connect(exchange.get(), &QObject::destroyed, this, [this, gone = exchange.get()] { _live.remove(gone); });
    std::unique_ptr<CancelHandle::Subscription> cancellation;
    if (prepared.request.cancel) {
      cancellation = prepared.request.cancel->onCancel([target = QPointer<ApiExchange>(exchange.get())] {
        if (target) target->stopLater(FailureKind::cancel);
      });
    }

    QNetworkReply* reply = exchange->reply();
    std::unique_ptr<AnswerWatch> watch;
    if (!untilHeaders) {
      watch = std::make_unique<AnswerWatch>(*exchange, _clock, limits.receive, bodyCap(prepared.request.mode),
                                            uploads);
    }
    if (untilHeaders) {
      while (!exchange->isFinished() && !exchange->headersArrived()) {
        co_await exchange->changed();
        if (!self) throw closedFailure(prepared.info());
        if (_closing) break;
      }
    } else {
      while (!exchange->isFinished()) {
        co_await exchange->changed();
        if (!self) throw closedFailure(prepared.info());
      }
    }
    if (_closing) throw closedFailure(prepared.info());

    Outcome outcome;
    outcome.url = prepared.url;
    outcome.authorization = headerValue(prepared.headers, QByteArrayLiteral("Authorization"));
    if (watch) {
      outcome.answerTooLate = watch->tooLate();
      outcome.answerTooLarge = watch->tooLarge();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !exchange->stoppedAs()) {
      outcome.status = status.toInt();
      outcome.headers = ResponseHeaders(reply->rawHeaderPairs());
    }

    // Redirects: GET and HEAD only, at most a few, never to a less safe scheme;
    // "Authorization" stays with the origin it was meant for.
    const QString method = prepared.request.method.toUpper();
    const bool redirect =
        outcome.status && (*outcome.status == 301 || *outcome.status == 302 || *outcome.status == 303 ||
                           *outcome.status == 307 || *outcome.status == 308);
    const auto location = outcome.headers.value("location");
    if (prepared.followRedirects && redirect && location &&
        (method == QStringLiteral("GET") || method == QStringLiteral("HEAD"))) {
      const QUrl target = prepared.url.resolved(QUrl(*location));
      const QString scheme = target.scheme().toLower();
      const bool downgrade =
          prepared.url.scheme().toLower() == QStringLiteral("https") && scheme != QStringLiteral("https");
      if (hop >= maxRedirects || !target.isValid() ||
          (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || downgrade) {
        throw fail(prepared, FailureKind::unknown, std::nullopt,
                   std::make_shared<const ApiException>(
                       QStringLiteral("Quorvel sent the request to an address the app does not follow.")),
                   hooks);
      }
      if (!sameOrigin(prepared.url, target))
        setHeader(prepared.headers, QByteArrayLiteral("Authorization"), std::nullopt);
      prepared.url = target;
      continue;
    }
    outcome.exchange = std::move(exchange);
    co_return outcome;
  }
}

// Everything a request goes through before it leaves: the path check, the
// gate and an early cancellation.
ApiClient::Prepared ApiClient::admit(ApiRequest request) {
  Prepared prepared = prepare(std::move(request), _base, true);
  if (gate) {
    static const Json none;
    const Json& body = prepared.request.json ? *prepared.request.json : none;
    if (auto refusal = gate(prepared.request.method.toUpper(), prepared.request.path, body)) {
      throw RequestFailure(FailureKind::unknown, prepared.info(), std::nullopt, QString(),
                           std::make_shared<const ApiException>(std::move(*refusal)));
    }
  }
  if (prepared.request.cancel && prepared.request.cancel->isCancelled()) {
    throw fail(prepared, FailureKind::cancel, std::nullopt, nullptr, true);
  }
  return prepared;
}

// The failure of an exchange that ended without an accepted status, if any.
std::optional<RequestFailure> ApiClient::transportFailure(const Prepared& prepared, const Outcome& outcome,
                                                          bool hooks) {
  const auto kind = outcome.exchange->stoppedAs();
  // Stops of the client's own, without a response: no hook has anything to hear.
  if (kind == FailureKind::unknown && outcome.answerTooLarge) {
    const QString message = bodyTooLargeMessage(bodyCap(prepared.request.mode));
    return RequestFailure(*kind, prepared.info(), std::nullopt, message,
                          std::make_shared<const ApiException>(message));
  }
  if (kind == FailureKind::receiveTimeout && outcome.answerTooLate) {
    const QString message = answerDeadlineMessage(limitsFor(prepared.request).receive);
    return RequestFailure(*kind, prepared.info(), std::nullopt, message,
                          apiExceptionFor(*kind, std::nullopt, message));
  }
  std::optional<FailureKind> failed = kind;
  if (!failed && !outcome.status) {
    QNetworkReply* reply = outcome.exchange->reply();
    const auto error = reply != nullptr ? reply->error() : QNetworkReply::OperationCanceledError;
    failed = error == QNetworkReply::NoError ? FailureKind::unknown : failureKindOf(error);
  }
  if (!failed) return std::nullopt;
  const ApiExchange::Limits limits = limitsFor(prepared.request);
  const bool neverStarted = !outcome.exchange->answerStarted();
  const bool silent = *failed == FailureKind::connectionError || *failed == FailureKind::connectTimeout ||
                      (*failed == FailureKind::receiveTimeout && neverStarted);
  std::optional<QString> message;
  if (*failed == FailureKind::receiveTimeout && neverStarted && limits.firstByte.count() > 0 &&
      limits.firstByte < limits.receive) {
    message = firstByteMessage(limits.firstByte);
  }
  // A write that went out whole and then heard nothing may still be carried
  // out: "could not reach" would tell the user it was not.
  std::shared_ptr<const ApiException> inner;
  if (*failed == FailureKind::receiveTimeout && isWriteMethod(prepared.request.method)) {
    inner = std::make_shared<const ApiException>(uncertainWriteMessage());
  }
  RequestFailure failure = fail(prepared, *failed, std::nullopt, std::move(inner), hooks, message);
  if (hooks && silent && sameOrigin(outcome.url, _base) && onNoAnswer) onNoAnswer();
  return failure;
}

bool ApiClient::accepts(const Prepared& prepared, int status) {
  return (status >= 200 && status <= 299) || prepared.request.acceptedStatuses.contains(status);
}

ResponseBody ApiClient::readBody(const Prepared& prepared, const QByteArray& bytes,
                                 const ResponseHeaders& headers) {
  if (prepared.request.mode != ResponseMode::decoded) return ResponseBody::fromBytes(bytes);
  try {
    return decodeBody(bytes, headers.value("content-type"));
  } catch (const Json::exception&) {
    return ResponseBody::fromBytes(bytes);
  }
}

RequestFailure ApiClient::droppedFailure(const Prepared& prepared) {
  return RequestFailure(FailureKind::cancel, prepared.info(), std::nullopt, QString(),
                        std::make_shared<const ApiException>(accountChangedMessage()));
}

QCoro::Task<ApiResponse> ApiClient::execute(ApiRequest request) {
  QPointer<ApiClient> self(this);
  if (request.mode == ResponseMode::stream) {
    throw std::invalid_argument("A streamed answer is opened with openStream.");
  }
  Prepared prepared = admit(std::move(request));
  Outcome outcome = co_await transmit(_manager, prepared, false, true);
  prepared.answeringAuthorization = outcome.authorization;
  if (!self || self->_closing) throw closedFailure(prepared.info());
  if (auto failure = transportFailure(prepared, outcome, true)) throw *failure;

  // Only the API's own answers speak for the token and the gates; a host that
  // a redirect led to (file storage, say) does not.
  const bool fromApi = sameOrigin(outcome.url, _base);
  ApiResponse response;
  response.statusCode = *outcome.status;
  response.headers = outcome.headers;
  QNetworkReply* reply = outcome.exchange->reply();
  const QByteArray bytes = reply->readAll();
  if (!accepts(prepared, response.statusCode)) {
    response.body = readBody(prepared, bytes, response.headers);
    throw fail(prepared, FailureKind::badResponse, std::move(response), nullptr, fromApi);
  }
  // A body that arrived faster than the watch could stop it is refused all the same.
  if (const qint64 cap = bodyCap(prepared.request.mode); cap > 0 && bytes.size() > cap) {
    const QString message = bodyTooLargeMessage(cap);
    throw RequestFailure(FailureKind::unknown, prepared.info(), std::nullopt, message,
                         std::make_shared<const ApiException>(message));
  }
  // Half a body is no answer: the connection broke, whatever status came first.
  if (bodyCutShort(*reply, prepared.request.method, response.statusCode, bytes.size())) {
    throw fail(prepared, FailureKind::connectionError, std::nullopt, nullptr, true);
  }
  // The account check: an answer to another authorisation is not this account's.
  if (prepared.sentAuthorization && !sentCurrentKey(prepared)) throw droppedFailure(prepared);
  if (fromApi && onAnswered) onAnswered();

  if (prepared.request.mode == ResponseMode::bytes) {
    response.body = ResponseBody::fromBytes(bytes);
  } else {
    std::optional<ResponseBody> decoded;
    try {
      // Named before it is awaited (see background_task.h).
      QCoro::Task<ResponseBody> decoding = decodeAnswerBody(bytes, response.headers.value("content-type"));
      decoded = co_await std::move(decoding);
    } catch (const Json::exception&) {
      decoded.reset();
    }
    // A large answer was decoded on a worker; the client may have gone meanwhile.
    if (!self || self->_closing) throw closedFailure(prepared.info());
    if (!decoded) {
      const int status = response.statusCode;
      response.body = ResponseBody::fromBytes(bytes);
      auto unreadable = std::make_shared<const ApiException>(
          QStringLiteral("Quorvel sent an answer the app could not read."), status);
      throw fail(prepared, FailureKind::unknown, std::move(response), std::move(unreadable), fromApi);
    }
    response.body = std::move(*decoded);
  }
  co_return response;
}

QCoro::Task<std::unique_ptr<ApiStream>> ApiClient::openStream(ApiRequest request) {
  QPointer<ApiClient> self(this);
  request.mode = ResponseMode::stream;
  Prepared prepared = admit(std::move(request));
  auto [manager, lease] = streamManager();
  Outcome outcome = co_await transmit(manager, prepared, true, true);
  prepared.answeringAuthorization = outcome.authorization;
  if (!self || self->_closing) throw closedFailure(prepared.info());
  if (auto failure = transportFailure(prepared, outcome, true)) throw *failure;

  const bool fromApi = sameOrigin(outcome.url, _base);
  ApiResponse response;
  response.statusCode = *outcome.status;
  response.headers = outcome.headers;
  if (!accepts(prepared, response.statusCode)) {
    // A refusal's body is short: read it whole for the error mapping.
    ApiExchange* exchange = outcome.exchange.get();
    while (!exchange->isFinished()) {
      co_await exchange->changed();
      if (!self || self->_closing) throw closedFailure(prepared.info());
    }
    if (auto kind = exchange->stoppedAs()) throw fail(prepared, *kind, std::nullopt, nullptr, true);
    response.body = ResponseBody::fromBytes(exchange->reply()->readAll());
    throw fail(prepared, FailureKind::badResponse, std::move(response), nullptr, fromApi);
  }
  if (prepared.sentAuthorization && !sentCurrentKey(prepared)) throw droppedFailure(prepared);
  if (fromApi && onAnswered) onAnswered();
  co_return std::make_unique<ApiStream>(std::move(outcome.exchange), std::move(response), prepared.info(),
                                        limitsFor(prepared.request), prepared.request.cancel,
                                        std::move(lease));
}

QCoro::Task<bool> ApiClient::reachable() {
  QPointer<ApiClient> self(this);
  // A client of its own: no token, no hooks, its own connections, closed at
  // the end whatever happened.
  auto probe = std::unique_ptr<QNetworkAccessManager, DeleteLater>(new QNetworkAccessManager());
  ApiRequest request;
  request.path = QStringLiteral("/health");
  request.connectTimeout = std::chrono::seconds(3);
  request.receiveTimeout = std::chrono::seconds(3);
  QUrl root = _base;
  root.setPath(QString());
  root.setQuery(QString());
  root.setFragment(QString());
  Prepared prepared = prepare(std::move(request), root, false);
  // A redirect is not the service answering: it is not followed.
  prepared.followRedirects = false;
  bool answered = false;
  try {
    Outcome outcome = co_await transmit(probe.get(), prepared, false, false);
    answered = !outcome.exchange->stoppedAs() && outcome.status == 200 &&
               !brokeTheConnection(outcome.exchange->reply()->error());
  } catch (const RequestFailure&) {
    answered = false;
  }
  // Closed with force, whatever happened: no connection of the probe is kept.
  probe->clearConnectionCache();
  if (!self) co_return false;
  co_return answered;
}

QCoro::Task<std::optional<Json>> ApiClient::send(QString method, QString path, std::optional<Json> body,
                                                 std::optional<QString> idempotencyKey, Json query) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.json = std::move(body);
  request.query = std::move(query);
  if (idempotencyKey) request.setHeader(QByteArrayLiteral("Idempotency-Key"), idempotencyKey->toUtf8());
  ApiResponse response = co_await execute(std::move(request));
  if (response.body.isAbsent()) co_return std::nullopt;
  co_return response.body.takeJson();
}

QCoro::Task<std::optional<Json>> ApiClient::getData(QString path, Json query) {
  return send(QStringLiteral("GET"), std::move(path), std::nullopt, std::nullopt, std::move(query));
}

QCoro::Task<Json> ApiClient::getJson(QString path, Json query) {
  std::optional<Json> body = co_await getData(std::move(path), std::move(query));
  if (!body) co_return Json::object();
  if (!body->is_object()) (void)jsonMap(*body);  // not a task: throws the type error
  co_return std::move(*body);
}

QCoro::Task<QList<Json>> ApiClient::getList(QString path, Json query) {
  std::optional<Json> body = co_await getData(std::move(path), std::move(query));
  QList<Json> out;
  if (!body) co_return out;
  if (!body->is_array()) throw JsonTypeError("Expected a JSON list from the service.");
  out.reserve(static_cast<qsizetype>(body->size()));
  for (auto& element : *body) {
    if (!element.is_object()) (void)jsonMap(element);  // not a task: throws the type error
    out.append(std::move(element));
  }
  co_return out;
}

namespace {

Json asMap(std::optional<Json> body) {
  if (body && body->is_object()) return std::move(*body);
  return Json::object();
}

}  // namespace

QCoro::Task<Json> ApiClient::postJson(QString path, Json body, std::optional<QString> key) {
  co_return asMap(co_await send(QStringLiteral("POST"), std::move(path), std::move(body), std::move(key)));
}

QCoro::Task<Json> ApiClient::putJson(QString path, Json body) {
  co_return asMap(co_await send(QStringLiteral("PUT"), std::move(path), std::move(body)));
}

QCoro::Task<Json> ApiClient::patchJson(QString path, Json body, std::optional<QString> key) {
  co_return asMap(co_await send(QStringLiteral("PATCH"), std::move(path), std::move(body), std::move(key)));
}

QCoro::Task<> ApiClient::deleteJson(QString path, Json query) {
  co_await send(QStringLiteral("DELETE"), std::move(path), std::nullopt, std::nullopt, std::move(query));
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString path, std::optional<Json> body, QString method,
                                            Json query) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.json = std::move(body);
  request.query = std::move(query);
  request.mode = ResponseMode::bytes;
  ApiResponse response = co_await execute(std::move(request));
  co_return response.body.bytes();
}

QCoro::Task<Json> ApiClient::publicJson() {
  ApiRequest request;
  request.path = QStringLiteral("/platform/status");
  request.removeHeader(QByteArrayLiteral("Authorization"));
  request.receiveTimeout = std::chrono::seconds(15);
  ApiResponse response = co_await execute(std::move(request));
  co_return jsonMap(response.body.json());
}

QCoro::Task<> ApiClient::revokeCurrentToken() {
  co_await send(QStringLiteral("DELETE"), QStringLiteral("/me/tokens/current"));
}

QCoro::Task<Json> ApiClient::startHandoff(QString clientName, std::optional<QString> renewalTokenId,
                                          QStringList scopes) {
  Json body = Json::object();
  body["client_name"] = clientName.toStdString();
  Json list = Json::array();
  for (const auto& scope : scopes) list.push_back(scope.toStdString());
  body["scopes"] = std::move(list);
  if (renewalTokenId) body["renewal_token_id"] = renewalTokenId->toStdString();
  std::optional<Json> answer =
      co_await send(QStringLiteral("POST"), QStringLiteral("/auth/token-handoffs"), std::move(body));
  co_return jsonMap(answer.value_or(Json()));
}

QCoro::Task<Json> ApiClient::exchangeHandoff(QString handoffId, QString secret) {
  Json body = Json::object();
  body["secret"] = secret.toStdString();
  std::optional<Json> answer = co_await send(
      QStringLiteral("POST"),
      QStringLiteral("/auth/token-handoffs/") + pathSegment(handoffId) + QStringLiteral("/exchange"),
      std::move(body));
  co_return jsonMap(answer.value_or(Json()));
}

}  // namespace quorvel

#include "moc_api_client.cpp"
