#pragma once

// The controls of the phone and tablet kit: buttons, icon buttons, badges,
// avatars, a switch, a segmented control, chips, a chip strip and a checkable
// row. Each draws itself from its properties and the token set in force and
// reports input through its callback; the screen that owns it keeps the
// state (a switch shows the value it is given, never its own). An absent
// callback is the disabled state.

#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/quorvel_type.h"
#include "ui/kit/pressable.h"

namespace quorvel {

enum class TButtonVariant { primary, outline, danger, ghost };

struct TButtonOptions {
  Icon icon;
  Icon trailingIcon;
  TButtonVariant variant = TButtonVariant::primary;
  double height = 44;
  // Takes the whole width offered, the content centred over it.
  bool expand = false;
  // Shows a spinner in place of the icon and refuses taps.
  bool busy = false;
  std::optional<double> fontSize;
  double inset = 18;  // between the edges and the content
  ColourRef borderColor;
};

class TButton : public TPressable {
  Q_OBJECT
 public:
  TButton(const QString& label, std::function<void()> onPressed, TButtonOptions options = {},
          QWidget* parent = nullptr);

  void setLabel(const QString& label);
  [[nodiscard]] QString label() const { return _label; }
  void setOnPressed(std::function<void()> onPressed);
  void setBusy(bool busy);
  [[nodiscard]] bool busy() const { return _options.busy; }
  // Has a handler and is not busy.
  [[nodiscard]] bool buttonEnabled() const { return bool(_onPressed) && !_options.busy; }
  [[nodiscard]] const TButtonOptions& options() const { return _options; }

  // The label's size: the given one, else 16 from a height of 52, 15 from
  // 48, 14 below; icons are 2 larger.
  static double fontSizeFor(double height, std::optional<double> fontSize);
  // The colours drawn now: fill, label.
  [[nodiscard]] QColor labelColour() const;
  [[nodiscard]] QColor restingFill() const;

  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QAccessible::State accessibleState() const override;

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;
  [[nodiscard]] double drawOpacity() const override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  [[nodiscard]] QuorvelTextStyle labelStyle() const;

  QString _label;
  std::function<void()> _onPressed;
  TButtonOptions _options;
  Pulse _spin{Millis(1000)};
};

struct TIconButtonOptions {
  double size = 44;
  double iconSize = 20;
  ColourRef color;       // of the icon; `ink` when null
  ColourRef background;  // transparent when null
  double radius = 12;
};

class TIconButton : public TPressable {
  Q_OBJECT
 public:
  TIconButton(const Icon& icon, const QString& tooltip, std::function<void()> onPressed,
              TIconButtonOptions options = {}, QWidget* parent = nullptr);
  void setOnPressed(std::function<void()> onPressed);
  // `inkFaint` without a handler, else the given colour, else `ink`.
  [[nodiscard]] QColor iconColour() const;

 protected:
  [[nodiscard]] QSizeF contentSize() const override { return {_options.size, _options.size}; }
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  Icon _icon;
  TIconButtonOptions _options;
};

enum class TBadgeTone { neutral, danger };

class TBadge : public KitWidget {
  Q_OBJECT
 public:
  TBadge(const QString& label, TBadgeTone tone = TBadgeTone::neutral, double height = 20,
         QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle style() const;
  QString _label;
  TBadgeTone _tone;
  double _height;
};

class TAvatar : public KitWidget {
  Q_OBJECT
 public:
  // `colour`: 6 or 8 hexadecimal digits (alpha first), "#" optional; any
  // other text takes the name's own colour.
  TAvatar(const QString& name, double size = 36, const std::optional<QString>& colour = {},
          QWidget* parent = nullptr);
  [[nodiscard]] QColor fillColour() const;
  [[nodiscard]] QString initials() const;
  // 18 from a size of 48, 12 below.
  static double initialsSize(double size) { return size >= 48 ? 18 : 12; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _name; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _name;
  double _size;
  std::optional<QString> _colour;
};

// The base of the kit's controls that take a tap on their whole area with
// their own recogniser (switch, check row, segments): mouse, touch and pen,
// slide-off cancels, Space and Enter press.
class TTapSurface : public KitWidget {
  Q_OBJECT
 public:
  explicit TTapSurface(QWidget* parent = nullptr);

 protected:
  // A tap at the point (in the widget); the control decides what it means.
  virtual void tapped(QPointF at) = 0;
  [[nodiscard]] virtual bool tappable() const { return true; }
  // The point a key press stands for.
  [[nodiscard]] virtual QPointF keyPoint() const { return rect().center(); }
  [[nodiscard]] bool surfacePressed() const { return _down; }
  virtual void pressChanged() { update(); }

  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void down(QPointF at);
  void move(QPointF at);
  void up(QPointF at);
  void cancel();
  bool _down = false;
};

class TSwitch : public TTapSurface {
  Q_OBJECT
 public:
  static constexpr Millis kSlide{140};
  TSwitch(bool value, std::function<void(bool)> onChanged, const QString& label, QWidget* parent = nullptr);
  // What the owner shows; the switch never changes by itself.
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged) { _onChanged = std::move(onChanged); }
  [[nodiscard]] bool value() const { return _value; }
  [[nodiscard]] QSize sizeHint() const override { return {51, 31}; }
  // Where the knob's left edge is drawn now.
  [[nodiscard]] double knobLeft() const;

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void tapped(QPointF at) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _value;
  std::function<void(bool)> _onChanged;
  Tween<double> _position{kSlide, Curve::easeOut};
  Tween<QColor> _track{kSlide};
};

struct TSegmentItem {
  QString label;
};

// The segmented control over positions; TSegmented<T> gives it values.
class TSegmentedBase : public TTapSurface {
  Q_OBJECT
 public:
  static constexpr Millis kSlide{120};
  TSegmentedBase(QList<TSegmentItem> items, int selected, std::function<void(int)> onChanged, double height,
                 QWidget* parent = nullptr);
  void setSelectedIndex(int index);
  [[nodiscard]] int selectedIndex() const { return _selected; }
  // An empty handler disables the control.
  void setIndexHandler(std::function<void(int)> onChanged);
  // Even segments while the longest label fits one; narrower, each segment
  // is as wide as its own label and the room left is shared, so a long
  // "Highlights · 12" beside a short "Summary" is not cut.
  [[nodiscard]] QRectF segmentRect(int index) const;
  [[nodiscard]] QSize sizeHint() const override;
  // The segments' labels are drawn in this, 6 in from each side of their segment.
  [[nodiscard]] static QuorvelTextStyle labelStyle(const QuorvelType& type);
  static constexpr double kLabelInset = 6;

