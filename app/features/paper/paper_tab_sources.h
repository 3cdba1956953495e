#pragma once

// What the paper pane's tab bodies hand the controllers they make: the
// library's endpoints and the clock the service client runs on (so a fake
// clock in tests reaches the find and match timers too). The bodies pass
// both along and never call them.

namespace quorvel {

class Clock;
class LibraryApi;
class QuorvelApi;

struct PaperTabSources {
  LibraryApi& library;
  Clock& clock;
};

PaperTabSources paperTabSourcesOf(QuorvelApi& api);

}  // namespace quorvel
