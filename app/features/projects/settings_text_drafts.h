#pragma once

// What is typed into a project's settings text fields (the brief, the
// file-name pattern), kept in the encrypted store the moment it is typed,
// until the service has taken exactly that text. A kill, a crash or a save
// refused while offline then costs nothing: the next open of the settings
// finds the text and saves it. The texts share the writing drafts' table
// (so an account change keeps and counts them with the other unsent work),
// as the drafts of the file named after the field of a writing "settings:"
// and the project id.

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quorvel {

class LocalStore;

class SettingsTextDrafts : public std::enable_shared_from_this<SettingsTextDrafts> {
 public:
  // None without a signed-in account: nothing is kept then.
  static std::shared_ptr<SettingsTextDrafts> of(LocalStore& store, std::optional<QString> accountId,
                                                QString projectId);

  // Keeps the field's text now, replacing what was kept for it.
  void keep(const QString& field, const QString& text);
  // The service took `text` for the field: its kept text goes, unless a newer
  // one replaced it.
  void sent(const QString& field, const QString& text);
  // The field's kept text, or none.
  QCoro::Task<std::optional<QString>> kept(QString field);

 private:
  SettingsTextDrafts(LocalStore& store, QString accountId, QString projectId);

  LocalStore& _store;
  const QString _accountId;
  const QString _projectId;
};

}  // namespace quorvel
