#pragma once

// The right-click menu of a block field: a small list of text commands at the
// pointer. Its keys go through the editor's PlainMenuKeys, which the editor
// asks before anything else, so arrows and Enter reach the menu while the
// field keeps the keyboard focus.

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "design/kit_widget.h"

class QKeyEvent;

namespace quorvel {

// The keyboard state of the open context menu: its entries' actions (an
// empty slot for an entry without one) and the highlighted entry.
class PlainMenuKeys : public QObject {
  Q_OBJECT
 public:
  using Actions = std::shared_ptr<const QList<std::function<void()>>>;
  void attach(Actions actions);
  void detach(const Actions& actions);
  [[nodiscard]] bool open() const { return _actions && !_actions->isEmpty(); }
  [[nodiscard]] int highlighted() const { return _highlighted; }
  // Arrows move the highlight (skipping empty slots), Enter runs it.
  bool key(QKeyEvent* event);

 signals:
  void changed();

 private:
  void move(int step);
  Actions _actions;
  int _highlighted = -1;
};

struct PlainMenuEntry {
  QString label;
  std::function<void()> action;  // empty: the entry does nothing
};

class PlainContextMenu final : public KitWidget {
  Q_OBJECT
 public:
  PlainContextMenu(QList<PlainMenuEntry> entries, PlainMenuKeys& keys, QWidget* parent);
  ~PlainContextMenu() override;

  [[nodiscard]] const QList<PlainMenuEntry>& entries() const { return _entries; }
  [[nodiscard]] QStringList labels() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::PopupMenu; }
  // Hides the menu, then runs the entry.
  void choose(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] int rowAt(QPointF point) const;
  QList<PlainMenuEntry> _entries;
  PlainMenuKeys& _keys;
  PlainMenuKeys::Actions _actions;
  int _hover = -1;
};

}  // namespace quorvel
