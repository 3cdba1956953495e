#pragma once

// The content of the project app bar: five slots laid out by layoutAppBar,
// so narrow windows drop the status chip first, then the view-only badge,
// and only then shrink the project name.

#include <QWidget>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/chrome/chrome_layouts.h"
#include "desktop/widgets/d_pressable.h"

namespace quorvel {

class ChromeStatusChip;

// The product lockup that leads home.
class HomeLogo : public DPressable {
  Q_OBJECT
 public:
  explicit HomeLogo(std::function<void()> onPressed, QWidget* parent = nullptr);
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Go to home"); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override;
  void interactionChanged() override;

 private:
  std::function<void()> _onPressed;
  QWidget* _lockup;
};

// A divider, the project's name on one line and a settings icon.
class ProjectNameButton : public DPressable {
  Q_OBJECT
 public:
  ProjectNameButton(std::function<void()> onPressed, QWidget* parent = nullptr);
  void setName(const QString& name);
  [[nodiscard]] const QString& name() const { return _name; }
  // The width of the whole row with the name unclipped.
  [[nodiscard]] int naturalWidth() const;
  [[nodiscard]] bool elided() const;
  [[nodiscard]] QSize sizeHint() const override { return {naturalWidth(), 34}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void pressed() override;
  [[nodiscard]] bool pressable() const override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _onPressed;
  QString _name;
};

class ViewOnlyBadge : public KitWidget {
  Q_OBJECT
 public:
  explicit ViewOnlyBadge(QWidget* parent = nullptr);
  void setRole(const QString& role);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("View only"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AppBarRow : public QWidget {
  Q_OBJECT
 public:
  AppBarRow(QWidget* lead, ProjectNameButton* name, ViewOnlyBadge* badge, ChromeStatusChip* status,
            QWidget* trailing, QWidget* parent = nullptr);
  void setBadgeShown(bool shown);
  void setStatusShown(bool shown);
  [[nodiscard]] const AppBarPlacement& placement() const { return _placement; }
  [[nodiscard]] ProjectNameButton* name() const { return _name; }
  [[nodiscard]] ViewOnlyBadge* badge() const { return _badge; }
  [[nodiscard]] ChromeStatusChip* status() const { return _status; }
  [[nodiscard]] QWidget* trailing() const { return _trailing; }
  [[nodiscard]] QWidget* lead() const { return _lead; }
  // Places the slots for the current width; call after a child's size changed.
  void relayout();
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QWidget* _lead;
  ProjectNameButton* _name;
  ViewOnlyBadge* _badge;
  ChromeStatusChip* _status;
  QWidget* _trailing;
  bool _badgeWanted = false;
  bool _statusWanted = false;
  AppBarPlacement _placement;
};

}  // namespace quorvel
