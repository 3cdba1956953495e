#pragma once

// The one HTTPS JSON client of the Quorvel service.
//
// Every request goes to a path relative to the API base address, with the
// default headers "Accept: application/json" and, when signed in,
// "Authorization: Bearer <token>". Before a request leaves, the `gate` hook may
// refuse it; a response to a request sent with a token that is no longer the
// current one is dropped ("The account changed during this request."); every
// failure becomes a RequestFailure carrying an ApiException, and failed
// responses of the API's own origin are reported to `onGateRefused` and (for
// a 401 to the current token) `onKeyRejected`.
//
// Time-outs: 15 s to connect, 180 s to send and 180 s to receive by default,
// each timed on the Clock seam (see ApiExchange); receive bounds a whole answer too.
// A request without a receive limit of its own also gets 20 s for the answer to
// start once it is out: a service that takes the connection and never answers
// ends the wait with "Could not reach Quorvel" in seconds, not minutes. Requests
// known to be slow to start (imports, streams) set their own receive limit.
// Requests use HTTP/1.1; long-lived streams get connection pools of their own
// (a new one whenever the pools in use have no free connection), so a stream
// never holds up an ordinary request or waits for another stream to end. Redirects are followed for GET and
// HEAD only, never to a less safe scheme, and "Authorization" is never carried
// to another origin. Request bodies, tokens and secrets are never logged.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/api_exception.h"
#include "data/api_exchange.h"
#include "data/api_file.h"
#include "data/api_request.h"
#include "data/api_response.h"
#include "data/api_stream.h"
#include "data/clock.h"
#include "data/request_failure.h"
#include "models/json.h"

class QNetworkAccessManager;

namespace quorvel {

class FolderNode;
class Paper;
class Project;
class SummaryData;

class ApiClient : public QObject {
  Q_OBJECT

 public:
  // Asked before every request leaves, event streams included, with the
  // method, the path as given and the JSON body (null for none or a form); an
  // exception refuses the request on the computer.
  using GateHook = std::function<std::optional<ApiException>(const QString& method, const QString& path,
                                                             const Json& body)>;
  using GateRefusedHook = std::function<void(const ApiException& error)>;
  using KeyRejectedHook = std::function<void()>;
  using NoAnswerHook = std::function<void()>;
  using AnsweredHook = std::function<void()>;

  struct Timeouts {
    Clock::Duration connect = std::chrono::seconds(15);
    Clock::Duration send = std::chrono::seconds(180);
    Clock::Duration receive = std::chrono::seconds(180);
    Clock::Duration firstByte = std::chrono::seconds(20);
  };

  explicit ApiClient(const QString& baseAddress, Clock& clock = Clock::system(), QObject* parent = nullptr);
  ~ApiClient() override;

  // The hooks the application core installs; each step is skipped while its
  // hook is empty.
  GateHook gate;
  // Told the ApiException of every failed response of the API's origin to a
  // request sent without a token or with the current one; not of other hosts',
  // failures without a response, gate refusals or answers the account check drops.
  GateRefusedHook onGateRefused;
  // Called when the API's origin answers 401 to the token the client currently
  // sends (the sign-in hand-off calls, and hosts a redirect led to, excepted).
  KeyRejectedHook onKeyRejected;
  // Called when a request to the API's origin got no answer at all: the
  // connection failed or was not made in time, or the answer did not start
  // within its limit. Cancellations and answers cut short do not count.
  NoAnswerHook onNoAnswer;
  // Called when the API's origin answered a request with an accepted status:
  // the service is there, whatever the platform's network monitor says.
  AnsweredHook onAnswered;

  [[nodiscard]] const QUrl& baseAddress() const { return _base; }
  [[nodiscard]] const Timeouts& timeouts() const { return _timeouts; }
  [[nodiscard]] Clock& clock() const { return _clock; }

  // Raised by 1 on every setToken, whatever the token; long operations read it
  // before and after a wait to notice that the signed-in token changed.
  [[nodiscard]] qint64 tokenGeneration() const { return _tokenGeneration; }
  // Requests and streams that have not ended yet (a held event stream counts).
  [[nodiscard]] qsizetype exchangesUnderWay() const { return _live.size(); }
  // Those of them the network layer took up, whose time-outs run from then:
  // the service may hold a request before the client hears it was taken up,
  // so a test that moves the clock past a time-out waits for this first.
  [[nodiscard]] qsizetype requestsTimed() const;
  // A non-empty token is sent as "Bearer <token>"; an absent or empty one
  // removes "Authorization". Requests under way keep the header they were built
  // with.
  void setToken(const std::optional<QString>& token);
  [[nodiscard]] bool hasToken() const { return _authorization.has_value(); }

  // Asks the gate as a POST without a body would; throws the gate's refusal
  // itself. For refusing early, before work starts on the computer.
  void ensureAllowed(const QString& path) const;

  // Whether the service answers GET "/health" at the root of the API host with
  // exactly 200 (no redirect followed), within 3 s to connect and 3 s to
  // receive, without a token or hooks. False for any failure of the request.
  QCoro::Task<bool> reachable();

