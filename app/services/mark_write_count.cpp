/*
 * One process-wide hash holds the count for each paper id, and an id not yet noted reads as zero.
 */
#include "services/mark_write_count.h"

#include <QHash>

namespace quorvel::markWriteCount {

namespace {

QHash<qint64, qint64>& counts() {
  static QHash<qint64, qint64> kept;
  return kept;
}

}  // namespace

qint64 of(qint64 paperId) { return counts().value(paperId); }

void note(qint64 paperId) { ++counts()[paperId]; }

}  // namespace quorvel::markWriteCount
