#pragma once

// The choice controls of the desktop pages: DSegmented over DOption values,
// the DToggle switch (recoloured under a DToggleTone) and its labelled
// DToggleRow, DCheckbox and DSlider. All are controlled: they draw the value
// the caller gives and report the user's choice; none changes its own value.

#include <QList>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"

namespace quorvel {

class TextLabel;

// One choice of a segmented control or a side navigation.
template <class T>
struct DOption {
  T value;
  QString label;
  Icon icon = {};
  QString tooltip = {};
  // Shown, with its tooltip saying why, but not choosable.
  bool disabled = false;
};

// The index of the first choice that holds `value`, else -1: the typed
// choice widgets select by value over their untyped, index-based bases.
template <class Choice, class T>
int indexOfValue(const QList<Choice>& choices, const T& value) {
  for (int i = 0; i < choices.size(); ++i) {
    if (choices.at(i).value == value) return i;
  }
  return -1;
}

// Reports a choice through a copy of the callback, so that the callback may
// replace the widget's own one (or the widget's choices) while it runs.
template <class T>
void reportChoice(const std::function<void(T)>& onChanged, const T& value) {
  if (!onChanged) return;
  const auto callback = onChanged;
  callback(value);
}

// The raised shadow of a selected segment: the token set's `raised` shadow
// and a 1-pixel `borderStrong` ring.
QuorvelShadows dRaisedShadow(const QuorvelTokens& tokens);

// The untyped part of DSegmented: options by index.
class DSegmentedBase : public KitWidget {
  Q_OBJECT
 public:
  struct Segment {
    QString label;
    Icon icon;
    QString tooltip;
    bool disabled = false;
  };

  explicit DSegmentedBase(QWidget* parent = nullptr);

  void setSegmentHeight(double height);
  void setFontSize(double size);
  void setExpand(bool expand);
  void setHorizontalInset(double inset);
  void setIconsOnly(bool iconsOnly);
  void setShowIcons(bool showIcons);

  [[nodiscard]] int count() const { return int(_segments.size()); }
  [[nodiscard]] int selectedIndex() const { return _selected; }
  // The segment keyboard focus is on while the control has focus.
  [[nodiscard]] int focusIndex() const { return _focus; }
  [[nodiscard]] bool isReadOnly() const { return !_choose; }
  // Whether the segment can be chosen: the control takes choices and the
  // segment is not disabled.
  [[nodiscard]] bool isChoosable(int index) const;
  // Each segment's box in the control's coordinates.
  [[nodiscard]] QList<QRectF> segmentRects() const;
  // The expand weight of a segment: 1 with iconsOnly, else label length + 4.
  [[nodiscard]] double weight(int index) const;
  [[nodiscard]] QString tooltipAt(int index) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
  [[nodiscard]] QString accessibleValue() const override;
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] int accessibleItemCount() const override { return count(); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void setSegments(QList<Segment> segments);
  void setSelectedIndex(int index);
  void setChoose(std::function<void(int)> choose);
  // Reports the option at the index when its value differs from the current one.
  virtual bool isCurrent(int index) const = 0;

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void interactionChanged() override { refresh(); }
  void themeChanged() override;

 private:
  [[nodiscard]] double naturalWidth(int index) const;
  [[nodiscard]] int segmentAt(QPointF point) const;
  void step(int delta);
  void refresh();

  QList<Segment> _segments;
  int _selected = -1;
  int _focus = 0;
  int _hovered = -1;
  int _pressed = -1;
  std::function<void(int)> _choose;
  double _height = 28;
  double _fontSize = 12;
  bool _expand = false;
  double _inset = 10;
  bool _iconsOnly = false;
  bool _showIcons = false;
  QList<Tween<QColor>> _fills;
};

template <class T>
class DSegmented : public DSegmentedBase {
 public:
  explicit DSegmented(QList<DOption<T>> options = {}, std::optional<T> value = {},
                      std::function<void(T)> onChanged = {}, QWidget* parent = nullptr)
      : DSegmentedBase(parent) {
    setOptions(std::move(options));
    setValue(std::move(value));
    setOnChanged(std::move(onChanged));
  }

  void setOptions(QList<DOption<T>> options) {
    _options = std::move(options);
    QList<Segment> segments;
    for (const auto& option : _options)
      segments.append({option.label, option.icon, option.tooltip, option.disabled});
    setSegments(std::move(segments));
    resolveSelection();
  }
  void setValue(std::optional<T> value) {
    _value = std::move(value);
    resolveSelection();
  }
  [[nodiscard]] const std::optional<T>& value() const { return _value; }
  // Absent makes the control read-only.
  void setOnChanged(std::function<void(T)> onChanged) {
    _onChanged = std::move(onChanged);
    if (!_onChanged) {
      setChoose({});
      return;
    }
    setChoose([this](int index) { reportChoice(_onChanged, _options.at(index).value); });
  }

