#pragma once

// The General tab of the project settings page: the project's name, brief
// and keywords, the view it opens in, who can reach it with its share link,
// the people row, and the danger zone. The name and the brief save
// themselves; their unsaved state is reported through `onDirty`.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "features/projects/autosaved_settings_text.h"

class QLineEdit;

namespace quorvel {

class DButton;
class DesktopServices;
class DTextField;
class ProjectSettingsController;
class SettingsDangerZone;
class SettingsPills;
class SettingsRadioCards;
class TextLabel;
class TimerHandle;
class SettingsWrapRow;

class SettingsGeneralTab : public QWidget {
  Q_OBJECT
 public:
  SettingsGeneralTab(ProjectSettingsController& controller, DesktopServices& services,
                     std::function<void(bool)> onDirty, QWidget* parent = nullptr);
  ~SettingsGeneralTab() override;

  [[nodiscard]] DTextField* nameField() const { return _nameField; }
  [[nodiscard]] DTextField* briefField() const { return _briefField; }
  [[nodiscard]] AutosavedSettingsText& name() const { return *_name; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void refreshKeywords();
  void refreshVisibility();
  void reportDirty();
  void copyLink();
  void submitKeyword();
  static QCoro::Task<> recoverKeyword(QPointer<SettingsGeneralTab> self);
  void show(QWidget* field, const QString& text);

  QPointer<ProjectSettingsController> _controller;
  DesktopServices& _services;
  std::function<void(bool)> _onDirty;
  AutosavedLeaving _leaving;
  std::unique_ptr<AutosavedSettingsText> _name;
  std::unique_ptr<AutosavedSettingsText> _brief;
  DTextField* _nameField;
  DTextField* _briefField;
  TextLabel* _nameError;
  SettingsWrapRow* _keywords;
  bool _addingKeyword = false;
  SettingsPills* _landing;
  SettingsRadioCards* _visibility;
  QWidget* _shareRow;
  QLineEdit* _shareLink;
  DButton* _copy;
  std::unique_ptr<TimerHandle> _copiedTimer;
  TextLabel* _peopleLine;
  SettingsDangerZone* _danger;
  bool _applying = false;
};

// A row of widgets that wraps onto more lines.
class SettingsWrapRow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsWrapRow(int gap, QWidget* parent = nullptr);
  void setItems(QList<QWidget*> items);
  [[nodiscard]] const QList<QWidget*>& items() const { return _items; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;
  int _gap;
  QList<QWidget*> _items;
};

}  // namespace quorvel
