#pragma once

// The envelopes, limits and error classes of live co-editing of one file:
// what the session sends to the file's collaboration endpoint and how it
// reads the service's refusals. The shared content itself is the bundle's
// opaque base64 payloads.

#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <optional>

#include "models/json.h"

namespace quorvel {

namespace collab {

// Bytes of decoded payload.
inline constexpr qint64 kSeedLimit = 8388608;
inline constexpr qint64 kSnapshotLimit = 8388608;
inline constexpr qint64 kUpdateLimit = 6291456;
inline constexpr qint64 kAwarenessLimit = 2048;

// Other members' updates go to the bundle a slice to a call and a call to a
// turn of the event loop; a call should take about this share of the turn,
// leaving the rest of it to the editor taking the change and its frame.
inline constexpr std::chrono::milliseconds kRemoteTurnShare{6};
inline constexpr qsizetype kFirstRemoteSlice = 8;
inline constexpr qsizetype kLargestRemoteSlice = 512;

// The next slice after a call of `updates` updates that took `spent`, the
// slice having been `slice`: towards the slice that takes the share, halved
// or doubled at most (one call slowed by a busy machine moves it only so
// far). An update costs the engine ten times more in some documents than in
// others, so the slice follows what the calls took. A short call (the last
// updates of a read) keeps the slice unless it took longer than the share.
qsizetype nextRemoteSlice(qsizetype slice, qsizetype updates, std::chrono::nanoseconds spent);

// The size a base64 payload decodes to, estimated from its length without
// decoding it (large payloads are compared often).
qint64 estimatedBytes(const QString& payload);
// Whether the decoded awareness payload is small enough to send as it is.
bool awarenessFits(const QString& payload);
// The clients whose states a base64 awareness update carries, in its order;
// what the payload holds after a malformed entry is not read (an empty list
// for a payload that is not an awareness update at all).
QList<qint64> awarenessClients(const QString& payload);

// POST bodies, keys in the order the service documents.
Json seedBody(qint64 baseVersion, const QString& payload);
Json updateBody(const QString& epoch, const QString& payload);
Json snapshotBody(const QString& epoch, qint64 headSeq, const QString& payload, const QString& content);
Json awarenessBody(const QString& payload);

enum class FailureKind {
  infected,  // the file's inspection found it infected: blocked here
  conflict,  // the shared state changed under us (409 "conflict" or another epoch)
  lost,      // 403 or 404: retrying cannot help; the file is gone or no longer ours
  offline,   // anything else: retried later
};

struct Failure {
  FailureKind kind = FailureKind::offline;
  // The file's inspection state ("scan_state"), when the answer gave one.
  std::optional<QString> inspectionState;
  QString message;
};

// Classifies any failure of a collaboration call: an inspection state first
// ("infected" blocks; any other one is never a conflict), then a 409 with the
// code "conflict", then 403 and 404, then offline.
Failure classify(const std::exception_ptr& error);

// The conflict a read makes when the service's state has another epoch or is
// no longer initialised: the same as the service's own 409.
std::exception_ptr epochConflict();

QString accessLostMessage();
QString fileGoneMessage();

}  // namespace collab

}  // namespace quorvel
