/*
 * Turns the project operations into requests through the endpoint helpers and reads the answers
 * into a Project, a ProjectPage, raw bytes or nothing. Ids enter a path through apiPath, and
 * optional values that are not given stay out of the query or body. list() builds on page(): it
 * follows next cursors until none is left, and compares the client's token generation after each
 * page so that two accounts' projects never mix. It uses this object and the client after
 * suspending, so both must outlive its task.
 */
#include "data/api/projects_api.h"

#include <QHash>

#include "data/api/endpoint_support.h"
#include "models/value_reading.h"
#include "models/wire/projects_wire.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

ProjectPage ProjectPage::fromJson(const JsonPtr& json) {
  const ProjectPageWire wire(json);
  ProjectPage out;
  for (const ProjectWire& project : listOr(wire.projects()))
    out.projects.append(Project::fromJson(project.shared()));
  const auto counts = wire.counts();
  // All three keys are filled even when the counts are missing, so a reader of the map finds each
  // one. A fraction is cut and text counts as missing: 1.9 gives 1, "3" gives 0.
  out.counts.insert(QStringLiteral("active"), counts ? counts->active().value_or(0) : 0);
  out.counts.insert(QStringLiteral("archived"), counts ? counts->archived().value_or(0) : 0);
  out.counts.insert(QStringLiteral("deleted"), counts ? counts->deleted().value_or(0) : 0);
  out.activePaperCount = wire.activePaperCount().value_or(0);
  if (const auto resume = wire.resume()) out.resume = Project::fromJson(resume->shared());
  out.purgeAfterDays = wire.purgeAfterDays().value_or(30);
  out.total = wire.total().value_or(0);
  out.page = wire.page().value_or(1);
  out.cursor = textOr(wire.cursor());
  // Stays optional, unlike the cursor above, because list() takes its absence as the end.
  out.nextCursor = wire.nextCursor();
  return out;
}

QCoro::Task<ProjectPage> ProjectsApi::page(std::optional<QString> cursor, qint64 pageSize,
                                           std::optional<QString> search, QString tab, QString sort) {
  Fields query;
  query.set("tab", tab);
  if (search && !search->trimmed().isEmpty()) query.set("search", search->trimmed());
  query.set("sort", sort).set("page_size", pageSize).setWhenGiven("cursor", cursor);
  co_return co_await endpoint::getValue<ProjectPage>(_client, QStringLiteral("/projects/page"),
                                                     std::move(query));
}

QCoro::Task<QList<Project>> ProjectsApi::list() {
  // Read before the first request, so that a token change during any page shows as a different
  // number.
  const qint64 generation = _client.tokenGeneration();
  endpoint::CursorTrail trail(QStringLiteral("The project list returned an invalid cursor."));
  QList<Project> projects;
  QHash<QString, qsizetype> positions;
  std::optional<QString> cursor;
  const QString tab = QStringLiteral("active");
  for (;;) {
    ProjectPage next = co_await page(cursor, 100, std::nullopt, tab);
    // A page that arrives after a sign-out or an account switch belongs to the
    // other account, even when the request itself went through.
    if (_client.tokenGeneration() != generation) {
      throw ApiException(QStringLiteral("The account changed while loading projects."));
    }
    for (Project& project : next.projects) {
      const auto known = positions.constFind(project.id());
      if (known != positions.constEnd()) {
        // A project can move to a later page while the list loads; the newer record replaces the
        // older one at its first index.
        projects[*known] = std::move(project);
      } else {
        // Both the id and the size are read before the append: the move may empty the project, and
        // the size is the index it is about to take.
        positions.insert(project.id(), projects.size());
        projects.append(std::move(project));
      }
    }
    // False when there is no next cursor. An empty or already seen one throws, which keeps a
    // circle of cursors from looping forever.
    if (!trail.advance(next.nextCursor)) co_return projects;
    cursor = next.nextCursor;
  }
}

QCoro::Task<Project> ProjectsApi::get(QString projectId) {
  co_return co_await endpoint::getValue<Project>(_client, apiPath("/projects/", projectId));
}

QCoro::Task<Project> ProjectsApi::create(QString name, QString description) {
  co_return co_await endpoint::sendValue<Project>(_client, verb::post, QStringLiteral("/projects"),
                                                  Fields().set("name", name).set("description", description));
}

QCoro::Task<Project> ProjectsApi::update(QString projectId, std::optional<QString> name,
                                         std::optional<bool> archived) {
  co_return co_await endpoint::sendValue<Project>(
      _client, verb::patch, apiPath("/projects/", projectId),
      Fields().setWhenGiven("name", name).setWhenGiven("is_archived", archived));
}

QCoro::Task<> ProjectsApi::deleteProject(QString projectId, bool permanent) {
  Fields query;
  // Left out when false, so a delete to the trash sends no query at all.
  if (permanent) query.set("permanent", true);
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId), std::nullopt,
                              std::move(query));
}

QCoro::Task<Project> ProjectsApi::restore(QString projectId) {
  // The body is an empty object here, while leave and visit post none.
  co_return co_await endpoint::sendValue<Project>(
      _client, verb::post, apiPath("/projects/", projectId, "/restore"), Json::object());
}

QCoro::Task<> ProjectsApi::leave(QString projectId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/projects/", projectId, "/leave"));
}

QCoro::Task<> ProjectsApi::visit(QString projectId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/projects/", projectId, "/visit"));
}

QString ProjectsApi::memberAvatarPath(const QString& projectId, const QString& userId) {
  return apiPath("/projects/", projectId, "/members/", userId, "/avatar");
}

QCoro::Task<QByteArray> ProjectsApi::memberAvatar(QString projectId, QString userId) {
  co_return co_await _client.getBytes(memberAvatarPath(projectId, userId));
}

}  // namespace quorvel