  [[nodiscard]] int accessibleItemCount() const override { return int(_items.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void tapped(QPointF at) override;
  [[nodiscard]] bool tappable() const override { return bool(_onChanged); }
  [[nodiscard]] QPointF keyPoint() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<TSegmentItem> _items;
  int _selected;
  int _focusIndex = 0;
  std::function<void(int)> _onChanged;
  double _height;
  Tween<QRectF> _thumb{kSlide, Curve::easeOut};
};

template <class T>
struct TSegment {
  T value;
  QString label;
};

template <class T>
class TSegmented : public TSegmentedBase {
 public:
  // A tap on the segment already selected still reports its value.
  TSegmented(QList<TSegment<T>> segments, T value, std::function<void(T)> onChanged, double height = 36,
             QWidget* parent = nullptr)
      : TSegmentedBase(itemsOf(segments), indexOf(segments, value), handlerOf(segments, std::move(onChanged)),
                       height, parent),
        _segments(segments) {}
  void setValue(const T& value) { setSelectedIndex(indexOf(_segments, value)); }
  void setOnChanged(std::function<void(T)> onChanged) {
    setIndexHandler(handlerOf(_segments, std::move(onChanged)));
  }

 private:
  static QList<TSegmentItem> itemsOf(const QList<TSegment<T>>& segments) {
    QList<TSegmentItem> items;
    for (const TSegment<T>& segment : segments) items.append({segment.label});
    return items;
  }
  static int indexOf(const QList<TSegment<T>>& segments, const T& value) {
    for (qsizetype i = 0; i < segments.size(); ++i)
      if (segments[i].value == value) return int(i);
    return -1;
  }
  static std::function<void(int)> handlerOf(const QList<TSegment<T>>& segments,
                                            std::function<void(T)> onChanged) {
    if (!onChanged) return {};
    return [segments, onChanged](int index) { onChanged(segments[index].value); };
  }
  QList<TSegment<T>> _segments;
};

class TChip : public TPressable {
  Q_OBJECT
 public:
  TChip(const QString& label, bool selected, std::function<void()> onTap, const Icon& icon = {},
        double height = 32, QWidget* parent = nullptr);
  void setChipSelected(bool selected);
  [[nodiscard]] bool chipSelected() const { return _chipSelected; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  [[nodiscard]] QSizeF contentSize() const override;
  void paintContent(QPainter& painter, const QRectF& box) override;

 private:
  void refreshLook();
  QString _label;
  bool _chipSelected;
  Icon _icon;
  double _height;
};

// Chips in one horizontally scrolling row, 8 apart, inside the insets. Drags
// by mouse and touch scroll it.
class TChipStrip : public QScrollArea {
  Q_OBJECT
 public:
  explicit TChipStrip(QList<QWidget*> chips, QMargins insets = {}, QWidget* parent = nullptr);
  [[nodiscard]] QList<QWidget*> chips() const { return _chips; }
  [[nodiscard]] QSize sizeHint() const override;

 private:
  QList<QWidget*> _chips;
};

class TCheckRow : public TTapSurface {
  Q_OBJECT
 public:
  static constexpr Millis kFade{120};
  TCheckRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  void setValue(bool value);
  void setOnChanged(std::function<void(bool)> onChanged);
  [[nodiscard]] bool value() const { return _value; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override;
  void doAccessibleAction(const QString& name) override;

 protected:
  void tapped(QPointF at) override;
  [[nodiscard]] bool tappable() const override { return bool(_onChanged); }
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle labelStyle() const;
  QString _label;
  bool _value;
  std::function<void(bool)> _onChanged;
  Tween<QColor> _box{kFade};
};

// Makes a scroll area's viewport scroll by touch and by a mouse drag, with
// the kinetic fling of QScroller.
void enableTouchScrolling(QAbstractScrollArea* area);
// Ends a fling still running, so a scroll the program makes stays made.
void stopTouchScrolling(QAbstractScrollArea* area);

// Lets the page behind a scroll area show through its viewport and content,
// whenever the content is set. No style sheet: one on the area passes its
// rules down to the scroll bars, which it then draws as the desktop's, with
// arrow buttons and a filled groove, in place of the kit's thin bar.
void clearScrollBackground(QAbstractScrollArea* area);

// A page's content while its first load runs: a spinner in the middle.
QWidget* pageLoadingSpinner();
// A sheet's list of choices: as high as `content`, up to `maxHeight`; beyond
// that it scrolls by finger and by mouse drag.
QScrollArea* boundedScrollList(QWidget* content, int maxHeight);
// Puts `content` in the scroll area in place of what it showed, scrolled to
// `offset` (read before the old content changed), so a page built again
// keeps its place.
void setScrolledContent(QScrollArea* area, QWidget* content, int offset);

}  // namespace quorvel
