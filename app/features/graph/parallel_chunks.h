#pragma once

// Splits one computation of the force layout into numbered chunks that run on
// several threads at once. The layout itself already runs on a pool thread,
// so the helpers come from a pool of their own, which never waits for
// anything: the caller works through the chunks too and waits only for
// chunks a helper has already taken, so a busy pool delays a layout but can
// never hold it up for good.

#include <functional>

namespace quorvel {

// How many threads one layout may use: the processor's threads, at most
// eight (beyond that a layout of a few thousand nodes gains little and takes
// the machine from everything else).
int layoutThreads();

// Runs chunk(0) to chunk(chunks - 1), each exactly once, on at most `threads`
// threads, the calling one among them, and returns when all have run. Chunks
// run in no particular order and at the same time: each must write only what
// no other chunk reads or writes. Everything the caller wrote before is
// visible to the chunks, and everything they wrote is visible to the caller
// afterwards. One thread runs them all in order.
void runChunks(int chunks, int threads, const std::function<void(int)>& chunk);

}  // namespace quorvel
