#pragma once

// The settings mode of an open project: the header with the save-state chip,
// the read-only notice for users who may not edit, five tabs (General, Goals,
// Processing, Sources, Citations) and the chosen tab. The tab lives in the
// route's place, replaced in place so it adds no history. Both controllers
// belong to the session and outlive the page, so coming back shows the
// loaded values at once.

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

namespace quorvel {

class DesktopServices;
class ProgressController;
class ProjectSession;
class ProjectSettingsController;
class TextLabel;
class QuorvelTabs;

// The tab a route's place names: one of the five ids, else "general".
QString settingsTabOf(const std::optional<QString>& place);
// The save-state chip's text.
QString saveStateText(int pendingWrites, bool anyDirty);
// The read-only notice, or none while the user may edit.
std::optional<QString> readOnlyNotice(const ProjectSettingsController& controller);

class ProjectSettingsPage : public QWidget {
  Q_OBJECT
 public:
  ProjectSettingsPage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~ProjectSettingsPage() override;

  [[nodiscard]] const QString& tab() const { return _tab; }
  [[nodiscard]] QWidget* tabBody() const { return _body; }
  [[nodiscard]] const QSet<QString>& dirtySections() const { return _dirty; }
  void chooseTab(const QString& id);
  void setDirty(const QString& section, bool dirty);

 private:
  void rebuild();
  void refreshChrome();
  void showTab(const QString& id);
  [[nodiscard]] QWidget* makeTab(const QString& id);

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<ProjectSettingsController> _controller;
  QPointer<ProgressController> _progress;
  QSet<QString> _dirty;
  QString _tab;
  enum class Shown { none, error, loading, content };
  Shown _shown = Shown::none;
  QWidget* _column = nullptr;
  QWidget* _state = nullptr;
  QWidget* _content = nullptr;
  TextLabel* _scope = nullptr;
  QWidget* _chip = nullptr;
  TextLabel* _chipText = nullptr;
  QWidget* _notice = nullptr;
  QWidget* _tabs = nullptr;
  QWidget* _body = nullptr;
};

}  // namespace quorvel
