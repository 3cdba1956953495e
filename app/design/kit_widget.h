#pragma once

// The base of the kit's custom-painted widgets: the theme in force, hover
// tracking, the keyboard focus ring, and the accessibility the widget reports
// (role, state and value through the kit's accessibility factory).

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "design/frame_clock.h"
#include "design/quorvel_theme.h"

class QKeyEvent;

namespace quorvel {

class FocusRing;

// Return, Enter or Space with no modifier but the keypad's: the keys that
// press a focused control.
[[nodiscard]] bool isActivationKey(const QKeyEvent* event);

// One part of a widget that assistive technology sees as its own node: a
// segment, a tab or a navigation entry painted by the widget itself.
struct AccessibleItem {
  QString name;
  QAccessible::Role role = QAccessible::ListItem;
  QAccessible::State state;
  QRect rect;  // in the widget's coordinates
  // What the part shows besides its name, when it shows more.
  QString description;
  // What a field holds (its text), read as the node's value.
  QString value;
};

// A number a widget reports to assistive technology, with its range and the
// step of one increase or decrease (a slider, a pane's resize handle).
struct AccessibleNumber {
  double value = 0;
  double minimum = 0;
  double maximum = 0;
  double step = 1;
};

class KitWidget : public QWidget {
  Q_OBJECT
 public:
  explicit KitWidget(QWidget* parent = nullptr);
  ~KitWidget() override;

  [[nodiscard]] bool isHovered() const { return _hovered; }
  // True while the widget has keyboard focus in keyboard navigation.
  [[nodiscard]] bool focusShown() const;

  // Reported to assistive technology.
  [[nodiscard]] virtual QAccessible::Role accessibleRole() const { return QAccessible::Client; }
  [[nodiscard]] virtual QAccessible::State accessibleState() const { return {}; }
  [[nodiscard]] virtual QString accessibleValue() const { return {}; }
  // The name when accessibleName() is empty.
  [[nodiscard]] virtual QString accessibleFallbackName() const { return {}; }

  // The painted parts reported as child nodes after the child widgets; their
  // "press" action activates the part as a click would.
  [[nodiscard]] virtual int accessibleItemCount() const { return 0; }
  [[nodiscard]] virtual AccessibleItem accessibleItem(int index) const {
    Q_UNUSED(index);
    return {};
  }
  virtual void activateAccessibleItem(int index) { Q_UNUSED(index); }

  // What assistive technology may do to the widget besides moving focus to
  // it, by QAccessibleActionInterface name (press, toggle, increase,
  // decrease). Offered only while the widget is enabled.
  [[nodiscard]] virtual QStringList accessibleActionNames() const { return {}; }
  virtual void doAccessibleAction(const QString& name) { Q_UNUSED(name); }
  // A widget that stands for a number answers it here and takes a new one.
  [[nodiscard]] virtual std::optional<AccessibleNumber> accessibleNumber() const { return std::nullopt; }
  virtual void setAccessibleNumber(double value) { Q_UNUSED(value); }
  // Whether assistive technology may move focus here although the widget is
  // no stop of the keyboard's focus chain.
  [[nodiscard]] virtual bool accessibleFocusable() const { return focusPolicy() != Qt::NoFocus; }
  // Tells assistive technology that keyboard focus moved to a painted part.
  void notifyAccessibleItemFocus(int index);

 protected:
  [[nodiscard]] const QuorvelTokens& tokens() const { return QuorvelTokens::of(this); }
  [[nodiscard]] QuorvelType type() const { return QuorvelType::of(this); }

  // Called when the theme in force changed; the base relayouts and repaints.
  virtual void themeChanged() {}
  // Called when hover or focus display changed; the base repaints.
  virtual void interactionChanged() {}
  // Whether the focus ring shows now; keyboard focus in keyboard navigation
  // unless a control says otherwise.
  [[nodiscard]] virtual bool ringShown() const { return focusShown(); }

  // Moves the tween towards the target, animating only while the widget is
  // on screen (a control configured before it is shown starts in place).
  template <class T>
  void animate(Tween<T>& tween, const T& target) {
    if (isVisible())
      tween.animateTo(target, this);
    else
      tween.jumpTo(target);
  }

  // The press action alone while `enabled`, for controls a click runs.
  [[nodiscard]] static QStringList pressActionWhile(bool enabled);

  // Draws the outer focus ring while focus is shown.
  void setFocusRingShape(double radius, double spread, double alpha);
  void refreshFocusRing();

  bool event(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool _hovered = false;
  FocusRing* _ring = nullptr;
  double _ringRadius = 8;
  double _ringSpread = 3;
  double _ringAlpha = 0;
};

// Installs the factory that exposes KitWidgets to assistive technology.
void installKitAccessibility();

// Takes a widget out of the accessibility tree (or puts it back) while it
// stays on screen: a page under a layer that takes over, a decorative caption
// whose text another node already says.
void setAccessibleHidden(QWidget* widget, bool hidden);
[[nodiscard]] bool isAccessibleHidden(const QObject* object);

// A live region's news: assistive technology hears the widget's name again
// (when it is on screen).
void announceAccessibleName(QWidget* widget);
// Told of every announcement as well, for tests: without a screen reader
// the accessibility layer is off and assistive technology hears nothing.
using AccessibleAnnouncementListener = void (*)(QWidget* widget);
void setAccessibleAnnouncementListener(AccessibleAnnouncementListener listener);
// For a live region that its view builds again on every change: remembers
// what was said last and announces the new region only when its name
// differs, once it is on screen. Held by the view that holds the regions.
class LiveRegionMemo {
 public:
  void announce(QWidget* region);

 private:
  QString _said;
};

// The page under a layer that takes over the window (a dialog, the welcome
// guide): while it lives, every other child of the layer's parent is out of
// the accessibility tree, so a screen reader reads the layer alone. Puts back
// only what it took out, so layers opened over each other unwind in any order.
class AccessiblePageCover {
 public:
  AccessiblePageCover() = default;
  explicit AccessiblePageCover(QWidget* layer) { cover(layer); }
  ~AccessiblePageCover() { uncover(); }
  AccessiblePageCover(const AccessiblePageCover&) = delete;
  AccessiblePageCover& operator=(const AccessiblePageCover&) = delete;

  void cover(QWidget* layer);
  void uncover();

 private:
  QList<QPointer<QWidget>> _hidden;
};

}  // namespace quorvel
