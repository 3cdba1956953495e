#pragma once

// The view settings of one kind of view ("views": the library list, "graphs":
// the citation graph) for one project, kept in two places: a local value on
// this computer, usable offline, and the account's preferences on the
// service, so that they follow the user. A load merges the local value, the
// account's copy over it and the changes still waiting in the outbox over
// both. A save stores the local value and queues only the keys that changed;
// saves run one after another, and a load that a save overtook gives none, so
// older settings never land over newer ones.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/async/shared_run.h"
#include "models/json.h"

namespace quorvel {

class AppController;
class QuorvelApi;

class ProjectViewPreferences : public QObject {
  Q_OBJECT

 public:
  static inline const QString kPreferencesPath = QStringLiteral("/me/preferences");

  ProjectViewPreferences(QuorvelApi& api, QString localKey, AppController& app, QString projectId,
                         QString viewName, QObject* parent = nullptr);

  // The merged settings; none when the account changed, the object was
  // disposed or a save happened meanwhile.
  QCoro::Task<std::optional<Json>> load();
  // Stores `local` (the full settings of this computer) and sends the keys of
  // `account` that differ from the last merged settings. The returned task
  // ends with this save.
  QCoro::Task<> save(Json local, Json account);
  void dispose() { _disposed = true; }

  [[nodiscard]] const Json& values() const { return _values; }
  [[nodiscard]] QString label() const;

 private:
  QCoro::Task<> runSave(SharedRun<> previous, SharedRun<> step, qint64 account, Json changed,
                        QString localText);
  // This project's settings inside a preferences object.
  [[nodiscard]] Json projectSettings(const Json& preferences) const;

  QuorvelApi& _api;
  AppController& _app;
  QString _localKey;
  QString _projectId;
  QString _viewName;
  Json _values = Json::object();
  SharedRun<> _saveChain;
  qint64 _saveCount = 0;
  bool _disposed = false;
};

}  // namespace quorvel
