#pragma once

// A segmented control of pill buttons for the project's workspace modes. The
// arrow keys move the selection and wrap around; only the selected pill is a
// stop of Tab; pressing the selected pill again is told apart from choosing
// another; a selected option marked closable carries a close button. The
// selection lives with the owner, which sets the new value after its changed
// handler ran.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/widgets/d_pressable.h"

namespace quorvel {

struct ModeOption {
  WorkspaceMode value = WorkspaceMode::library;
  QString label;
  Icon icon;
  bool closable = false;
};

class ModePill : public DPressable {
  Q_OBJECT
 public:
  ModePill(const ModeOption& option, QWidget* parent = nullptr);
  void setSelected(bool selected);
  void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); }
  [[nodiscard]] bool selected() const { return _selected; }
  [[nodiscard]] bool filled() const { return _selected && !_option.closable; }
  [[nodiscard]] int labelWeight() const { return _selected ? 600 : 500; }
  [[nodiscard]] const ModeOption& option() const { return _option; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _option.label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  ModeOption _option;
  bool _selected = false;
  std::function<void()> _onPressed;
};

class ModeSwitch : public QWidget {
  Q_OBJECT
 public:
  using Changed = std::function<void(WorkspaceMode mode)>;
  explicit ModeSwitch(QString label, QWidget* parent = nullptr);

  // Rebuilds the pills; a pill whose value stays keeps its widget (and so
  // its focus), one whose value left is removed.
  void setOptions(QList<ModeOption> options, WorkspaceMode value);
  void setOnChanged(Changed handler) { _onChanged = std::move(handler); }
  void setOnReselect(Changed handler) { _onReselect = std::move(handler); }
  void setOnClose(std::function<void()> handler) { _onClose = std::move(handler); }

  [[nodiscard]] WorkspaceMode value() const { return _value; }
  [[nodiscard]] ModePill* pill(WorkspaceMode mode) const;
  [[nodiscard]] QWidget* closeButton() const { return _close; }
  [[nodiscard]] QList<ModePill*> pills() const;
  // Moves the focus (and the selection) by `step`, wrapping around.
  void move(int step);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press(WorkspaceMode mode);
  void relayout();

  QList<ModeOption> _options;
  WorkspaceMode _value = WorkspaceMode::library;
  std::map<WorkspaceMode, QPointer<ModePill>> _pills;
  QWidget* _close = nullptr;
  Changed _onChanged;
  Changed _onReselect;
  std::function<void()> _onClose;
};

// The five ordinary modes, then people or settings as a closable sixth when
// the route is on that detour.
QList<ModeOption> workspaceModeOptions(WorkspaceMode current);

}  // namespace quorvel
