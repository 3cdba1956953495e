#pragma once

// Navigation and grouping of the desktop pages: SideNav (a titled vertical
// list of sections), UnderlineTabs (a tab bar whose selected tab is
// underlined), CountPill, DSectionCard (a titled card of rows) and
// SectionDivider. SideNav and UnderlineTabs are controlled, with roving
// keyboard focus: the caller passes the value and receives the choice.

#include <functional>
#include <optional>

#include "design/frame_clock.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_controls.h"

class QVBoxLayout;

namespace quorvel {

class DIconButton;
class DMenu;
class TextLabel;

// A small count badge: the text when given, else the count.
class CountPill : public KitWidget {
  Q_OBJECT
 public:
  explicit CountPill(std::optional<QString> text, int count = 0, QWidget* parent = nullptr);
  [[nodiscard]] QString shown() const { return _text.value_or(QString::number(_count)); }
  // Shows the number (dropping any text).
  void setCount(int count) {
    _text.reset();
    _count = count;
    updateGeometry();
    update();
  }
  // The pill's size for a text, as the tabs measure it.
  static QSizeF measure(const QuorvelType& type, const QString& text);
  static void paint(QPainter& painter, const QRectF& box, const QuorvelType& type, const QString& text);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QString> _text;
  int _count;
};

// --- SideNav --------------------------------------------------------------------------------

class SideNavBase : public KitWidget {
  Q_OBJECT
 public:
  struct Item {
    QString label;
    Icon icon;
  };
  SideNavBase(const QString& title, const QString& subtitle, QWidget* footer, double width, QWidget* parent);

  [[nodiscard]] int count() const { return int(_items.size()); }
  [[nodiscard]] int selectedIndex() const { return _selected; }
  [[nodiscard]] int focusIndex() const { return _focus; }
  [[nodiscard]] QWidget* list() const;
  [[nodiscard]] QRectF rowRect(int index) const;

 protected:
  void setItemViews(QList<Item> items);
  void setSelectedIndex(int index);
  void setChoose(std::function<void(int)> choose) { _choose = std::move(choose); }
  [[nodiscard]] virtual bool isCurrent(int index) const = 0;
  void themeChanged() override;

 private:
  class List;
  friend class List;
  void select(int index);
  void step(int delta);
  void refresh();

  QList<Item> _items;
  int _selected = -1;
  int _focus = -1;
  int _hovered = -1;
  std::function<void(int)> _choose;
  List* _list;
  QList<Tween<QColor>> _fills;
};

template <class T>
class SideNav : public SideNavBase {
 public:
  SideNav(const QString& title, const QString& subtitle, QList<DOption<T>> items, T value,
          std::function<void(T)> onChanged, QWidget* footer = nullptr, double width = 212,
          QWidget* parent = nullptr)
      : SideNavBase(title, subtitle, footer, width, parent),
        _value(std::move(value)),
        _onChanged(std::move(onChanged)) {
    setChoose([this](int index) { reportChoice(_onChanged, _entries.at(index).value); });
    setItems(std::move(items));
  }
  void setItems(QList<DOption<T>> items) {
    _entries = std::move(items);
    QList<Item> views;
    for (const auto& item : _entries) views.append({item.label, item.icon});
    setItemViews(std::move(views));
    resolve();
  }
  void setValue(T value) {
    _value = std::move(value);
    resolve();
  }

 protected:
  bool isCurrent(int index) const override { return _entries.at(index).value == _value; }

 private:
  void resolve() { setSelectedIndex(indexOfValue(_entries, _value)); }
  QList<DOption<T>> _entries;
  T _value;
  std::function<void(T)> _onChanged;
};

// --- UnderlineTabs ----------------------------------------------------------------------------

template <class T>
struct UnderlineTab {
  T value;
  QString label;
  Icon icon = {};
  std::optional<int> count = {};
  std::optional<QString> badge = {};
  bool enabled = true;
};

class UnderlineTabsBase : public KitWidget {
  Q_OBJECT
 public:
  struct Tab {
    QString label;
    Icon icon;
    std::optional<QString> pill;  // the badge, else the count, as text
    bool enabled = true;
  };
  explicit UnderlineTabsBase(QWidget* trailing, QWidget* parent);

