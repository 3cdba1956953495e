/*
 * Turns web links and link targets into desktop routes without keeping any state. A link is parsed
 * and split into decoded segments, then tried against the account and home pages, then against the
 * workspace forms, and last against the shared reader, whose target goes through the same
 * conversion as targets from elsewhere. The order matters, since the first match decides. A
 * project id from a link is checked on both the workspace path and the shared reader's path before
 * a route is returned.
 */
#include "desktop/navigation/desktop_links.h"

#include <QStringList>
#include <QUrl>

#include <limits>

#include "models/ask_scope.h"
#include "models/library_place.h"
#include "models/query_form.h"

namespace quorvel {

namespace {

using Parameters = QHash<QString, QString>;

WorkspaceRoute inMode(const QString& project, WorkspaceMode mode, std::optional<QString> item = std::nullopt,
                      std::optional<QString> place = std::nullopt) {
  return {project, mode, std::move(item), std::move(place)};
}

// The segments after "workspace" and the project id; none sends the link on
// to the shared reader.
std::optional<DesktopRoute> workspaceRoute(const QString& project, const QStringList& rest,
                                           const Parameters& parameters, const QString& query) {
  // Matches the whole remainder, not a prefix. The size is compared first, which keeps the index
  // within the list.
  const auto is = [&rest](std::initializer_list<const char*> words) {
    if (rest.size() != static_cast<qsizetype>(words.size())) return false;
    qsizetype i = 0;
    for (const char* word : words) {
      if (rest[i++] != QLatin1String(word)) return false;
    }
    return true;
  };
  if (rest.isEmpty() || is({"library"}) || is({"notes"})) {
    // The place parser takes the query text still encoded, not the decoded parameters.
    return WorkspaceRoute::library(project, LibraryPlace::parse(query));
  }
  if (is({"library", "graph"}) || is({"graph"})) {
    LibraryPlace place = LibraryPlace::parse(query);
    // Set after parsing so that the path decides on the graph whatever the query says; /graph?q=x
    // keeps its search and gains the graph view.
    place.graph = true;
    return WorkspaceRoute::library(project, place);
  }
  if (is({"library", "recommended"})) return inMode(project, WorkspaceMode::discover);
  if (is({"discover"})) {
    // A seeded search needs both seed=paper and a paper that reads as an integer. With
    // paper=x&q=spin the seed is dropped and the link becomes a plain search for "spin".
    if (parameters.value(QStringLiteral("seed")) == QStringLiteral("paper")) {
      if (const auto paper = queryInteger(parameters.value(QStringLiteral("paper")))) {
        return WorkspaceRoute::discoverFromPaper(project, *paper);
      }
    }
    return inMode(project, WorkspaceMode::discover, std::nullopt,
                  nonEmptyParameter(parameters, QStringLiteral("q")));
  }
  if (is({"ask"})) {
    // The presence of the parameter is what counts: about=nonsense still opens a new thread, while
    // a bare ask link carries no item.
    if (parameters.contains(QStringLiteral("about"))) {
      return newThreadAbout(project, parameters.value(QStringLiteral("about")));
    }
    return inMode(project, WorkspaceMode::ask);
  }
  if (rest.size() == 2 && rest[0] == QStringLiteral("ask"))
    return inMode(project, WorkspaceMode::ask, rest[1]);
  // Comparisons live in Ask mode and are told apart from threads by the place "compare".
  if (is({"compare"})) return inMode(project, WorkspaceMode::ask, std::nullopt, QStringLiteral("compare"));
  // Must stand before the general two-segment compare form, which would otherwise take "new" for
  // the id of a comparison.
  if (is({"compare", "new"})) {
    QList<qint64> ids;
    for (const QString& piece : parameters.value(QStringLiteral("papers")).split(QLatin1Char(','))) {
      // Pieces that are not integers are skipped and the rest kept, so "3, x,7" gives 3 and 7.
      if (const auto id = queryInteger(piece.trimmed())) ids.append(*id);
    }
    return WorkspaceRoute::compareDraft(project, ids);
  }
  if (rest.size() == 2 && rest[0] == QStringLiteral("compare")) {
    return inMode(project, WorkspaceMode::ask, rest[1], QStringLiteral("compare"));
  }
  if (is({"writing"}) || is({"write"})) return inMode(project, WorkspaceMode::writing);
  if (rest.size() == 2 && rest[0] == QStringLiteral("writing")) {
    return inMode(project, WorkspaceMode::writing, rest[1]);
  }
  if (is({"overview"}) || is({"analytics"}) || is({"progress"})) {
    // An unreadable folder is dropped without losing the tag: folder=x&tag=t gives the overview
    // for tag t alone.
    return WorkspaceRoute::overview(project, queryInteger(parameters.value(QStringLiteral("folder"))),
                                    nonEmptyParameter(parameters, QStringLiteral("tag")));
  }
  if (is({"people"})) return inMode(project, WorkspaceMode::people);
  if (is({"settings"})) {
    return inMode(project, WorkspaceMode::settings, std::nullopt,
                  nonEmptyParameter(parameters, QStringLiteral("tab")));
  }
  if (rest.size() == 3 && rest[0] == QStringLiteral("paper") && rest[2] == QStringLiteral("read")) {
    // A paper id that is not an integer falls through to the empty result, which leaves the link
    // to the shared reader.
    if (const auto paper = queryInteger(rest[1])) {
      ReaderRoute reader{project, *paper, std::nullopt, nonEmptyParameter(parameters, QStringLiteral("a")),
                         nonEmptyParameter(parameters, QStringLiteral("p"))};
      // The page is read as a 64-bit value and narrowed only after the range check. page=0 leaves
      // the page unset, but the reader still opens.
      if (const auto page = queryInteger(parameters.value(QStringLiteral("page")));
          page && *page >= 1 && *page <= std::numeric_limits<int>::max()) {
        reader.page = static_cast<int>(*page);
      }
      return reader;
    }
  }
  return std::nullopt;
}

}  // namespace

// Slashes are refused because the id arrives already decoded: a%2Fb is one segment of the path but
// becomes "a/b" here. The length counts UTF-16 units.
bool isPlausibleProjectId(const QString& id) {
  if (id.isEmpty() || id.size() > 200 || id == QStringLiteral(".") || id == QStringLiteral(".."))
    return false;
  for (const QChar c : id) {
    if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
  }
  return true;
}

WorkspaceRoute newThreadAbout(const QString& projectId, const std::optional<QString>& view) {
  if (view) {
    if (const auto scope = askScopeFromView(*view)) return WorkspaceRoute::newThreadAbout(projectId, *scope);
  }
  // A missing view and a view that names no scope end alike, as an item called "new".
  return inMode(projectId, WorkspaceMode::ask, QStringLiteral("new"));
}

DesktopRoute desktopRouteFor(const LinkTarget& target) {
  if (const auto* paper = std::get_if<PaperTarget>(&target)) {
    return ReaderRoute{
        paper->projectId, paper->paperId, paper->page, paper->anchor,
        paper->passage ? std::optional<QString>(QString::number(*paper->passage)) : std::nullopt};
  }
  // Throws for a target that is neither a paper nor a project, so a further kind of target needs
  // its own branch above.
  const auto& project = std::get<ProjectTarget>(target);
  const QString& id = project.projectId;
  // A missing item and the literal "new" mean the same for Ask and Compare. Notes and writing read
  // the item themselves.
  const bool newItem = !project.item || *project.item == QStringLiteral("new");
  switch (project.area) {
    case ProjectArea::library: {
      LibraryPlace place;
      if (project.detail) place = place.withScope(parseLibraryScope(project.detail));
      return WorkspaceRoute::library(id, place);
    }
    case ProjectArea::notes:
      return WorkspaceRoute::note(id, project.item.value_or(QStringLiteral("new")));
    case ProjectArea::graph:
      return WorkspaceRoute::graph(id);
    case ProjectArea::discover:
      return inMode(id, WorkspaceMode::discover, std::nullopt, project.detail);
    case ProjectArea::ask:
      if (!newItem) return inMode(id, WorkspaceMode::ask, project.item);
      return newThreadAbout(id, project.detail);
    case ProjectArea::compare:
      if (!newItem) return inMode(id, WorkspaceMode::ask, project.item, QStringLiteral("compare"));
      return WorkspaceRoute::compareDraft(id);
    case ProjectArea::writing:
      return inMode(id, WorkspaceMode::writing, project.item, project.detail);
    case ProjectArea::analytics:
    case ProjectArea::progress:
      // Both areas share the overview, and their item and detail are not carried over.
      return WorkspaceRoute::overview(id);
    case ProjectArea::people:
      // Only the exact lower-case "invite" becomes a place; other details are dropped and the
      // people page opens plainly.
      return inMode(id, WorkspaceMode::people, std::nullopt,
                    project.detail == QStringLiteral("invite") ? project.detail : std::nullopt);
    case ProjectArea::settings:
      return inMode(id, WorkspaceMode::settings, std::nullopt, project.detail);
  }
  // Reached only for an area value outside the cases above.
  return WorkspaceRoute::library(id);
}

std::optional<DesktopRoute> desktopRouteForLink(const QString& link) {
  const QUrl address(link.trimmed(), QUrl::StrictMode);
  if (!address.isValid()) return std::nullopt;
  const QString query = address.query(QUrl::FullyEncoded);
  const auto parameters = decodeQuery(query);
  // A query that cannot be decoded rejects the whole link, even for a page that reads no
  // parameter.
  if (!parameters) return std::nullopt;
  QStringList segments;
  // Splitting comes before decoding so that an escaped slash stays inside its segment. Empty parts
  // are skipped, so doubled or trailing slashes make no difference.
  for (const QString& raw : address.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw.toUtf8());
    segments << QString::fromUtf8(bytes);
  }
  if (segments.isEmpty()) return std::nullopt;
  const QString& first = segments.first();
  if (segments.size() == 1 && first == QStringLiteral("home")) return ProjectsRoute{};
  if (segments.size() == 1 && first == QStringLiteral("profile")) return AccountRoute{AccountTab::profile};
  if (segments.size() == 1 && first == QStringLiteral("settings")) {
    return AccountRoute{AccountTab::settings, nonEmptyParameter(*parameters, QStringLiteral("tab"))};
  }
  if (segments.size() == 2 && first == QStringLiteral("settings") &&
      segments[1] == QStringLiteral("credits")) {
    return AccountRoute{AccountTab::credits};
  }
  if (segments.size() >= 2 && first == QStringLiteral("workspace")) {
    // A bad id ends the search here, without a second chance at the shared reader.
    if (!isPlausibleProjectId(segments[1])) return std::nullopt;
    if (auto route = workspaceRoute(segments[1], segments.mid(2), *parameters, query)) return route;
  }
  const auto target = linkTargetForUrl(link);
  if (!target) return std::nullopt;
  // The target's project id was read from the link by other code, so it is checked here too. The
  // visitor relies on both target types having a projectId member.
  if (!isPlausibleProjectId(std::visit([](const auto& each) { return each.projectId; }, *target))) {
    return std::nullopt;
  }
  return desktopRouteFor(*target);
}

}  // namespace quorvel
