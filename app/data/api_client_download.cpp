/*
 * Streams a response body into a file, then decides whether that file may replace the target. The
 * paper download builds a conditional request and hands the general download a check, which runs
 * after the last chunk but before the commit. Bytes therefore reach the target path only when the
 * stream, the length comparison and the check have all passed. The head and tail gathered on the
 * way let the check judge a body that is never held whole.
 */
#include "data/api_client_download.h"

#include <QFileInfo>
#include <QSaveFile>

#include "data/api_client.h"
#include "data/api_error_mapping.h"
#include "data/api_paths.h"
#include "data/async/owner_guard.h"

namespace quorvel {

namespace {

RequestFailure cancelled() {
  return RequestFailure(FailureKind::cancel, {}, std::nullopt, QString(),
                        std::make_shared<const ApiException>(QStringLiteral("The request was cancelled.")));
}

}  // namespace

void requirePaperPdf(const QByteArray& head, qint64 size) {
  if (size <= 4 || !head.startsWith("%PDF-")) {
    throw ApiException(QStringLiteral("The downloaded file is not a PDF"));
  }
}

bool pdfEndsWhole(const QByteArray& tail) { return tail.right(verifiedTailBytes).contains("%%EOF"); }

bool lengthAnnounced(const ResponseHeaders& headers) { return headers.value("content-length").has_value(); }

bool shorterThanAnnounced(const ResponseHeaders& headers, qint64 size) {
  const auto length = headers.value("content-length");
  if (!length) return false;
  bool read = false;
  // Only a shortfall counts: with 5000 announced, 4999 bytes give true, while 5000 or more give
  // false.
  const qint64 announced = length->trimmed().toLongLong(&read);
  // A length that cannot be read promises nothing either way.
  return read && size < announced;
}

QCoro::Task<ApiResponse> downloadToFile(ApiClient& client, ApiRequest request, QString filePath,
                                        DownloadCheck check) {
  // The client can go away while this coroutine is suspended, so the guard is tested after each
  // wait that returns normally, before work continues.
  const OwnerGuard guard(&client);
  // Copied before the request is moved into openStream, because a cut-short failure still needs
  // the method and path later.
  const RequestInfo info{request.method, request.path, {}};
  std::unique_ptr<ApiStream> stream = co_await client.openStream(std::move(request));
  if (!guard) throw cancelled();
  ApiResponse response = stream->response();
  if (response.statusCode < 200 || response.statusCode > 299) co_return response;

  // Written beside the target and put in its place only once whole, so a
  // failed download never leaves half a file under the target's name.
  const QString name = QFileInfo(filePath).fileName();
  const auto unwritable = [&name] {
    return ApiException(QStringLiteral("Quorvel could not save the file “%1”.").arg(name));
  };
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) throw unwritable();
  QByteArray head;
  QByteArray tail;
  qint64 size = 0;
  while (true) {
    std::optional<QByteArray> chunk;
    try {
      chunk = co_await stream->next();
    } catch (...) {
      file.cancelWriting();
      throw;
    }
    if (!guard) {
      file.cancelWriting();
      throw cancelled();
    }
    if (!chunk) break;
    // Chunks can be any size, so the head fills across several: after 1000 bytes, a 500-byte chunk
    // adds only 24.
    if (head.size() < verifiedHeadBytes) head.append(chunk->left(verifiedHeadBytes - head.size()));
    // Joining before trimming keeps an end marker that is split between two chunks.
    tail = (tail + chunk->right(verifiedTailBytes)).right(verifiedTailBytes);
    size += chunk->size();
    if (file.write(*chunk) != chunk->size()) {
      file.cancelWriting();
      throw unwritable();
    }
  }
  // The transport does not always tell a connection closed early from the
  // end of the body; the announced length does.
  if (shorterThanAnnounced(response.headers, size)) {
    file.cancelWriting();
    throw cutShortFailure(info);
  }
  // Runs after the length test, so a truncated body is reported as cut short and not as a wrong
  // file type.
  if (check) {
    try {
      check(head, tail, size, lengthAnnounced(response.headers));
    } catch (...) {
      file.cancelWriting();
      throw;
    }
  }
  if (!file.commit()) throw unwritable();
  co_return response;
}

QCoro::Task<std::optional<SavedDownload>> downloadPaperToFileIfChanged(ApiClient& client, qint64 paperId,
                                                                       std::optional<QString> etag,
                                                                       QString filePath) {
  ApiRequest request;
  request.path = QStringLiteral("/papers/") + pathSegment(paperId) + QStringLiteral("/file");
  // Accepting 304 makes an unchanged paper come back as a response instead of a failure.
  request.acceptedStatuses = {304};
  if (etag) request.setHeader(QByteArrayLiteral("If-None-Match"), etag->toUtf8());
  qint64 size = 0;
  const RequestInfo info{request.method, request.path, {}};
  // Capturing by reference holds because both locals live in this coroutine's frame, which
  // outlasts the awaited download.
  const auto check = [&size, &info](const QByteArray& head, const QByteArray& tail, qint64 total,
                                    bool announced) {
    // The end marker is demanded only when no length was announced.
    if (!announced && !pdfEndsWhole(tail)) throw cutShortFailure(info);
    requirePaperPdf(head, total);
    size = total;
  };
  ApiResponse response = co_await downloadToFile(client, std::move(request), std::move(filePath), check);
  if (response.statusCode == 304) co_return std::nullopt;
  co_return SavedDownload{size, response.headers.value("etag")};
}

}  // namespace quorvel
