/*
 * Reads and changes a project's settings, visibility, keywords, ownership and basic details, and
 * can delete the project. Each method builds its path and any body, makes one request and converts
 * the answer to the type it promises. No state is kept between calls, so a caller must take the
 * current settings, version included, from what a call returns.
 */
#include "data/api/project_settings_api.h"

#include "data/api/endpoint_support.h"
#include "data/api_client.h"
#include "models/json_helpers.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

QCoro::Task<ProjectSettingsState> ProjectSettingsApi::get(QString projectId) {
  co_return co_await endpoint::getValue<ProjectSettingsState>(_client,
                                                              apiPath("/projects/", projectId, "/settings"));
}

QCoro::Task<ProjectSettingsState> ProjectSettingsApi::patch(QString projectId, qint64 version,
                                                            std::optional<Json> settings,
                                                            std::optional<qint64> monthlyCreditCap) {
  // The version is sent even when nothing else is: version 3 alone gives {"version":3}. An absent
  // cap is left out rather than sent as null, so a caller cannot clear it by passing none.
  Json body = Fields()
                  .set("version", version)
                  .setWhenGiven("settings", settings)
                  .setWhenGiven("monthly_credit_cap", monthlyCreditCap)
                  .json();
  co_return co_await endpoint::sendValue<ProjectSettingsState>(
      _client, verb::patch, apiPath("/projects/", projectId, "/settings"), std::move(body));
}

// Unlike patch(), this sends no version and returns the plain JSON object, not a settings state.
QCoro::Task<Json> ProjectSettingsApi::updateProject(QString projectId, std::optional<QString> name,
                                                    std::optional<QString> description,
                                                    std::optional<bool> isArchived) {
  // Values are kept by presence, so is_archived = false is sent and can undo an archived state.
  Json body = Fields()
                  .setWhenGiven("name", name)
                  .setWhenGiven("description", description)
                  .setWhenGiven("is_archived", isArchived)
                  .json();
  co_return co_await endpoint::sendObject(_client, verb::patch, apiPath("/projects/", projectId),
                                          std::move(body));
}

// Visibility has its own path and no version, but answers the same settings state as get() and
// patch().
QCoro::Task<ProjectSettingsState> ProjectSettingsApi::setVisibility(QString projectId, QString visibility) {
  Json body = Fields().set("visibility", visibility).json();
  co_return co_await endpoint::sendValue<ProjectSettingsState>(
      _client, verb::put, apiPath("/projects/", projectId, "/visibility"), std::move(body));
}

QCoro::Task<QList<ProjectKeyword>> ProjectSettingsApi::keywords(QString projectId) {
  co_return co_await endpoint::getValues<ProjectKeyword>(_client,
                                                         apiPath("/projects/", projectId, "/keywords"));
}

QCoro::Task<ProjectKeyword> ProjectSettingsApi::addKeyword(QString projectId, QString keyword) {
  Json body = Fields().set("keyword", keyword).json();
  co_return co_await endpoint::sendValue<ProjectKeyword>(
      _client, verb::post, apiPath("/projects/", projectId, "/keywords"), std::move(body));
}

QCoro::Task<> ProjectSettingsApi::removeKeyword(QString projectId, QString keywordId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId, "/keywords/", keywordId));
}

// Returns the members as raw JSON objects, leaving the caller to read the fields it needs.
QCoro::Task<QList<Json>> ProjectSettingsApi::membersForTransfer(QString projectId) {
  const Json answer = co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/members"));
  const auto it = answer.find("members");
  // A missing "members" gives an empty list, while one that is not a list fails in jsonList, as in
  // the presence heartbeat.
  if (it == answer.end()) co_return QList<Json>();
  co_return jsonList(*it);
}

QCoro::Task<Json> ProjectSettingsApi::transferOwnership(QString projectId, QString userId) {
  Json body = Fields().set("user_id", userId).json();
  co_return co_await endpoint::sendObject(
      _client, verb::post, apiPath("/projects/", projectId, "/transfer-ownership"), std::move(body));
}

QCoro::Task<> ProjectSettingsApi::deleteProject(QString projectId) {
  // The path is the bare project path that updateProject() patches; the method alone makes it a
  // deletion.
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId));
}

}  // namespace quorvel
