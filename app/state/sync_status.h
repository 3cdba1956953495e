#pragma once

// The short capitalised texts of the application's chrome for sync state,
// times and counts, in English (United States) and local time.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorvel {

// One line of sync status, such as "OFFLINE · 2 WAITING · 1 CONFLICT",
// "SYNCING…" or "SYNCED 5 MIN AGO".
QString syncStatusLabel(int conflicts, const std::optional<QDateTime>& lastSyncAt, bool online, bool syncing,
                        int waiting, const QDateTime& now = QDateTime::currentDateTime());

// A short time or date: the time today (or later), "YESTERDAY", the weekday
// within the week, else the date; "" for none.
QString shortWhen(const std::optional<QDateTime>& time, const QDateTime& now = QDateTime::currentDateTime());

// The number with grouping separators (1234 gives "1,234").
QString formatCount(qint64 number);

}  // namespace quorvel
