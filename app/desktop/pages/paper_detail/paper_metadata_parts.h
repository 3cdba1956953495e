/*
 * Small widgets that mostly paint themselves, plus a grid that positions child widgets without a
 * QLayout. Setters store a value and ask for a repaint, and painting reads the current tokens each
 * time, so colours are not cached. The read-only value differs: it shows its text in a child
 * label, which must be restyled when the theme changes. In the two clickable rows, mouse, keyboard
 * and accessibility input all end in one stored callback.
 */
#pragma once

// The metadata tab's own parts: the grid its cards flow in, the card frame,
// the thin share bar, the section list's entries, a read-only value that
// copies on a click, the statistics tiles and the source rows. Only the tab
// and its files include this.

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "widgets/text_label.h"

namespace quorvel {

// Lays its children out in rows: each child is either a cell of a column
// grid or (property "wide") a whole row; `columnsFor` gives the columns for a
// width.
class FlowGrid : public QWidget {
 public:
  FlowGrid(std::function<int(double)> columnsFor, int gapX, int gapY, QWidget* parent)
      : QWidget(parent), _columnsFor(std::move(columnsFor)), _gapX(gapX), _gapY(gapY) {
    // The height depends on the width, and a parent layout calls heightForWidth only if the size
    // policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Changing a widget's parent hides it, so the child is shown again before relayout, which skips
  // hidden items. The "wide" property must also be set by then, because place reads it. The grid
  // keeps the plain pointer and never drops it, so a child has to live as long as the grid.
  void add(QWidget* child, bool wide = false) {
    child->setParent(this);
    child->setProperty("wide", wide);
    _items.append(child);
    child->show();
    relayout();
  }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return place(width, false); }
  [[nodiscard]] QSize sizeHint() const override { return {400, heightForWidth(400)}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {100, 0}; }
  // Moves the children at the present width, then tells the parent layout that the height may have
  // changed.
  void relayout() {
    place(width(), true);
    updateGeometry();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }
  bool event(QEvent* event) override {
    // With no QLayout here, Qt posts this event to the grid when a child's size hint or visibility
    // changes, so the grid has to place its children again itself.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return QWidget::event(event);
  }

 private:
  // Walks the children once, both to measure and to position them, so the height reported for a
  // width matches the real layout. With apply false nothing moves. Returns the total height
  // without a trailing gap, or 0 when no child is shown. columnsFor must return at least 1, since
  // its result is a divisor.
  int place(int width, bool apply) const {
    const int n = _columnsFor(width);
    // For example, 400 wide with three columns and a gap of 10 gives (400 - 20) / 3, about 126.67.
    const double cell = (width - (n - 1) * _gapX) / double(n);
    double x = 0;
    int y = 0, rowHeight = 0, column = 0;
    bool any = false;
    for (QWidget* item : _items) {
      // A hidden child takes no cell, so the ones after it move up.
      if (item->isHidden()) continue;
      // In a single column each child takes the whole width.
      const bool wide = item->property("wide").toBool() || n == 1;
      // A wide child starts a new row unless the current one is still empty. With two columns, a
      // cell followed by a wide child leaves the second cell blank, and the wide child goes below.
      if ((wide && column > 0) || column >= n) {
        y += rowHeight + _gapY;
        rowHeight = 0;
        column = 0;
        x = 0;
      }
      // The width is rounded down while x keeps its fraction, so rounding errors do not add up.
      // Cells of 126.67 with a gap of 10 start at 0, 137 and 273, each 126 wide, and the last ends
      // at 399 of 400.
      const int w = wide ? width : int(std::floor(cell));
      const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
      if (apply) item->setGeometry(int(std::round(x)), y, w, h);
      rowHeight = std::max(rowHeight, h);
      any = true;
      if (wide) {
        // Marks the row as full, so the next child of either kind starts below.
        column = n;
      } else {
        ++column;
        x += cell + _gapX;
      }
    }
    return any ? y + rowHeight : 0;
  }

