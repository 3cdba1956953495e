#pragma once

// One member's permissions as the service lists them, and the overrides a
// manager writes: a key set to true grants it, false withholds it, none goes
// back to the role's default. A save answers with the member as the service
// now holds it, so a refused change shows the last confirmed state again.
// Nothing here fails to its caller; failures become the read's or the
// save's message.

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"
#include "models/json.h"
#include "models/people.h"

namespace quorvel {

class PeopleController;

// Permissions of one group title, adjacent in the service's order.
struct PermissionGroup {
  QString group;
  QList<PermissionState> keys;
};

// Adjacent permissions of one title form a group; equal titles apart stay apart.
QList<PermissionGroup> permissionGroups(const QList<PermissionState>& permissions);

enum class SaveStatusTone { muted, danger, success };
struct SaveStatus {
  QString text;
  SaveStatusTone tone = SaveStatusTone::muted;
};

class MemberPermissionsController : public ChangeNotifier {
  Q_OBJECT

 public:
  MemberPermissionsController(QString memberId, PeopleController& people, QObject* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<bool> setKey(QString key, std::optional<bool> value);
  QCoro::Task<bool> resetAll();
  void dispose();

  [[nodiscard]] const QString& memberId() const { return _memberId; }
  [[nodiscard]] const std::optional<ProjectMemberRow>& member() const { return _member; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool saving() const { return _saving; }
  [[nodiscard]] bool saved() const { return _saved; }
  [[nodiscard]] const std::optional<QString>& saveError() const { return _saveError; }

  [[nodiscard]] QList<PermissionGroup> groups() const;
  [[nodiscard]] QList<PermissionState> custom() const;
  // A manager, on a known member who is neither the user nor the owner.
  [[nodiscard]] bool editable() const;
  // Only rights the manager holds themselves can be handed on or withheld.
  [[nodiscard]] bool canToggle(const PermissionState& permission) const;
  [[nodiscard]] bool canResetAll() const;
  [[nodiscard]] SaveStatus status() const;

 private:
  QCoro::Task<bool> save(Json overrides);
  [[nodiscard]] bool holds(const QString& key) const;
  void notify();

  QString _memberId;
  QPointer<PeopleController> _people;
  std::optional<ProjectMemberRow> _member;
  std::optional<QString> _error;
  bool _saving = false;
  bool _saved = false;
  std::optional<QString> _saveError;
  bool _disposed = false;
};

}  // namespace quorvel
