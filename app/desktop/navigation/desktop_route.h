#pragma once

// What the main window shows, as a small immutable value: two routes are equal
// when they are of the same kind with equal fields, so the navigator can tell
// a move to the page already shown from a real one. Routes carry their state
// as plain text and numbers so that they can be compared, built from web
// links and kept in the history.

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

class AskScope;
class LibraryPlace;

// The modes of a project workspace, in their fixed order; their names are
// also their stored form. People and settings are detours: never remembered
// as a project's mode.
enum class WorkspaceMode { library, discover, ask, writing, overview, people, settings };

QList<WorkspaceMode> workspaceModes();
QString workspaceModeName(WorkspaceMode mode);
QString workspaceModeLabel(WorkspaceMode mode);
bool isDetour(WorkspaceMode mode);
// The mode whose name equals the text exactly, or none.
std::optional<WorkspaceMode> workspaceModeByName(const QString& name);
// As byName, but none for the detours, which are never stored.
std::optional<WorkspaceMode> workspaceModeFromStored(const QString& name);

enum class AccountTab { profile, settings, credits, computer };
QString accountTabName(AccountTab tab);
QString accountTabLabel(AccountTab tab);

// The launch page, shown while the application boots.
struct LaunchRoute {
  friend bool operator==(const LaunchRoute&, const LaunchRoute&) = default;
};

// The connect page, which connects this computer to an account.
struct ConnectRoute {
  friend bool operator==(const ConnectRoute&, const ConnectRoute&) = default;
};

// The projects home; `request` "new" asks the page to open its create-project
// dialog once on arrival.
struct ProjectsRoute {
  std::optional<QString> request;
  friend bool operator==(const ProjectsRoute&, const ProjectsRoute&) = default;
};

// One mode of a project workspace. What `item` and `place` hold depends on
// the mode: the library keeps its LibraryPlace as a query string, Discover a
// search text or "paper:<id>", Ask a thread or comparison id with "compare",
// "compare:<ids>" or an Ask scope key.
struct WorkspaceRoute {
  QString projectId;
  WorkspaceMode mode = WorkspaceMode::library;
  std::optional<QString> item;
  std::optional<QString> place;

  // The library with a place; no place text at all for the default place.
  static WorkspaceRoute library(const QString& projectId);
  static WorkspaceRoute library(const QString& projectId, const LibraryPlace& place);
  static WorkspaceRoute graph(const QString& projectId);
  static WorkspaceRoute paper(const QString& projectId, qint64 paperId);
  static WorkspaceRoute note(const QString& projectId, const QString& noteId);
  static WorkspaceRoute overview(const QString& projectId, std::optional<qint64> folderId = std::nullopt,
                                 const std::optional<QString>& tag = std::nullopt);
  static WorkspaceRoute compareDraft(const QString& projectId, const QList<qint64>& paperIds = {});
  static WorkspaceRoute discoverFromPaper(const QString& projectId, qint64 paperId);
  static WorkspaceRoute newThreadAbout(const QString& projectId, const AskScope& scope);

  // In library mode the place parsed; none in any other mode.
  [[nodiscard]] std::optional<LibraryPlace> libraryPlace() const;
  [[nodiscard]] bool isComparison() const;
  [[nodiscard]] QList<qint64> comparePaperIds() const;
  [[nodiscard]] std::optional<QString> discoverQuery() const;
  [[nodiscard]] std::optional<qint64> discoverPaperId() const;

  friend bool operator==(const WorkspaceRoute&, const WorkspaceRoute&) = default;
};

// The full-window reader of one paper, at a page (1-based), revealing an
// annotation or a passage.
struct ReaderRoute {
  QString projectId;
  qint64 paperId = 0;
  std::optional<int> page;
  std::optional<QString> annotationId;
  std::optional<QString> passageId;
  friend bool operator==(const ReaderRoute&, const ReaderRoute&) = default;
};

struct AccountRoute {
  AccountTab tab = AccountTab::profile;
  std::optional<QString> section;
  friend bool operator==(const AccountRoute&, const AccountRoute&) = default;
};

// The "Offline and sync" page, with where it was opened from.
struct OfflineRoute {
  std::optional<QString> fromProjectId;
  bool fromAccount = false;
  friend bool operator==(const OfflineRoute&, const OfflineRoute&) = default;
};

using DesktopRoute = std::variant<LaunchRoute, ConnectRoute, ProjectsRoute, WorkspaceRoute, ReaderRoute,
                                  AccountRoute, OfflineRoute>;

// The project whose session the shell keeps open for the route: the workspace
// and reader routes have one, no other route does.
std::optional<QString> routeProjectId(const DesktopRoute& route);

// Consistent with route equality: equal routes hash alike.
size_t qHash(const DesktopRoute& route, size_t seed = 0);

// For diagnostics and test failures: "WorkspaceRoute(P, ask, new, compare)".
QString routeText(const DesktopRoute& route);

template <class Route>
[[nodiscard]] bool holds(const DesktopRoute& route) {
  return std::holds_alternative<Route>(route);
}

}  // namespace quorvel