  std::function<int(double)> _columnsFor;
  int _gapX, _gapY;
  QList<QWidget*> _items;
};

// A bordered card: icon tile, title, count / fill meter / note, divider, body.
class MetaCardFrame : public KitWidget {
 public:
  MetaCardFrame(QWidget* parent) : KitWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The half-pixel inset keeps an outline drawn along the edge inside the widget.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radii.card, t.surface, t.border);
    // Starts and stops one pixel in, leaving the side borders unbroken.
    if (_dividerY > 0) painter.fillRect(QRectF(1, _dividerY, width() - 2, 1), t.divider);
  }

 public:
  // Distance of the divider from the top, set from outside; 0 or less draws none. Assigning it
  // does not schedule a repaint.
  int _dividerY = 0;
};

// A thin bar filled over a share of its width.
class ShareBar : public KitWidget {
 public:
  // A width of 0 or less leaves the width to the surrounding layout.
  ShareBar(double width, QWidget* parent) : KitWidget(parent) {
    setFixedHeight(4);
    if (width > 0) setFixedWidth(int(width));
  }
  // Clamped so that the fill cannot run past the track: 1.3 is stored as 1.
  void setShare(double share) {
    _share = std::clamp(share, 0.0, 1.0);
    update();
  }
  [[nodiscard]] double share() const { return _share; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    paintBox(painter, track, 2, tokens().fillStrong);
    if (_share > 0)
      paintBox(painter, QRectF(0, 0, track.width() * _share, track.height()), 2, tokens().accent);
  }

 private:
  double _share = 0;
};

// One navigation row: icon, label, count; a click jumps to its card.
class NavEntry : public KitWidget {
 public:
  // onTap is called without a check, so it must not be empty.
  NavEntry(Icon icon, QString label, std::function<void()> onTap, QWidget* parent)
      : KitWidget(parent), _icon(icon), _label(std::move(label)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint on enter and leave, which the hover colours in paintEvent rely on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(_label);
  }
  // The count is part of the preferred width, so the layout is told as well as the painter.
  void setCount(const QString& count) {
    _count = count;
    updateGeometry();
    update();
  }
  [[nodiscard]] QSize sizeHint() const override {
    const auto label = type().sans(12.5, {.height = 1.3});
    const auto mono = type().mono(11);
    // Uses the same offsets as paintEvent, where the label starts at 10 + 14 + 8 = 32; change both
    // together. A label 60 wide with a count 15 wide needs 32 + 60 + 23 + 10 = 125.
    const double w =
        10 + 14 + 8 + textWidth(_label, label) + (_count.isEmpty() ? 0 : 8 + textWidth(_count, mono)) + 10;
    return {int(std::ceil(w)), 30};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { _onTap(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    if (isHovered()) paintBox(painter, QRectF(rect()), 6, t.rowHover);
    paintIcon(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), _icon, 14, t.inkMeta);
    const auto mono = type().mono(11, {.colour = t.inkMeta});
    // Includes the gap of 8 before the count. In a row 200 wide with a count 15 wide this is 23,
    // so the label runs from 32 to 167 and the right-aligned count ends at 190.
    const double countWidth = _count.isEmpty() ? 0 : textWidth(_count, mono) + 8;
    paintText(painter, QRectF(32, 0, width() - 32 - 10 - countWidth, height()), _label,
              type().sans(12.5, {.colour = isHovered() ? t.ink : t.inkSecondary, .height = 1.3}),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    if (!_count.isEmpty())
      paintText(painter, QRectF(width() - 10 - countWidth, 0, countWidth, height()), _count, mono,
                {.alignment = Qt::AlignRight | Qt::AlignVCenter, .wrap = false});
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) _onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)
      _onTap();
    else
      KitWidget::keyPressEvent(event);
  }

 private:
  Icon _icon;
  QString _label, _count;
  std::function<void()> _onTap;
};

