#pragma once

// The tablet's "More" drawer as data: every destination with its label and
// group, and the groups a filter text leaves. The five rail destinations
// show only while a filter is typed, so the drawer never repeats the rail.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

enum class MoreDestination {
  reader,
  notes,
  graph,
  compare,
  overview,
  people,
  projectSettings,
  profile,
  settings,
  credits,
  feedback,
  welcomeGuide,
  deleteAccount,
  share,
  offline,
  device,
  projects,
  library,
  ask,
  writing,
  discover,
};

inline constexpr int moreDestinationCount = 21;

QString moreDestinationLabel(MoreDestination destination);

struct MoreGroup {
  QString title;
  QList<MoreDestination> destinations;
  friend bool operator==(const MoreGroup&, const MoreGroup&) = default;
};

// The four fixed groups in display order: "Rail", "This project", "Account",
// "This tablet".
const QList<MoreGroup>& allMoreGroups();

// With an empty filter (after trimming), the three groups without "Rail",
// whole; otherwise every group, "Rail" first, cut to the destinations whose
// lower-cased label holds the lower-cased filter, and only the groups left
// with one.
QList<MoreGroup> moreGroups(const QString& query);

// The line shown when nothing matches: "No screen matches “…”." with the
// trimmed filter as typed.
QString moreNoMatchLine(const QString& query);

// The "Offline and sync" row's count, or none when nothing waits.
std::optional<QString> moreWaitingCount(qint64 queuedWrites, qint64 conflicts);
// A row as a screen reader says it: its label; ", Opens in your browser" for
// account deletion; ", N waiting" for a row with a count.
QString moreRowAccessibleLabel(MoreDestination destination, const std::optional<QString>& waiting);

}  // namespace quorvel
