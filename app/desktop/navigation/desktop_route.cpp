/*
 * Builds route values and reads them back. The factories pack a folder, tag, paper list or scope
 * into the plain text of a workspace route, and the read methods parse that text again after
 * checking the mode, since the same field means something different in each one. Factories write
 * one spelling for one state, because the navigator compares routes field by field. The rest turns
 * modes and tabs into names and labels, and hashes or prints a route according to its kind.
 */
#include "desktop/navigation/desktop_route.h"

#include <QHash>
#include <QStringList>

#include "models/ask_scope.h"
#include "models/library_place.h"
#include "models/query_form.h"

namespace quorvel {

namespace {

const QString comparePlace = QStringLiteral("compare");
// The colon keeps a longer word that begins with compare from being read as a comparison.
const QString comparePrefix = QStringLiteral("compare:");
const QString paperPrefix = QStringLiteral("paper:");

// Turns empty text into an absent value. The two are unequal in an optional, so without this a
// default place could make two routes that show the same thing differ, and go would add a needless
// entry.
std::optional<QString> placeOf(const QString& encoded) {
  if (encoded.isEmpty()) return std::nullopt;
  return encoded;
}

// A present text that reads null prints the same as an absent one, so the result is for reading
// and not for parsing back.
QString optionalText(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }

}  // namespace

// The lookup by name walks this list, so a mode left out of it could not be found by its name.
QList<WorkspaceMode> workspaceModes() {
  return {WorkspaceMode::library,  WorkspaceMode::discover, WorkspaceMode::ask,     WorkspaceMode::writing,
          WorkspaceMode::overview, WorkspaceMode::people,   WorkspaceMode::settings};
}

// These texts are the stored form, so changing one would leave modes saved under the old name
// unreadable. The switch has no default, which lets compilers warn about a mode without a case;
// the empty return is reached only by a value outside the enum.
QString workspaceModeName(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::library:
      return QStringLiteral("library");
    case WorkspaceMode::discover:
      return QStringLiteral("discover");
    case WorkspaceMode::ask:
      return QStringLiteral("ask");
    case WorkspaceMode::writing:
      return QStringLiteral("writing");
    case WorkspaceMode::overview:
      return QStringLiteral("overview");
    case WorkspaceMode::people:
      return QStringLiteral("people");
    case WorkspaceMode::settings:
      return QStringLiteral("settings");
  }
  return {};
}

// Labels are for display and may differ from the names: ask is shown as Threads. They cannot be
// passed to workspaceModeByName.
QString workspaceModeLabel(WorkspaceMode mode) {
  switch (mode) {
    case WorkspaceMode::library:
      return QStringLiteral("Library");
    case WorkspaceMode::discover:
      return QStringLiteral("Discover");
    case WorkspaceMode::ask:
      return QStringLiteral("Threads");
    case WorkspaceMode::writing:
      return QStringLiteral("Writing");
    case WorkspaceMode::overview:
      return QStringLiteral("Overview");
    case WorkspaceMode::people:
      return QStringLiteral("People");
    case WorkspaceMode::settings:
      return QStringLiteral("Project settings");
  }
  return {};
}

// The navigator asks this both when it remembers a route and when it looks for one to return to,
// so a mode added here loses both at once.
bool isDetour(WorkspaceMode mode) { return mode == WorkspaceMode::people || mode == WorkspaceMode::settings; }

