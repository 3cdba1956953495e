#pragma once

// One request of the service client, as the verbs and the endpoint classes
// describe it: method, path relative to the API base, query, body, per-request
// headers and time-outs, how the answer is read, and an optional cancellation.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "data/clock.h"
#include "models/json.h"

class QIODevice;

namespace quorvel {

// A multipart form body. Files are opened and streamed from disk only when the
// request is sent; nothing of them is read into memory beforehand.
class MultipartForm {
 public:
  // Opens a fresh device over a file part's body, from its start, each time
  // the request is sent (a resent request sends it all again); none when it
  // cannot be opened.
  using OpenDevice = std::function<std::unique_ptr<QIODevice>()>;
  struct Part {
    enum class Kind { field, file, bytes, device };
    Kind kind = Kind::field;
    QString name;
    QString value;          // a field's text
    QString filePath;       // a file part read from disk
    QByteArray bytes;       // a file part given in memory
    OpenDevice openDevice;  // a file part read from a device as it is sent
    QString fileName;       // the file name sent for a file part
    QString contentType;    // a file part's content type
  };

  void addField(QString name, QString value);
  // A file from disk; the name sent is the path's last segment unless given.
  void addFile(QString name, QString filePath, QString fileName = {},
               QString contentType = QStringLiteral("application/octet-stream"));
  void addBytes(QString name, QByteArray bytes, QString fileName,
                QString contentType = QStringLiteral("application/octet-stream"));
  // A file part read from the devices `open` gives, `size` bytes long.
  void addDevice(QString name, OpenDevice open, QString fileName,
                 QString contentType = QStringLiteral("application/octet-stream"));

  [[nodiscard]] const QList<Part>& parts() const { return _parts; }

 private:
  QList<Part> _parts;
};

// A file's body handed to an upload in place of a path: bytes in memory, or a
// device opened afresh for each sending (a protected copy decrypted as it is
// sent).
struct UploadBody {
  UploadBody(QByteArray bytes) : bytes(std::move(bytes)) {}  // NOLINT(google-explicit-constructor)
  UploadBody(MultipartForm::OpenDevice open)
      : open(std::move(open)) {}  // NOLINT(google-explicit-constructor)
  QByteArray bytes;
  MultipartForm::OpenDevice open;
};

// Cancels the requests it is given to: each fails with the kind cancel. A
// request started with an already cancelled handle fails before it is sent.
// Copies share one state.
class CancelHandle {
 public:
  CancelHandle();

  void cancel();
  [[nodiscard]] bool isCancelled() const;

  // Runs `listener` (on the event loop's next turn) when the handle is
  // cancelled; the subscription ends with the returned object.
  class Subscription;
  [[nodiscard]] std::unique_ptr<Subscription> onCancel(std::function<void()> listener) const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

class CancelHandle::Subscription {
 public:
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  friend class CancelHandle;
  Subscription(std::weak_ptr<State> state, int id) : _state(std::move(state)), _id(id) {}
  std::weak_ptr<State> _state;
  int _id;
};

// How the response body is read.
enum class ResponseMode {
  decoded,  // JSON by content type (an empty JSON body is absent), any other body as text
  bytes,    // the raw bytes
  stream,   // chunks as they arrive (see ApiStream)
};

struct ApiRequest {
  QString method = QStringLiteral("GET");
  // Relative to the API base address; an absolute address is refused so the
  // token cannot be sent to another host.
  QString path;
  // A JSON object; entries whose value is null are not sent, a list is sent as
  // the key repeated once per element. Null sends no query.
  Json query;
  // A JSON body, or a form; at most one of them.
  std::optional<Json> json;
  std::optional<MultipartForm> form;
  // Per-request headers: a value replaces a default header of the same name,
  // no value removes it (for example "Authorization" on a public request).
  QList<std::pair<QByteArray, std::optional<QByteArray>>> headers;
  ResponseMode mode = ResponseMode::decoded;
  // Statuses outside 200 to 299 that count as answers (304 for a conditional GET).
  QList<int> acceptedStatuses;
  // Time-outs in place of the client's defaults; zero means none.
  std::optional<Clock::Duration> connectTimeout;
  std::optional<Clock::Duration> sendTimeout;
  std::optional<Clock::Duration> receiveTimeout;
  // Told of every step of the upload (bytes sent, bytes in all).
  std::function<void(qint64 sent, qint64 total)> onSendProgress;
  std::optional<CancelHandle> cancel;

  void setHeader(QByteArray name, QByteArray value) { headers.append({std::move(name), std::move(value)}); }
  void removeHeader(QByteArray name) { headers.append({std::move(name), std::nullopt}); }
};

}  // namespace quorvel
