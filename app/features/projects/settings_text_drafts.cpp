/*
 * Turns each settings field into one draft row of the local store. Writing and removing build the
 * row through the same helper, so both address the same id; reading searches by account, project
 * and field.
 */
#include "features/projects/settings_text_drafts.h"

#include "data/async/start_detached.h"
#include "data/store/local_store.h"
#include "models/json.h"
#include "models/json_reading.h"

namespace quorvel {

namespace {

const QString kSettingsWriting = QStringLiteral("settings:");

}  // namespace

std::shared_ptr<SettingsTextDrafts> SettingsTextDrafts::of(LocalStore& store,
                                                           std::optional<QString> accountId,
                                                           QString projectId) {
  if (!accountId || accountId->isEmpty()) return nullptr;
  // The constructor is private, so std::make_shared could not call it. Shared ownership is
  // required, because kept() calls shared_from_this().
  return std::shared_ptr<SettingsTextDrafts>(
      new SettingsTextDrafts(store, std::move(*accountId), std::move(projectId)));
}

SettingsTextDrafts::SettingsTextDrafts(LocalStore& store, QString accountId, QString projectId)
    : _store(store), _accountId(std::move(accountId)), _projectId(std::move(projectId)) {}

namespace {

// Account, project and field make up the id, so typing again addresses the same row:
// "settings:a1:p1:brief" for account a1, project p1 and field brief.
Json settingsDraft(const QString& accountId, const QString& projectId, const QString& field,
                   const QString& text) {
  Json draft = Json::object();
  draft["id"] = (kSettingsWriting + accountId + u':' + projectId + u':' + field).toStdString();
  draft["account_id"] = accountId.toStdString();
  draft["writing_id"] = (kSettingsWriting + projectId).toStdString();
  draft["file_id"] = field.toStdString();
  draft["text"] = text.toStdString();
  return draft;
}

}  // namespace

void SettingsTextDrafts::keep(const QString& field, const QString& text) {
  // The store's thread takes its writes in order: a later keep or removal
  // of the same field lands after this one.
  startDetached(
      _store.putWritingDraft(settingsDraft(_accountId, _projectId, field, text), _store.accountGeneration()));
}

void SettingsTextDrafts::sent(const QString& field, const QString& text) {
  // Removes the row only while it still holds exactly this text.
  startDetached(_store.removeWritingDrafts({settingsDraft(_accountId, _projectId, field, text)}));
}

QCoro::Task<std::optional<QString>> SettingsTextDrafts::kept(QString field) {
  // Keeps this object alive while the store answers, even if the caller lets go of it.
  const std::shared_ptr<SettingsTextDrafts> self = shared_from_this();
  const QList<Json> found = co_await _store.writingDrafts(_accountId, kSettingsWriting + _projectId, field);
  for (const Json& draft : found) {
    if (const std::optional<QString> text = jsonString(jsonMember(draft, "text"))) co_return text;
    // A text that is a string but yields nothing from jsonString counts as a kept empty text,
    // which differs from having none. Rows without a string are skipped.
    if (jsonMember(draft, "text").is_string()) co_return QString();
  }
  co_return std::nullopt;
}

}  // namespace quorvel