// A read-only value box; "—" in the placeholder colour when empty. The value
// is selectable, so a reader who may not edit it can still copy part of it.
class ReadOnlyValue : public KitWidget {
 public:
  ReadOnlyValue(bool mono, bool multiline, QWidget* parent)
      : KitWidget(parent), _mono(mono), _multiline(multiline) {
    setMinimumHeight(34);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Only a multiline box grows with its text; a single line stays at the fixed hint.
    policy.setHeightForWidth(multiline);
    setSizePolicy(policy);
    _label = plainLabel({}, this);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _label->setWordWrap(multiline);
    _label->setAlignment(Qt::AlignLeft | (multiline ? Qt::AlignTop : Qt::AlignVCenter));
    // One line is cut at the box's edge rather than widening it.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _label->hide();
    // Gives the label its first font and palette, so it must come after the label is created.
    themeChanged();
  }
  // The label gets its text before updateGeometry, because heightForWidth measures the label.
  // Empty text hides the label, and paintEvent draws a dash without a box instead.
  void setText(const QString& text) {
    _text = text;
    _label->setText(text);
    _label->setVisible(!text.isEmpty());
    setAccessibleName(text);
    placeLabel();
    updateGeometry();
    update();
  }
  [[nodiscard]] QLabel* label() const { return _label; }
  [[nodiscard]] QSize sizeHint() const override { return {200, 34}; }
  [[nodiscard]] bool hasHeightForWidth() const override { return _multiline; }
  // The 20 and 16 are the margins that placeLabel leaves: 10 on each side, 8 above and below. At
  // width 220 the label is measured at 200; a label height of 40 gives 56, while 15 gives only 31
  // and is raised to 34.
  [[nodiscard]] int heightForWidth(int w) const override {
    if (!_multiline || _text.isEmpty()) return 34;
    return std::max(34, _label->heightForWidth(std::max(1, w - 20)) + 16);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  [[nodiscard]] QuorvelTextStyle style() const {
    return _mono ? type().mono(12, {.colour = tokens().ink, .height = 1.4})
                 : type().sans(13, {.height = 1.45});
  }
  // The label stores its font and palette rather than reading tokens when it paints, so both are
  // set again here.
  void themeChanged() override {
    const QuorvelTextStyle text = style();
    _label->setFont(text.font());
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, text.colour);
    palette.setColor(QPalette::Text, text.colour);
    palette.setColor(QPalette::Highlight, withAlpha(tokens().focusRing, 0.22));
    // Selected text keeps its normal colour, because the highlight behind it is only a faint tint.
    palette.setColor(QPalette::HighlightedText, text.colour);
    _label->setPalette(palette);
    updateGeometry();
  }
  void resizeEvent(QResizeEvent* event) override {
    KitWidget::resizeEvent(event);
    placeLabel();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    if (_text.isEmpty()) {
      paintText(painter, QRectF(rect()).adjusted(10, 0, -10, 0), QStringLiteral("—"),
                style().withColour(t.inkFaint), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
      return;
    }
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.fill, t.border);
  }

 private:
  // The multiline margins must agree with heightForWidth, or wrapped text would be cut off.
  void placeLabel() {
    // A single line keeps the right side free for the copy button.
    _label->setGeometry(rect().adjusted(10, _multiline ? 8 : 0, _multiline ? -10 : -34, _multiline ? -8 : 0));
  }

  bool _mono, _multiline;
  QString _text;
  QLabel* _label = nullptr;
};

// The style is passed as a function of the type set, so no colour is fixed here. The parent owns
// the returned label.
inline TextLabel* mutedText(const QString& text, QWidget* parent) {
  auto* label = new TextLabel(
      text, [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkMeta, .height = 1.45}); },
      parent);
  return label;
}

