/*
 * Supplies the labels, groups and filter results of the More drawer from one fixed table. The
 * filter matches against the same labels that the rows carry, so renaming a destination also
 * changes which typed texts find it. The spoken row label starts from that label too and takes the
 * waiting count as ready-made text.
 */
#include "features/mobile_shell/more_destinations.h"

namespace quorvel {

QString moreDestinationLabel(MoreDestination destination) {
  switch (destination) {
    case MoreDestination::reader:
      return QStringLiteral("Reader");
    case MoreDestination::notes:
      return QStringLiteral("Notes");
    case MoreDestination::graph:
      return QStringLiteral("Graph");
    case MoreDestination::compare:
      return QStringLiteral("Compare");
    case MoreDestination::overview:
      return QStringLiteral("Overview");
    case MoreDestination::people:
      return QStringLiteral("People");
    case MoreDestination::projectSettings:
      return QStringLiteral("Project settings");
    case MoreDestination::profile:
      return QStringLiteral("Profile");
    case MoreDestination::settings:
      return QStringLiteral("Settings");
    case MoreDestination::credits:
      return QStringLiteral("Plan & credits");
    case MoreDestination::feedback:
      return QStringLiteral("Send feedback");
    case MoreDestination::welcomeGuide:
      return QStringLiteral("Welcome guide");
    case MoreDestination::deleteAccount:
      return QStringLiteral("Delete account");
    case MoreDestination::share:
      return QStringLiteral("Share to import");
    case MoreDestination::offline:
      return QStringLiteral("Offline and sync");
    case MoreDestination::device:
      return QStringLiteral("This tablet");
    case MoreDestination::projects:
      return QStringLiteral("Projects");
    case MoreDestination::library:
      return QStringLiteral("Library");
    case MoreDestination::ask:
      return QStringLiteral("Ask");
    case MoreDestination::writing:
      return QStringLiteral("Writing");
    case MoreDestination::discover:
      return QStringLiteral("Discover");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler that
  // checks enum switches can warn when a new destination lacks a label.
  return QString();
}

const QList<MoreGroup>& allMoreGroups() {
  using D = MoreDestination;
  // Built once, on the first call, so the returned reference stays valid between calls. "Rail"
  // must remain first, because moreGroups leaves it out by position.
  static const QList<MoreGroup> groups = {
      {QStringLiteral("Rail"), {D::projects, D::library, D::ask, D::writing, D::discover}},
      {QStringLiteral("This project"),
       {D::reader, D::notes, D::graph, D::compare, D::overview, D::people, D::projectSettings}},
      {QStringLiteral("Account"),
       {D::profile, D::settings, D::credits, D::feedback, D::welcomeGuide, D::deleteAccount}},
      {QStringLiteral("This tablet"), {D::share, D::offline, D::device}},
  };
  return groups;
}

QList<MoreGroup> moreGroups(const QString& query) {
  const QString wanted = query.trimmed().toLower();
  const QList<MoreGroup>& groups = allMoreGroups();
  // The filter is trimmed before this test, so spaces alone count as no filter.
  if (wanted.isEmpty()) return groups.mid(1);
  QList<MoreGroup> kept;
  for (const MoreGroup& group : groups) {
    // Each group is rebuilt from its title with an empty list, which leaves the shared table
    // untouched.
    MoreGroup cut{group.title, {}};
    for (const MoreDestination destination : group.destinations) {
      if (moreDestinationLabel(destination).toLower().contains(wanted)) cut.destinations.append(destination);
    }
    // Groups without a hit are skipped, so a filter that matches nothing gives an empty list and
    // not a row of bare titles.
    if (!cut.destinations.isEmpty()) kept.append(std::move(cut));
  }
  return kept;
}

QString moreNoMatchLine(const QString& query) {
  return QStringLiteral("No screen matches “") + query.trimmed() + QStringLiteral("”.");
}

std::optional<QString> moreWaitingCount(qint64 queuedWrites, qint64 conflicts) {
  const qint64 waiting = queuedWrites + conflicts;
  // Only the sum is tested, and 0 becomes no value instead of the text "0".
  if (waiting <= 0) return std::nullopt;
  return QString::number(waiting);
}

QString moreRowAccessibleLabel(MoreDestination destination, const std::optional<QString>& waiting) {
  QString label = moreDestinationLabel(destination);
  if (destination == MoreDestination::deleteAccount) label += QStringLiteral(", Opens in your browser");
  // The destination is not checked here: whichever row is passed with a count gets the suffix, so
  // callers must pass none for rows that have nothing to count.
  if (waiting) label += QStringLiteral(", ") + *waiting + QStringLiteral(" waiting");
  return label;
}

}  // namespace quorvel
