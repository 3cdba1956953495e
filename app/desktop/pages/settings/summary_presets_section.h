#pragma once

// The summary instructions of a project: the built-in preset and the
// project's own as cards, the default marked, each of the project's own with
// edit and delete, and an editor for a new or an existing preset. Every write
// carries its one change (save, remove, make default), so a delete made while
// a save runs, or another member's change, is not lost.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/widgets/d_pressable.h"
#include "models/project_settings.h"

namespace quorvel {

class DButton;
class DesktopServices;
class DTextField;
class ProjectSettingsController;
class TextLabel;

// One preset: its dot, name, badges and a preview of its instructions.
class SummaryPresetCard : public DPressable {
  Q_OBJECT
 public:
  SummaryPresetCard(const SummaryPreset& preset, bool selected, std::function<void()> onTap,
                    QList<QWidget*> badges, std::optional<int> previewMaxLines, QWidget* actions = nullptr,
                    QWidget* parent = nullptr);
  // A card that can be chosen takes the strong border while hovered, where
  // the cards are a choice to make now (the regenerate dialog) rather than a
  // list to manage.
  void setHoverHighlight(bool highlight);
  // The colour the border is drawn in now.
  [[nodiscard]] QColor borderColour() const;
  [[nodiscard]] bool isSelected() const { return _selected; }
  [[nodiscard]] bool isTappable() const { return bool(_onTap); }
  QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  QAccessible::State accessibleState() const override;
  QString accessibleFallbackName() const override { return _name; }

 protected:
  void pressed() override;
  bool pressable() const override { return bool(_onTap); }
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  bool _selected;
  bool _hoverHighlight = false;
  std::function<void()> _onTap;
};

// "BUILT IN" and the like: a small monospaced marker.
TextLabel* summaryPresetMarker(const QString& text);
// "USED FOR NEW SUMMARIES".
QWidget* summaryPresetDefaultPill();

class SummaryPresetsSection : public QWidget {
  Q_OBJECT
 public:
  SummaryPresetsSection(ProjectSettingsController& controller, DesktopServices& services,
                        QWidget* parent = nullptr);

  void startNew();
  void startEdit(const SummaryPreset& preset);
  void cancel();
  QCoro::Task<> submit();
  QCoro::Task<> remove(SummaryPreset preset);
  QCoro::Task<> choose(SummaryPreset preset);
  [[nodiscard]] const std::optional<QString>& editing() const { return _editing; }
  [[nodiscard]] DTextField* nameField() const { return _nameField; }
  [[nodiscard]] DTextField* textField() const { return _textField; }

 private:
  void rebuild();
  QWidget* editor(const QString& id);
  void refreshEditor();

  QPointer<ProjectSettingsController> _controller;
  DesktopServices& _services;
  std::optional<QString> _editing;
  bool _saving = false;
  QString _name;
  QString _text;
  QWidget* _list;
  DTextField* _nameField = nullptr;
  DTextField* _textField = nullptr;
  TextLabel* _counter = nullptr;
  DButton* _submit = nullptr;
  QString _shownKey;
};

}  // namespace quorvel
