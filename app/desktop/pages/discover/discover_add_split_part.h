#pragma once

// One half of the split Add button of a candidate's detail: the main half
// ("Add" and its cost, a spinner while adding) adds; the folder half names
// the target folder and opens the folder menu.

#include <functional>

#include "design/kit_widget.h"

namespace quorvel {

class DSpinner;

class DiscoverAddSplitPart final : public KitWidget {
  Q_OBJECT
 public:
  // `main` picks the half; `text` is the folder half's folder name.
  DiscoverAddSplitPart(bool main, QString text, QString tooltip, bool enabled, bool busy, qint64 cost,
                       std::function<void()> onTap, QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(_enabled); }
  void doAccessibleAction(const QString&) override { tap(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void tap();
  void paintMain(QPainter& painter);
  void paintFolder(QPainter& painter);

  bool _main;
  QString _text;
  bool _enabled, _busy;
  qint64 _cost;
  std::function<void()> _onTap;
  DSpinner* _spinner = nullptr;
};

}  // namespace quorvel