  // The generic verbs. A `query` is a JSON object (null sends none).
  QCoro::Task<std::optional<Json>> send(QString method, QString path, std::optional<Json> body = std::nullopt,
                                        std::optional<QString> idempotencyKey = std::nullopt,
                                        Json query = nullptr);
  QCoro::Task<std::optional<Json>> getData(QString path, Json query = nullptr);
  // An absent body (none, or JSON null) gives an empty object; a body that is
  // not an object (an empty text included) throws JsonTypeError.
  QCoro::Task<Json> getJson(QString path, Json query = nullptr);
  // An absent body (none, or JSON null) gives an empty list; the body must be a
  // list of objects, else JsonTypeError.
  QCoro::Task<QList<Json>> getList(QString path, Json query = nullptr);
  // The answer when it is an object, else an empty object.
  QCoro::Task<Json> postJson(QString path, Json body = Json::object(),
                             std::optional<QString> key = std::nullopt);
  QCoro::Task<Json> putJson(QString path, Json body);
  QCoro::Task<Json> patchJson(QString path, Json body, std::optional<QString> key = std::nullopt);
  QCoro::Task<> deleteJson(QString path, Json query = nullptr);
  QCoro::Task<QByteArray> getBytes(QString path, std::optional<Json> body = std::nullopt,
                                   QString method = QStringLiteral("GET"), Json query = nullptr);
  // GET "/platform/status" without the token and with 15 s to receive.
  QCoro::Task<Json> publicJson();
  QCoro::Task<> revokeCurrentToken();
  QCoro::Task<Json> startHandoff(QString clientName, std::optional<QString> renewalTokenId,
                                 QStringList scopes);
  QCoro::Task<Json> exchangeHandoff(QString handoffId, QString secret);

  // The calls of the sync engine and the file paths.
  QCoro::Task<Json> listAnnotations(qint64 paperId, std::optional<QString> since = std::nullopt);
  // `operations` must not be empty; the idempotency key comes from the first
  // operation's "client_id".
  QCoro::Task<Json> syncAnnotations(qint64 paperId, QList<Json> operations);
  QCoro::Task<QList<Json>> resolveAnnotationConflict(QString annotationId, QString clientId, Json data,
                                                     QDateTime editedAt, QString strategy);
  // A file path is streamed from disk; a body (bytes, or a device read as it
  // is sent) goes as "paper.pdf" and wins over a path. `onSendProgress` is
  // told of the upload.
  QCoro::Task<Paper> importPaper(QString projectId, QString input, std::optional<qint64> folderId,
                                 std::optional<QString> filePath, std::optional<UploadBody> body,
                                 QString idempotencyKey,
                                 std::function<void(qint64 sent, qint64 total)> onSendProgress = {});
  // Absent when the service answers 304 to the ETag.
  QCoro::Task<std::optional<PaperFileDownload>> downloadPaperIfChanged(
      qint64 paperId, std::optional<QString> etag = std::nullopt);
  QCoro::Task<QByteArray> downloadPaperBytes(qint64 paperId);
  QCoro::Task<ApiFile> postForFile(QString path, Json body);
  QCoro::Task<Json> changes(qint64 cursor);
  QCoro::Task<QList<Paper>> listPapers(QString projectId);
  QCoro::Task<QList<FolderNode>> listFolders(QString projectId);
  // Every active project of the signed-in user, through the paged project list.
  QCoro::Task<QList<Project>> listProjects();
  // Absent when the paper has no summary (404).
  QCoro::Task<std::optional<SummaryData>> getSummary(qint64 paperId);
  QCoro::Task<> unregisterPushDevice(QString deviceId);

  // The request underneath every verb: gate, transport, account check and
  // error mapping. The body of the answer is read as `request.mode` says
  // (not ResponseMode::stream; use openStream).
  QCoro::Task<ApiResponse> execute(ApiRequest request);
  // The same up to the response headers; the body is then read from the
  // stream. A failed status is read whole and fails as execute() would.
  QCoro::Task<std::unique_ptr<ApiStream>> openStream(ApiRequest request);

 private:
  struct Prepared;
  struct Outcome;

  [[nodiscard]] Prepared prepare(ApiRequest request, const QUrl& base, bool withDefaults) const;
  [[nodiscard]] Prepared admit(ApiRequest request);
  [[nodiscard]] std::optional<RequestFailure> transportFailure(const Prepared& prepared,
                                                               const Outcome& outcome, bool hooks);
  [[nodiscard]] static bool accepts(const Prepared& prepared, int status);
  [[nodiscard]] static ResponseBody readBody(const Prepared& prepared, const QByteArray& bytes,
                                             const ResponseHeaders& headers);
  [[nodiscard]] static RequestFailure droppedFailure(const Prepared& prepared);
  [[nodiscard]] bool sentCurrentKey(const Prepared& prepared) const;
  QCoro::Task<Outcome> transmit(QPointer<QNetworkAccessManager> manager, Prepared prepared, bool untilHeaders,
                                bool hooks);
  [[nodiscard]] RequestFailure fail(const Prepared& prepared, FailureKind kind,
                                    std::optional<ApiResponse> response,
                                    std::shared_ptr<const ApiException> inner, bool hooks,
                                    std::optional<QString> message = std::nullopt);
  [[nodiscard]] ApiExchange::Limits limitsFor(const ApiRequest& request) const;
  // A manager with a free connection for one more long-lived stream, and the
  // lease that holds that connection while the stream lives.
  std::pair<QNetworkAccessManager*, std::shared_ptr<const void>> streamManager();

  QUrl _base;
  Clock& _clock;
  Timeouts _timeouts;
  qint64 _tokenGeneration = 0;
  std::optional<QByteArray> _authorization;
  QNetworkAccessManager* _manager;
  struct StreamPool {
    QNetworkAccessManager* manager;
    std::shared_ptr<const char> leases;  // one reference per stream using it, plus this one
  };
  QList<StreamPool> _streamPools;
  QSet<ApiExchange*> _live;
  bool _closing = false;
};

}  // namespace quorvel
