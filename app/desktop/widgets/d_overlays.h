#pragma once

// The desktop kit's overlays: the dialog frame DDialog, showDDialog to show a
// dialog over the window and await its result, the ready-made confirmDialog,
// and the anchored drop-down DMenu with its entries and rules.

#include <QMargins>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "widgets/modal_route.h"

namespace quorvel {

class TextLabel;

// The frame of a dialog: title, body, and a footer of actions aligned right.
class DDialog : public KitWidget {
  Q_OBJECT
 public:
  DDialog(const QString& title, QWidget* body, QList<QWidget*> actions = {}, double width = 420,
          QMargins padding = QMargins(24, 24, 24, 24), QWidget* parent = nullptr);
  [[nodiscard]] bool hasFooter() const { return _hasFooter; }
  [[nodiscard]] QWidget* body() const { return _body; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* _body;
  bool _hasFooter;
};

using DialogBuilder = std::function<QWidget*(ModalRoute& route)>;

// Opens a modal route over the window of `context` with the content the
// builder makes; the content closes it through the route. Dismissible routes
// close without a value on Escape and on a click on the barrier.
QCoro::Task<std::optional<QVariant>> showDDialogRoute(QWidget* context, DialogBuilder builder,
                                                      bool dismissible = true);

template <class T>
QCoro::Task<std::optional<T>> showDDialog(QWidget* context, DialogBuilder builder, bool dismissible = true) {
  const std::optional<QVariant> result = co_await showDDialogRoute(context, std::move(builder), dismissible);
  if (!result || !result->template canConvert<T>()) co_return std::nullopt;
  co_return result->template value<T>();
}

// True only when the confirming button was pressed.
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                bool danger = false, double width = 420);

// --- Menus ---------------------------------------------------------------------------------

struct DMenuItem {
  bool divider = false;
  QString label;
  // A line or two under the label, in smaller type; the label is then
  // semi-bold and the row grows to hold both.
  QString description;
  Icon icon;
  QString trailing;
  Action onSelected;
  bool danger = false;
  bool current = false;
  bool enabled = true;
  bool checked = false;
  // False for an action below the choices of a checkable menu: it shows its
  // icon in the check's place and has no checked state.
  bool checkable = true;
  QString sectionLabel;

  // A rule, headed by a section label when one is given.
  static DMenuItem rule(const QString& sectionLabel = {});
  // The row can be chosen: enabled and with an action.
  [[nodiscard]] bool choosable() const { return !divider && enabled && bool(onSelected); }
};

// A 1-pixel `border` line with 4 pixels above and below.
class DMenuDivider : public KitWidget {
  Q_OBJECT
 public:
  explicit DMenuDivider(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {40, 9}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class DMenuPanel;

struct DMenuOptions {
  QString caption;  // small monospaced label at the top
  QString title;    // bold heading of at most two lines
  double width = 220;
  bool checkable = false;
  QPoint alignmentOffset = QPoint(0, 6);
  // Hangs the menu from the anchor's right edge (a button at a row's end)
  // rather than from its left.
  bool alignRight = false;
};

// An anchored drop-down menu. The anchor (as a rule a button) opens and closes
// it; it closes after a row is chosen, on Escape and on a click outside.
class DMenu : public QObject {
  Q_OBJECT
 public:
  using Options = DMenuOptions;

  explicit DMenu(QList<DMenuItem> items = {}, Options options = {}, QObject* parent = nullptr);
  ~DMenu() override;

  void setItems(QList<DMenuItem> items);
  [[nodiscard]] const QList<DMenuItem>& items() const { return _items; }
  [[nodiscard]] const Options& options() const { return _options; }
  void setAlignRight(bool alignRight) { _options.alignRight = alignRight; }
  void setOnOpen(Action action) { _onOpen = std::move(action); }
  void setOnClose(Action action) { _onClose = std::move(action); }

  void open(QWidget* anchor);
  void close();
  void toggle(QWidget* anchor);
  [[nodiscard]] bool isOpen() const { return bool(_panel); }
  [[nodiscard]] DMenuPanel* panel() const { return _panel; }

  // The largest height the panel may take in a window of that height.
  static double maxHeight(double windowHeight);

 private:
  friend class DMenuPanel;
  void chosen(int index);

  QList<DMenuItem> _items;
  Options _options;
  Action _onOpen, _onClose;
  QPointer<DMenuPanel> _panel;
  QPointer<QWidget> _overlay;
};

// The open menu's panel: header, rules and rows, painted as one list.
class DMenuPanel : public KitWidget {
  Q_OBJECT
 public:
  DMenuPanel(DMenu* menu, QWidget* parent);

  // Rows in panel coordinates; rules and headers are not rows.
  [[nodiscard]] QRectF rowRect(int index) const;
  [[nodiscard]] int rowAt(QPointF point) const;
  [[nodiscard]] int focusIndex() const { return _focus; }
  [[nodiscard]] double contentHeight() const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::PopupMenu; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  // The rows, painted by the panel, are its menu items.
  [[nodiscard]] int accessibleItemCount() const override;
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Entry {
    enum Kind { header, rule, section, row } kind;
    int item = -1;  // index into the menu's items for rows and rules
    double top = 0;
    double height = 0;
  };
  void layoutEntries();
  void moveFocus(int delta);
  // The menu's items that are rows, in order.
  [[nodiscard]] QList<int> rowItems() const;
  [[nodiscard]] double headerHeight() const;
  // Where a row's label and description start, and how wide they may run.
  [[nodiscard]] std::pair<double, double> rowTextSpan(const DMenuItem& item, double rowLeft,
                                                      double rowWidth) const;
  [[nodiscard]] double rowHeight(const DMenuItem& item) const;

  DMenu* _menu;
  QList<Entry> _entries;
  int _focus = -1;
  double _scroll = 0;
};

}  // namespace quorvel
