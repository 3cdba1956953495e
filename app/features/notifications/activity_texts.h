#pragma once

// The fixed texts of the phone and tablet notification list: which empty
// state it shows and how a card gives its time.

#include <QDateTime>
#include <QString>

namespace quorvel {

struct ActivityEmptyText {
  QString title;
  QString message;
  bool operator==(const ActivityEmptyText&) const = default;
};

// No connection wins over a failed load, which wins over an empty list.
ActivityEmptyText activityEmptyText(bool online, bool lastLoadFailed);

// "14:05" for a time on today's local date, else "3 Mar".
QString activityCardWhen(const QDateTime& time, const QDateTime& now);

inline const QString kActivityTitle = QStringLiteral("Notifications");
inline const QString kActivityMarkAllRead = QStringLiteral("Mark all read");

}  // namespace quorvel
