#pragma once

// What the reader tells about the sync of the paper's marks: in conflict,
// waiting on this computer while offline, being sent, or synced; and a
// sentence about what waits ("Two highlights and one edit are"). Pure.

#include <QList>
#include <QString>

#include "models/json.h"

namespace quorvel {

enum class ReaderSyncState { syncing, synced, queued, conflict };

struct ReaderSyncView {
  ReaderSyncState state = ReaderSyncState::synced;
  QString title;
  QString detail;
  // A device count, or what the user can do.
  QString action;
  friend bool operator==(const ReaderSyncView&, const ReaderSyncView&) = default;
};

// The counts of conflicts, devices (0 counts as this one) and queued writes.
ReaderSyncView readerSyncView(qsizetype conflicts, qsizetype devices, bool online, qsizetype queued,
                              bool syncing);

// The subject and verb of a sentence about waiting annotation writes, given
// their outbox payloads; the caller completes it.
QString describeQueue(const QList<Json>& payloads);

}  // namespace quorvel
