#pragma once

// What the service client reads into memory and what it streams to disk.
//
// An ordinary request buffers its whole body, so its body is capped: a JSON
// answer at maxJsonBodyBytes, a raw body (getBytes, a paper's PDF, a file of a
// POST) at maxBufferedBodyBytes. An answer that announces or brings more is
// stopped while it arrives and fails with a message that says so. A file of
// any size goes through downloadToFile instead, which writes the body to disk
// chunk by chunk and holds at most one chunk in memory.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/api_request.h"
#include "data/api_response.h"

namespace quorvel {

class ApiClient;

// The largest JSON answer read into memory: lists and records are far below
// it, and parsing it costs several times its size.
inline constexpr qint64 maxJsonBodyBytes = qint64(64) * 1024 * 1024;
// The largest raw body read into memory (a paper's PDF, an export).
inline constexpr qint64 maxBufferedBodyBytes = qint64(256) * 1024 * 1024;

// How many of a download's first bytes its check is shown.
inline constexpr qsizetype verifiedHeadBytes = 1024;

// Told the first bytes (at most verifiedHeadBytes), the last bytes (at most
// verifiedTailBytes), the size of a body and whether the answer announced that
// size, before the body takes the file's place; throws to refuse it.
using DownloadCheck =
    std::function<void(const QByteArray& head, const QByteArray& tail, qint64 size, bool lengthAnnounced)>;

// A paper's file must be a PDF: more than four bytes, starting "%PDF-". Throws
// the ApiException "The downloaded file is not a PDF" otherwise.
void requirePaperPdf(const QByteArray& head, qint64 size);

// How many of a download's last bytes the end check of a PDF reads.
inline constexpr qsizetype verifiedTailBytes = 1024;

// Whether a PDF's last bytes (at most verifiedTailBytes) hold its end marker
// "%%EOF". Qt 6.4 reports a body that came without "Content-Length" (chunked,
// or ended by closing the connection) as whole when the connection drops
// before its last chunk in one timing: a queued read of the channel finds the
// socket closed and empty and takes that for the end of a body of unknown
// length, and the connection's error that follows finds no reply left to
// fail. Such a paper's file is therefore only known whole by its end; one
// without the marker is handled as cut short, a connection failure.
bool pdfEndsWhole(const QByteArray& tail);
// Whether the answer announced the length of its body.
bool lengthAnnounced(const ResponseHeaders& headers);
// Whether a body of `size` bytes is shorter than the length its answer
// announced: cut short, whatever the transport reported.
bool shorterThanAnnounced(const ResponseHeaders& headers, qint64 size);

// The request (its answer read as a stream) with the body written into the
// file at `filePath` as it arrives. The file is replaced only when the whole
// body arrived and `check` did not throw; any failure leaves the file as it
// was and no partial file beside it. An accepted status outside 200 to 299 (a
// 304) writes nothing. Gives the status and headers, the body absent. Fails as
// ApiClient::openStream does, a body cut short as a connection failure, and
// with an ApiException when the file cannot be written. Each pause in the body
// is bounded by the receive time-out; the whole download, which may be large,
// is not.
QCoro::Task<ApiResponse> downloadToFile(ApiClient& client, ApiRequest request, QString filePath,
                                        DownloadCheck check = {});

// A body saved to disk.
struct SavedDownload {
  qint64 size = 0;
  std::optional<QString> etag;  // the answer's "etag" header
};

// ApiClient::downloadPaperIfChanged into a file instead of memory: absent when
// the service answers 304 to the ETag (the file is left as it is); otherwise the
// size and new ETag once the whole PDF is in place.
QCoro::Task<std::optional<SavedDownload>> downloadPaperToFileIfChanged(ApiClient& client, qint64 paperId,
                                                                       std::optional<QString> etag,
                                                                       QString filePath);

}  // namespace quorvel
