#pragma once

// How many mark writes of each paper this run has queued, counted on the
// event loop as the sync service queues them. A refresh of a paper's stored
// marks compares the count before and after its listing: when it moved, the
// listing is older than the store and must not be written in, or it would
// bring back a mark that was just deleted. Only changes of the count mean
// anything, so one count serves every account and store of the process.

#include <QtGlobal>

namespace quorvel::markWriteCount {

[[nodiscard]] qint64 of(qint64 paperId);
void note(qint64 paperId);

}  // namespace quorvel::markWriteCount
