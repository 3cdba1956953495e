#pragma once

// The citation style a paper's "Cite" popover uses. Someone who may edit an
// active project changes the project's shared "citationStyle"; anyone else
// picks a personal style kept on this computer under "citation_style:" +
// project id, and the project's own style is only named.

#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/change_notifier.h"

namespace quorvel {

class AppController;
class ProjectSession;
class ProjectSettingsController;
class ToastController;

class PaperCiteStyleChoice : public ChangeNotifier {
  Q_OBJECT
 public:
  PaperCiteStyleChoice(AppController& app, ProjectSession& session, ProjectSettingsController& settings,
                       ToastController& toasts, QObject* parent = nullptr);

  // The user changes the project's style (may edit it and it is not archived).
  [[nodiscard]] bool shared() const;
  // The loaded setting ("apa" when absent), else the project record's style.
  [[nodiscard]] QString projectStyle() const;
  // The style in force: the one being saved, else the shared or kept one.
  [[nodiscard]] QString style() const;
  [[nodiscard]] bool saving() const { return _saving; }
  // Whether the style buttons take a pick now.
  [[nodiscard]] bool canPick() const;
  [[nodiscard]] QString localKey() const;
  [[nodiscard]] const std::optional<QString>& kept() const { return _kept; }

  // Reads the style kept on this computer; a value that is not one of the
  // eight ids is ignored.
  QCoro::Task<> restore();
  // Changes the style; a failure leaves the previous one and shows a toast.
  QCoro::Task<> pick(QString id);

 private:
  AppController& _app;
  ProjectSession& _session;
  ProjectSettingsController& _settings;
  ToastController& _toasts;
  std::optional<QString> _kept;
  std::optional<QString> _pending;
  bool _saving = false;
};

}  // namespace quorvel
