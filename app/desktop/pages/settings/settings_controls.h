#pragma once

// The shared controls of the project settings tabs. Every control is
// read-only when it is given no change action: the tabs pass one only while
// the user may edit the project, so one rule carries the read-only state.
// None changes its own selection: the tab writes the setting and the control
// shows the new value when the controller's state changes.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/widgets/d_pressable.h"
#include "models/json.h"

class QVBoxLayout;
class QHBoxLayout;

namespace quorvel {

class AutosavedSettingsText;
class DesktopServices;
class DToggle;
class TextLabel;

// Takes up what was typed into the field and kept on this computer but never
// taken by the service (a kill, a save refused offline) and says so: "the
// brief" names the field in the message.
QCoro::Task<> recoverSettingsText(QPointer<AutosavedSettingsText> field, QPointer<DesktopServices> services,
                                  QString what);

struct SettingsControlsStyle {
  int sectionRadius = 12;
  QMargins headerInset{20, 14, 20, 12};
  QMargins bodyInset{20, 16, 20, 18};
  int cardRadius = 8;
  QMargins cardInset{14, 12, 14, 12};
  int cardGap = 8;
  int dotSize = 16;
  int pillHeight = 32;
  int pillRadius = 8;
  int pillGap = 7;
  int pillInset = 12;
  double dimmedOpacity = 0.6;
  double selectedFill = 0.07;
};
inline constexpr SettingsControlsStyle kSettingsControls;

// A titled card; `danger` paints its border, divider and title in the
// danger colours. The children follow the header without an inset of their own.
class SettingsSection : public KitWidget {
  Q_OBJECT
 public:
  SettingsSection(const QString& title, bool danger = false, QWidget* trailing = nullptr,
                  QWidget* parent = nullptr);
  void addChild(QWidget* child);
  // A column inset like every section's body, for the tabs that inset theirs.
  QVBoxLayout* addInsetBody();
  void setTrailing(QWidget* trailing);
  [[nodiscard]] QString title() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _danger;
  TextLabel* _title;
  QHBoxLayout* _header;
  QWidget* _trailing = nullptr;
  QVBoxLayout* _column;
};

// A switch with a title, a description and an optional cost tag. With a
// change action a click anywhere on the row flips it; without one nothing reacts.
class SettingsToggleRow : public DPressable {
  Q_OBJECT
 public:
  SettingsToggleRow(const QString& title, const QString& description, std::optional<QString> costTag,
                    bool divided, QWidget* parent = nullptr);
  void setValue(bool value);
  void setCostTag(const std::optional<QString>& tag);
  void setOnChanged(std::function<void(bool)> onChanged);
  [[nodiscard]] DToggle* toggle() const { return _toggle; }

 protected:
  void pressed() override;
  bool pressable() const override { return bool(_onChanged); }
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _divided;
  bool _value = false;
  DToggle* _toggle;
  TextLabel* _tag;
  std::function<void(bool)> _onChanged;
};

struct SettingsChoice {
  QString value;
  QString label;
  QString description;
  std::optional<QString> costTag;
  bool monoDescription = false;
  bool disabled = false;
};

// One card of a radio list: dot, label, optional cost tag, description.
class SettingsRadioCard : public DPressable {
  Q_OBJECT
 public:
  explicit SettingsRadioCard(QWidget* parent = nullptr);
  void setChoice(const SettingsChoice& choice, bool selected, std::function<void()> onTap, bool dimmed);
  [[nodiscard]] bool isSelected() const { return _selected; }
  [[nodiscard]] bool isTappable() const { return bool(_onTap); }
  [[nodiscard]] bool isDimmed() const { return _dimmed; }
  QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  QAccessible::State accessibleState() const override;
  QString accessibleFallbackName() const override { return _label; }

 protected:
  void pressed() override;
  bool pressable() const override { return bool(_onTap); }
  void paintEvent(QPaintEvent* event) override;
  void interactionChanged() override;

 private:
  QString _label;
  bool _selected = false;
  bool _dimmed = false;
  std::function<void()> _onTap;
  TextLabel* _title;
  TextLabel* _tag;
  TextLabel* _description;
};

// The choices as a column of cards announced as one group.
class SettingsRadioCards : public KitWidget {
  Q_OBJECT
 public:
  SettingsRadioCards(QList<SettingsChoice> choices, const QString& groupName, QWidget* parent = nullptr);
  // Re-picking the selected choice calls the action again.
  void setState(const QString& selected, std::function<void(const QString&)> onChanged);
  void setChoices(QList<SettingsChoice> choices);
  [[nodiscard]] SettingsRadioCard* card(int index) const { return _cards.value(index); }
  [[nodiscard]] int count() const { return int(_cards.size()); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }

 private:
  void refresh();
  QList<SettingsChoice> _choices;
  QList<SettingsRadioCard*> _cards;
  QString _selected;
  std::function<void(const QString&)> _onChanged;
};

struct SettingsPillOption {
  QString value;
  QString label;
};

class SettingsPill : public DPressable {
  Q_OBJECT
 public:
  SettingsPill(SettingsPillOption option, bool regularWeight, QWidget* parent = nullptr);
  void setState(bool selected, std::function<void()> onTap);
  [[nodiscard]] bool isSelected() const { return _selected; }
  [[nodiscard]] bool isTappable() const { return bool(_onTap); }
  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  QAccessible::State accessibleState() const override;
  QString accessibleFallbackName() const override { return _option.label; }

 protected:
  void pressed() override;
  bool pressable() const override { return bool(_onTap); }
  void paintEvent(QPaintEvent* event) override;

 private:
  SettingsPillOption _option;
  bool _regularWeight;
  bool _selected = false;
  std::function<void()> _onTap;
};

// The options as a wrapping row of pills, announced as one group.
class SettingsPills : public KitWidget {
  Q_OBJECT
 public:
  SettingsPills(QList<SettingsPillOption> options, const QString& groupName, bool regularWeight = false,
                QWidget* parent = nullptr);
  void setState(const QString& selected, std::function<void(const QString&)> onChanged);
  [[nodiscard]] SettingsPill* pill(int index) const { return _pills.value(index); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;
  QList<SettingsPillOption> _options;
  QList<SettingsPill*> _pills;
};

// A one-pixel line in the divider colour.
class SettingsDivider : public KitWidget {
  Q_OBJECT
 public:
  explicit SettingsDivider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A small monospaced cost label ("12 CR").
TextLabel* settingsCostTag(const QString& text);
// The section title style.
QuorvelTextStyle settingsSectionLabel(const QuorvelType& type);
// The small description style.
QuorvelTextStyle settingsSmallText(const QuorvelType& type);

// Runs a settings change and waits for it; a failure becomes one error toast
// with the service's message while `view` is still there, and is not passed on.
QCoro::Task<> runSettingsChange(QPointer<QWidget> view, QCoro::Task<> change);

}  // namespace quorvel