std::optional<WorkspaceMode> workspaceModeByName(const QString& name) {
  for (const WorkspaceMode mode : workspaceModes()) {
    // Compares exactly, without trimming or folding case. Empty or unknown text matches no mode
    // and gives none.
    if (workspaceModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

std::optional<WorkspaceMode> workspaceModeFromStored(const QString& name) {
  const auto mode = workspaceModeByName(name);
  // A detour name found in storage is treated like an unknown one, so it can never come back as a
  // project's last mode.
  if (!mode || isDetour(*mode)) return std::nullopt;
  return mode;
}

// Gives the short name that routeText prints, while accountTabLabel gives the wording for display.
QString accountTabName(AccountTab tab) {
  switch (tab) {
    case AccountTab::profile:
      return QStringLiteral("profile");
    case AccountTab::settings:
      return QStringLiteral("settings");
    case AccountTab::credits:
      return QStringLiteral("credits");
    case AccountTab::computer:
      return QStringLiteral("computer");
  }
  return {};
}

QString accountTabLabel(AccountTab tab) {
  switch (tab) {
    case AccountTab::profile:
      return QStringLiteral("Profile");
    case AccountTab::settings:
      return QStringLiteral("Settings");
    case AccountTab::credits:
      return QStringLiteral("Plan & credits");
    case AccountTab::computer:
      return QStringLiteral("This computer");
  }
  return {};
}

WorkspaceRoute WorkspaceRoute::library(const QString& projectId) {
  // Lets callers open the default library without the full LibraryPlace type, which the header
  // only declares.
  return library(projectId, LibraryPlace{});
}

WorkspaceRoute WorkspaceRoute::library(const QString& projectId, const LibraryPlace& place) {
  // The item stays absent in library mode; the whole state goes into the place text.
  return {projectId, WorkspaceMode::library, std::nullopt, placeOf(place.encode())};
}

WorkspaceRoute WorkspaceRoute::graph(const QString& projectId) {
  LibraryPlace place;
  // The graph is a view of the library rather than a mode, so it shares the library's remembered
  // place. Its text is view=graph.
  place.graph = true;
  return library(projectId, place);
}

WorkspaceRoute WorkspaceRoute::paper(const QString& projectId, qint64 paperId) {
  // The number is turned into text because a library place holds its paper as text.
  return library(projectId, LibraryPlace{}.withPaper(QString::number(paperId)));
}

WorkspaceRoute WorkspaceRoute::note(const QString& projectId, const QString& noteId) {
  return library(projectId, LibraryPlace{}.withNote(noteId));
}

WorkspaceRoute WorkspaceRoute::overview(const QString& projectId, std::optional<qint64> folderId,
                                        const std::optional<QString>& tag) {
  QueryPairs pairs;
  // The folder is always added before the tag, so equal filters give equal text. Folder 4 with the
  // tag "a b" becomes folder=4&tag=a+b.
  if (folderId) pairs.append({QStringLiteral("folder"), QString::number(*folderId)});
  if (tag && !tag->isEmpty()) pairs.append({QStringLiteral("tag"), *tag});
  return {projectId, WorkspaceMode::overview, std::nullopt, placeOf(encodeQuery(pairs))};
}

WorkspaceRoute WorkspaceRoute::compareDraft(const QString& projectId, const QList<qint64>& paperIds) {
  QString place = comparePlace;
  // Without papers the text is the bare word with no colon. With papers 4 and 5 it is compare:4,5;
  // order and repeats are kept, so 5,4 makes a different route.
  if (!paperIds.isEmpty()) {
    QStringList ids;
    for (const qint64 id : paperIds) ids << QString::number(id);
    place = comparePrefix + ids.join(QLatin1Char(','));
  }
  return {projectId, WorkspaceMode::ask, QStringLiteral("new"), place};
}

WorkspaceRoute WorkspaceRoute::discoverFromPaper(const QString& projectId, qint64 paperId) {
  // Paper 9 becomes paper:9, which discoverPaperId reads back and discoverQuery refuses as a
  // search text.
  return {projectId, WorkspaceMode::discover, std::nullopt, paperPrefix + QString::number(paperId)};
}

WorkspaceRoute WorkspaceRoute::newThreadAbout(const QString& projectId, const AskScope& scope) {
  // Shares the item "new" with compareDraft, so the place text is what tells the two kinds of
  // draft apart.
  return {projectId, WorkspaceMode::ask, QStringLiteral("new"), encodeAskScope(scope)};
}

std::optional<LibraryPlace> WorkspaceRoute::libraryPlace() const {
  // The mode is checked first because place text of another mode, such as compare:4,5, is not a
  // library query.
  if (mode != WorkspaceMode::library) return std::nullopt;
  return LibraryPlace::parse(place);
}

bool WorkspaceRoute::isComparison() const {
  // The test that a place exists must come before the two reads of it. Ask scope text passes
  // neither comparison, so such a thread is not taken for a comparison.
  return mode == WorkspaceMode::ask && place && (*place == comparePlace || place->startsWith(comparePrefix));
}

QList<qint64> WorkspaceRoute::comparePaperIds() const {
  QList<qint64> ids;
  // The bare word is a comparison without chosen papers, so it gives an empty list just as other
  // routes do.
  if (!isComparison() || !place->startsWith(comparePrefix)) return ids;
  for (const QString& piece : place->mid(comparePrefix.size()).split(QLatin1Char(','))) {
    // Pieces are trimmed and those that are no number are dropped, so "compare:3, x,7" gives 3 and
    // 7. Order and repeats stay as written.
    if (const auto id = queryInteger(piece.trimmed())) ids.append(*id);
  }
  return ids;
}

std::optional<QString> WorkspaceRoute::discoverQuery() const {
  if (mode != WorkspaceMode::discover || !place) return std::nullopt;
  const QString trimmed = place->trimmed();
  // Blank text is no search, and text with the paper prefix is left to discoverPaperId, even when
  // no number follows it.
  if (trimmed.isEmpty() || trimmed.startsWith(paperPrefix)) return std::nullopt;
  return trimmed;
}

std::optional<qint64> WorkspaceRoute::discoverPaperId() const {
  // Only text that starts with the prefix is cut and parsed; paper:ab passes this check but still
  // gives none, as its rest is no number.
  if (mode != WorkspaceMode::discover || !place || !place->startsWith(paperPrefix)) return std::nullopt;
  return queryInteger(place->mid(paperPrefix.size()));
}

std::optional<QString> routeProjectId(const DesktopRoute& route) {
  // The id is returned even when it is empty, so a caller that needs a usable project checks for
  // that itself, as lastProjectId does.
  if (const auto* workspace = std::get_if<WorkspaceRoute>(&route)) return workspace->projectId;
  if (const auto* reader = std::get_if<ReaderRoute>(&route)) return reader->projectId;
  return std::nullopt;
}

size_t qHash(const DesktopRoute& route, size_t seed) {
  // Stands a control character in for an absent text, so that it hashes apart from an empty one. A
  // real text equal to it would merely collide, as equality still tells the routes apart.
  const auto text = [](const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("\x01"));
  };
  // Mixes in the kind first, so that kinds without fields get different hashes and equal fields in
  // different kinds do not simply coincide.
  seed = qHashMulti(seed, route.index());
  return std::visit(
      [&](const auto& value) -> size_t {
        using Route = std::decay_t<decltype(value)>;
        // The branches are chosen at compile time because each kind has different fields. A field
        // added to a route should be added here too; leaving it out keeps equal routes hashing
        // alike but causes more collisions.
        if constexpr (std::is_same_v<Route, ProjectsRoute>) {
          return qHashMulti(seed, text(value.request));
        } else if constexpr (std::is_same_v<Route, WorkspaceRoute>) {
          return qHashMulti(seed, value.projectId, static_cast<int>(value.mode), text(value.item),
                            text(value.place));
        } else if constexpr (std::is_same_v<Route, ReaderRoute>) {
          // Pages count from 1, so -1 cannot be confused with a real page.
          return qHashMulti(seed, value.projectId, value.paperId, value.page.value_or(-1),
                            text(value.annotationId), text(value.passageId));
        } else if constexpr (std::is_same_v<Route, AccountRoute>) {
          return qHashMulti(seed, static_cast<int>(value.tab), text(value.section));
        } else if constexpr (std::is_same_v<Route, OfflineRoute>) {
          return qHashMulti(seed, text(value.fromProjectId), value.fromAccount);
        } else {
          // Reached by the launch and connect routes, whose kind is already in the seed.
          return seed;
        }
      },
      route);
}

QString routeText(const DesktopRoute& route) {
  return std::visit(
      [](const auto& value) -> QString {
        using Route = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Route, LaunchRoute>) {
          return QStringLiteral("LaunchRoute");
        } else if constexpr (std::is_same_v<Route, ConnectRoute>) {
          return QStringLiteral("ConnectRoute");
        } else if constexpr (std::is_same_v<Route, ProjectsRoute>) {
          return QStringLiteral("ProjectsRoute(%1)").arg(optionalText(value.request));
        } else if constexpr (std::is_same_v<Route, WorkspaceRoute>) {
          // The texts are passed in one call, so Qt fills the markers in a single pass and a
          // percent sequence inside a place text is not taken for another marker.
          return QStringLiteral("WorkspaceRoute(%1, %2, %3, %4)")
              .arg(value.projectId, workspaceModeName(value.mode), optionalText(value.item),
                   optionalText(value.place));
        } else if constexpr (std::is_same_v<Route, ReaderRoute>) {
          return QStringLiteral("ReaderRoute(%1, %2, %3, %4, %5)")
              .arg(value.projectId, QString::number(value.paperId),
                   value.page ? QString::number(*value.page) : QStringLiteral("null"),
                   optionalText(value.annotationId), optionalText(value.passageId));
        } else if constexpr (std::is_same_v<Route, AccountRoute>) {
          return QStringLiteral("AccountRoute(%1, %2)")
              .arg(accountTabName(value.tab), optionalText(value.section));
        } else {
          // The last branch serves the offline route by elimination, so a new kind without these
          // two fields fails to compile until it gets a branch of its own.
          return QStringLiteral("OfflineRoute(%1, %2)")
              .arg(optionalText(value.fromProjectId),
                   value.fromAccount ? QStringLiteral("true") : QStringLiteral("false"));
        }
      },
      route);
}

}  // namespace quorvel
