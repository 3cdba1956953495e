#pragma once

// Small pieces that give the tabs and popovers of the paper detail pane one
// look: the centred loading / empty / error state of a tab, a small clickable
// pill, the heading of a group in a tab's list, the small heading text style,
// and a toggle that opens or closes an anchored menu from one button.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

// The pane's inset of its tab bodies, left and right, and above them.
struct PaneSpacing {
  int horizontal, top;
};
PaneSpacing paneSpacing(QuorvelDensity density);

class DSpinner;
class TextLabel;

// Sans 12, weight 600, line height 1.25, in the secondary text colour: the
// small heading used over groups and fields.
QuorvelTextStyle microLabel(const QuorvelType& type);

// A tab's state, centred 56 below the top and at most 416 wide: a tinted
// circle with the icon (or a spinner while loading), the title, an optional
// message and an optional action widget (taken over by the state).
class PaperTabState : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    Icon icon;
    QString title;
    QString message;            // empty: none
    QWidget* action = nullptr;  // reparented into the state
    bool loading = false;
  };
  explicit PaperTabState(Options options, QWidget* parent = nullptr);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] TextLabel* titleLabel() const { return _title; }
  [[nodiscard]] TextLabel* messageLabel() const { return _message; }
  [[nodiscard]] QWidget* action() const { return _action; }
  [[nodiscard]] DSpinner* spinner() const { return _spinner; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 private:
  bool _loading;
  TextLabel* _title = nullptr;
  TextLabel* _message = nullptr;
  QWidget* _action = nullptr;
  DSpinner* _spinner = nullptr;
};

// A small pill: icon (or a spinner while busy) and label, clickable when it
// has a tap action and is not busy. Positive pills keep the positive tone;
// active pills mark something in place.
class PaperPill : public KitWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    Icon icon;
    std::function<void()> onTap;
    QString tooltip;
    bool active = false;
    bool positive = false;
    bool mono = false;
    bool busy = false;
  };
  explicit PaperPill(Options options, QWidget* parent = nullptr);

  void setBusy(bool busy);
  void setLabel(const QString& label);
  [[nodiscard]] const Options& options() const { return _options; }
  [[nodiscard]] bool clickable() const { return bool(_options.onTap) && !_options.busy; }
  // The colours of the pill's text and icon, fill and border as painted now.
  [[nodiscard]] QColor inkColour() const;
  [[nodiscard]] QColor fillColour() const;
  [[nodiscard]] QColor borderColour() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _options.label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(clickable()); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle labelStyle() const;
  [[nodiscard]] bool hoverShown() const { return isHovered() && clickable(); }
  void refresh();
  void tap();

  Options _options;
  Pulse _pulse{Millis(1000)};
};

// The heading of a group in a tab's list, with an optional count pill.
class PaperGroupLabel : public KitWidget {
  Q_OBJECT
 public:
  explicit PaperGroupLabel(const QString& label, std::optional<int> count = std::nullopt,
                           QWidget* parent = nullptr);
  [[nodiscard]] TextLabel* label() const { return _label; }
  [[nodiscard]] QWidget* countPill() const { return _count; }

 private:
  TextLabel* _label;
  QWidget* _count = nullptr;
};

// Opens or closes an anchored menu from one button: a button passes
// `toggle` as its press action.
class MenuControllerToggle {
 public:
  MenuControllerToggle(DMenu* menu, QWidget* anchor) : _menu(menu), _anchor(anchor) {}
  void toggle();
  [[nodiscard]] bool isOpen() const;
  [[nodiscard]] DMenu* menu() const { return _menu; }

 private:
  QPointer<DMenu> _menu;
  QPointer<QWidget> _anchor;
};

}  // namespace quorvel
