/*
 * Splits the project settings into three widgets that hold their controller the same way, through
 * a QPointer that reads as null once the controller is destroyed. Sessions and services are plain
 * references instead, so they must outlive the tabs that take them. The two slider tabs pair a
 * drag method with a commit method around an optional draft, while the citations tab owns an
 * autosaved text object and takes a callback with a bool.
 */
#pragma once

// The Processing, Sources and Citations tabs of the project settings page.
// Each shows the controller's state and writes every change through it; a
// slider keeps a draft only while it is dragged and its write runs.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "features/projects/autosaved_settings_text.h"

namespace quorvel {

class DesktopServices;
class DLink;
class DSlider;
class DTextField;
class ProjectSession;
class ProjectSettingsController;
class SettingsPills;
class SettingsRadioCards;
class SettingsSection;
class SettingsToggleRow;
class SummaryPresetsSection;
class TextLabel;

// The credits-left figure of the ceiling's header, or none.
std::optional<qint64> settingsCreditsLeft(const ProjectSettingsController& controller,
                                          const ProjectSession& session);

// The raw widget pointers have no initialisers here, so the constructor has to assign each one
// before refresh or refreshCeiling reads it.
class ProcessingTab : public QWidget {
  Q_OBJECT
 public:
  ProcessingTab(ProjectSettingsController& controller, ProjectSession& session, DesktopServices& services,
                QWidget* parent = nullptr);
  [[nodiscard]] DSlider* capSlider() const { return _slider; }
  [[nodiscard]] TextLabel* capFigure() const { return _capFigure; }
  [[nodiscard]] std::optional<qint64> draftCap() const { return _draft; }
  void dragCap(double value);
  void commitCap(double value);

 private:
  void refresh();
  void refreshCeiling();

  QPointer<ProjectSettingsController> _controller;
  ProjectSession& _session;
  DesktopServices& _services;
  QList<SettingsToggleRow*> _toggles;
  SettingsRadioCards* _depth;
  SummaryPresetsSection* _presets;
  SettingsSection* _ceiling;
  TextLabel* _capFigure;
  DSlider* _slider;
  TextLabel* _sliderMax;
  TextLabel* _capNote;
  TextLabel* _spent;
  // Empty means there is no draft, which keeps that case apart from a draft of 0.
  std::optional<qint64> _draft;
};

class SourcesTab : public QWidget {
  Q_OBJECT
 public:
  SourcesTab(ProjectSettingsController& controller, QWidget* parent = nullptr);
  [[nodiscard]] std::optional<qint64> draftFloor() const { return _draft; }
  [[nodiscard]] DSlider* floorSlider() const { return _slider; }
  void dragFloor(double value);
  void commitFloor(double value);

 private:
  void refresh();
  void refreshFloor();

  QPointer<ProjectSettingsController> _controller;
  SettingsSection* _watched;
  QList<QWidget*> _sourceToggles;
  SettingsToggleRow* _autoAdd;
  TextLabel* _floorValue;
  DSlider* _slider;
  TextLabel* _floorNote;
  SettingsPills* _duplicates;
  std::optional<qint64> _draft;
};

class CitationsTab : public QWidget {
  Q_OBJECT
 public:
  CitationsTab(ProjectSettingsController& controller, DesktopServices& services,
               std::function<void(bool)> onDirty, QWidget* parent = nullptr);
  // The destructor body runs before any member is destroyed, so _fileName and _onDirty can still
  // be used in it.
  ~CitationsTab() override;
  [[nodiscard]] DTextField* fileNameField() const { return _fileNameField; }
  void pickFormat(const QString& format);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void reportDirty();

  QPointer<ProjectSettingsController> _controller;
  DesktopServices& _services;
  std::function<void(bool)> _onDirty;
  AutosavedLeaving _leaving;
  // Members are destroyed in reverse order of declaration, so this object goes before _leaving,
  // _onDirty and _services. Keep it below them if its destruction may still reach any of them.
  std::unique_ptr<AutosavedSettingsText> _fileName;
  SettingsRadioCards* _styles;
  SettingsPills* _formats;
  DTextField* _fileNameField;
  QList<SettingsToggleRow*> _includes;
  bool _applying = false;
};

}  // namespace quorvel