  [[nodiscard]] int count() const { return int(_tabs.size()); }
  [[nodiscard]] int selectedIndex() const { return _selected; }
  [[nodiscard]] int focusIndex() const { return _focus; }
  [[nodiscard]] QWidget* strip() const;
  [[nodiscard]] QRectF tabRect(int index) const;
  [[nodiscard]] QString pillText(int index) const { return _tabs.at(index).pill.value_or(QString()); }
  // Shown only while some tab lies past the bar's edge; its menu lists the
  // tabs that are cut or out of sight, so each one stays reachable by mouse.
  [[nodiscard]] DIconButton* moreButton() const { return _more; }
  [[nodiscard]] DMenu* moreMenu() const { return _moreMenu; }
  // The tabs not wholly in sight, in their order.
  [[nodiscard]] QList<int> hiddenTabs() const;
  // How far the strip is scrolled: always the left edge of a tab, so no tab
  // shows cut at the bar's left edge.
  [[nodiscard]] double scrollOffset() const { return _offset; }
  // The part of the bar the tabs show through.
  [[nodiscard]] QWidget* viewport() const;

 protected:
  void setTabViews(QList<Tab> tabs);
  void setSelectedIndex(int index);
  void setChoose(std::function<void(int)> choose) { _choose = std::move(choose); }
  [[nodiscard]] virtual bool isCurrent(int index) const = 0;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Strip;
  class Viewport;
  friend class Strip;
  friend class Viewport;
  void select(int index);
  void step(int delta);
  void selectEnd(bool last);
  void refresh();
  void updateOverflow();
  void toggleMoreMenu();
  // Scrolls so that tab `current` shows whole (none for -1), from a tab edge.
  void placeStrip(int current);
  void scrollByTabs(int steps);
  [[nodiscard]] double lastOffset() const;

  QList<Tab> _tabs;
  int _selected = -1;
  int _focus = -1;
  int _hovered = -1;
  std::function<void(int)> _choose;
  Strip* _strip;
  Viewport* _viewport;
  double _offset = 0;
  int _placedFor = -1;  // the tab the offset was last chosen for
  DIconButton* _more;
  DMenu* _moreMenu;
};

template <class T>
class UnderlineTabs : public UnderlineTabsBase {
 public:
  UnderlineTabs(QList<UnderlineTab<T>> tabs, T value, std::function<void(T)> onChanged,
                QWidget* trailing = nullptr, QWidget* parent = nullptr)
      : UnderlineTabsBase(trailing, parent), _value(std::move(value)), _onChanged(std::move(onChanged)) {
    setChoose([this](int index) { reportChoice(_onChanged, _entries.at(index).value); });
    setTabs(std::move(tabs));
  }
  void setTabs(QList<UnderlineTab<T>> tabs) {
    _entries = std::move(tabs);
    QList<Tab> views;
    for (const auto& tab : _entries) {
      std::optional<QString> pill = tab.badge;
      if (!pill && tab.count) pill = QString::number(*tab.count);
      views.append({tab.label, tab.icon, pill, tab.enabled});
    }
    setTabViews(std::move(views));
    resolve();
  }
  void setValue(T value) {
    _value = std::move(value);
    resolve();
  }

 protected:
  bool isCurrent(int index) const override { return _entries.at(index).value == _value; }

 private:
  void resolve() { setSelectedIndex(indexOfValue(_entries, _value)); }
  QList<UnderlineTab<T>> _entries;
  T _value;
  std::function<void(T)> _onChanged;
};

// --- Cards and dividers ---------------------------------------------------------------------

class DSectionCard : public KitWidget {
  Q_OBJECT
 public:
  DSectionCard(const QString& title, QList<QWidget*> rows, QWidget* trailing = nullptr,
               QWidget* footer = nullptr, QMargins headerInset = QMargins(20, 16, 20, 16),
               QWidget* parent = nullptr);
  [[nodiscard]] int separatorCount() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* _content;
};

class SectionDivider : public KitWidget {
  Q_OBJECT
 public:
  explicit SectionDivider(const QString& label, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Heading; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _label;
};

}  // namespace quorvel
