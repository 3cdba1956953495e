#pragma once

// What a test reads of the process-wide error log. The log is a ring that
// drops its oldest lines once it is full, so once earlier tests of the run
// have recorded enough, counting its lines no longer shows what was added.

#include <QStringList>

#include <algorithm>

#include "services/local_error_log.h"

namespace quorvel::test {

// The lines recorded since `before` was taken from the process-wide log:
// those after the longest tail of `before` that the log still starts with.
inline qsizetype errorLinesSince(const QStringList& before) {
  const QStringList& now = LocalErrorLog::instance().lines();
  for (qsizetype kept = std::min(before.size(), now.size()); kept > 0; --kept) {
    if (std::equal(before.end() - kept, before.end(), now.begin())) return now.size() - kept;
  }
  return now.size();
}

}  // namespace quorvel::test