 protected:
  bool isCurrent(int index) const override { return _value && _options.at(index).value == *_value; }

 private:
  void resolveSelection() { setSelectedIndex(_value ? indexOfValue(_options, *_value) : -1); }

  QList<DOption<T>> _options;
  std::optional<T> _value;
  std::function<void(T)> _onChanged;
};

// Recolours the switches below it while they are on.
class DToggleTone : public QWidget {
  Q_OBJECT
 public:
  explicit DToggleTone(ColourRef colour, QWidget* parent = nullptr);
  void setColour(ColourRef colour);
  [[nodiscard]] ColourRef colour() const { return _colour; }
  // The colour of the nearest tone above the widget; null when there is none.
  static ColourRef of(const QWidget* widget);

 private:
  ColourRef _colour;
};

class DToggle : public KitWidget {
  Q_OBJECT
 public:
  explicit DToggle(bool value = false, std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);
  void setValue(bool value);
  [[nodiscard]] bool value() const { return _value; }
  void setOnChanged(std::function<void(bool)> onChanged);
  void setCompact(bool compact);
  void setSemanticLabel(const QString& label) { setAccessibleName(label); }
  [[nodiscard]] bool isActionable() const { return bool(_onChanged); }
  [[nodiscard]] double opacity() const { return isActionable() ? 1.0 : 0.6; }
  [[nodiscard]] QSizeF trackSize() const;
  [[nodiscard]] double knobSize() const { return _compact ? 16 : 18; }
  // The knob's shadow colour: the raised shadow's opacity × 3, at most 0.24.
  static QColor knobShadowColour(const QuorvelTokens& tokens);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void themeChanged() override { refresh(); }

 private:
  friend class DToggleTone;
  void refresh();
  void toggle();

  bool _value;
  std::function<void(bool)> _onChanged;
  bool _compact = false;
  Tween<QColor> _track{Millis(150)};
  Tween<double> _knob{Millis(150), Curve::easeOut};
};

// A settings row: title and description on the left, a switch on the right.
class DToggleRow : public KitWidget {
  Q_OBJECT
 public:
  DToggleRow(const QString& title, const QString& description, bool value,
             std::function<void(bool)> onChanged = {}, QMargins inset = QMargins(0, 12, 0, 12),
             bool showDivider = false, QWidget* parent = nullptr);
  [[nodiscard]] DToggle* toggle() const { return _toggle; }
  void setValue(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DToggle* _toggle;
  bool _divider;
};

class DCheckbox : public KitWidget {
  Q_OBJECT
 public:
  explicit DCheckbox(bool value = false, std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);
  void setValue(bool value);
  [[nodiscard]] bool value() const { return _value; }
  void setOnChanged(std::function<void(bool)> onChanged);
  // A box that stands alone (not inside a row that takes the focus itself)
  // is a Tab stop while it can be changed, and Space or Enter toggles it.
  void setKeyboardFocusable(bool focusable);

  [[nodiscard]] QSize sizeHint() const override { return {18, 18}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshFocus();

  bool _value;
  std::function<void(bool)> _onChanged;
  bool _keyboardFocusable = false;
};

class DSlider : public KitWidget {
  Q_OBJECT
 public:
  DSlider(double value, double min, double max, std::function<void(double)> onChanged = {},
          std::function<void(double)> onChangeEnd = {}, QWidget* parent = nullptr);
  void setValue(double value);
  [[nodiscard]] double value() const { return _value; }
  // The value the thumb is drawn at: the value clamped to the range.
  [[nodiscard]] double shownValue() const;
  void setRange(double min, double max);
  void setDivisions(std::optional<int> divisions);
  void setShowTicks(bool show);
  void setOnChanged(std::function<void(double)> onChanged);
  void setOnChangeEnd(std::function<void(double)> onChangeEnd) { _onChangeEnd = std::move(onChangeEnd); }
  [[nodiscard]] bool isActionable() const { return bool(_onChanged); }
  // The thumb's centre for the shown value.
  [[nodiscard]] double thumbX() const;

  [[nodiscard]] QSize sizeHint() const override { return {200, 28}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Slider; }
  [[nodiscard]] QString accessibleValue() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;
  [[nodiscard]] std::optional<AccessibleNumber> accessibleNumber() const override;
  void setAccessibleNumber(double value) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] double valueAt(double x) const;
  [[nodiscard]] double snapped(double value) const;
  [[nodiscard]] double keyStep() const;
  void report(double value);
  // A step from the keyboard or assistive technology: reported, then ended.
  void step(double delta);

  double _value, _min, _max;
  std::optional<int> _divisions;
  bool _showTicks = false;
  bool _dragging = false;
  std::function<void(double)> _onChanged, _onChangeEnd;
};

}  // namespace quorvel
