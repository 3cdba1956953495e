#pragma once

// The reader's text formatting: relative times. Plain functions without state.

#include <QDateTime>
#include <QString>

namespace quorvel {

// How long ago `time` was, seen from `now`: "just now" under a minute (and for
// any time ahead of `now`), then whole minutes, hours, days, weeks, months or
// years followed by " ago".
QString relativeWhen(const QDateTime& time, const QDateTime& now);
// The same, from the local clock's present moment.
QString relativeWhen(const QDateTime& time);

}  // namespace quorvel
