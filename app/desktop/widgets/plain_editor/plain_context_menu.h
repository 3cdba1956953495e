#pragma once

// The right-click menu of a block field: a small list of text commands at the
// pointer. Its keys go through the editor's PlainMenuKeys, which the editor
// asks before anything else, so arrows and Enter reach the menu while the
// field keeps the keyboard focus.

#include <QList>
#include <QString>

#include <functional>

#include "design/kit_widget.h"
#include "desktop/widgets/plain_editor/plain_editor.h"

namespace quorvel {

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