// One tile of the document statistics.
class StatTile : public KitWidget {
 public:
  StatTile(QString label, QString tooltip, QWidget* parent) : KitWidget(parent), _label(std::move(label)) {
    setToolTip(plainToolTip(tooltip));
    // Fits the two text lines painted below: the value spans 8 to 34 and the label 36 to 54,
    // leaving 8 at the bottom.
    setFixedHeight(62);
  }
  // Rebuilds the accessible name too, so a screen reader gets label and value together, such as
  // "Pages 12".
  void setValue(const QString& value) {
    _value = value;
    setAccessibleName(_label + QLatin1Char(' ') + value);
    update();
  }
  [[nodiscard]] QSize sizeHint() const override { return {110, 62}; }
  [[nodiscard]] QString value() const { return _value; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto& t = tokens();
    // A separator on the right edge, stopping 8 short of the top and bottom.
    painter.fillRect(QRectF(width() - 1, 8, 1, height() - 16), t.divider);
    auto big = type().sans(20, {.height = 1.2, .weight = 500});
    paintText(painter, QRectF(12, 8, width() - 24, 26), _value, big, {.wrap = false});
    paintText(painter, QRectF(12, 36, width() - 24, 18), _label, type().sans(12, {.colour = t.inkMeta}),
              {.maxLines = 1, .wrap = false});
  }

 private:
  QString _label, _value;
};

// One row of the sources card: icon, label over detail, "Open".
class LinkRow : public KitWidget {
 public:
  // The action may be empty; the row is then still drawn, but pressing it does nothing.
  LinkRow(Icon icon, QString label, std::function<void()> action, QWidget* parent)
      : KitWidget(parent), _icon(icon), _label(std::move(label)), _action(std::move(action)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(52);
  }
  // Replaces detail and action together, so the row never shows one target while opening another.
  void set(const QString& detail, std::function<void()> action) {
    _detail = detail;
    _action = std::move(action);
    setAccessibleName(_label + QLatin1Char(' ') + detail);
    update();
  }
  [[nodiscard]] QString detail() const { return _detail; }
  // Mouse, keyboard and accessibility presses all come through here, so the check for an empty
  // action is needed only once.
  void activate() {
    if (_action) _action();
  }
  [[nodiscard]] QSize sizeHint() const override { return {380, 52}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { activate(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, isHovered() ? t.surface : t.fill,
             isHovered() ? t.focusRing : t.border);
    paintIcon(painter, QRectF(12, (height() - 16) / 2.0, 16, 16), _icon, 16, t.inkMeta);
    const auto open = type().sans(12, {.colour = t.accent, .weight = 600});
    // The word, a gap of 4 and the icon of 12.
    const double openWidth = textWidth(QStringLiteral("Open"), open) + 4 + 12;
    // The 24 is the right margin of 12 plus a gap of 12 before "Open". If that word is 30 wide in
    // a row of 380, the text spans 38 to 310, "Open" 322 to 352 and the icon 356 to 368.
    paintText(painter, QRectF(38, 8, width() - 38 - openWidth - 24, 18), _label,
              type().sans(13, {.height = 1.3, .weight = 500}), {.maxLines = 1, .wrap = false});
    paintText(painter, QRectF(38, 27, width() - 38 - openWidth - 24, 16), _detail,
              type().mono(11, {.colour = t.inkMeta}), {.maxLines = 1, .wrap = false});
    const double x = width() - 12 - openWidth;
    paintText(painter, QRectF(x, 0, openWidth - 16, height()), QStringLiteral("Open"), open,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    paintIcon(painter, QRectF(width() - 12 - 12, (height() - 12) / 2.0, 12, 12), icons::externalLink, 12,
              t.accent);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off the row before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)
      activate();
    else
      KitWidget::keyPressEvent(event);
  }

 private:
  Icon _icon;
  QString _label, _detail;
  std::function<void()> _action;
};

// Gives the fallback when the code point has no matching icon.
inline Icon iconOr(char32_t codePoint, Icon fallback) {
  return iconForCodePoint(codePoint).value_or(fallback);
}

}  // namespace quorvel
