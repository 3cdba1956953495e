#pragma once

// Small pieces the content tabs of the paper pane share: retiring a view
// that may still be handling the event that replaced it, the divider line,
// and a wrapping label.

#include <QWidget>

class QVBoxLayout;

#include <functional>

#include "design/kit_widget.h"
#include "widgets/text_label.h"

namespace quorvel {

// Takes `view` out of its parent at once and deletes it once the event loop
// is back: a rebuild started by a click inside the old view must not delete
// the button still handling that click.
void retireView(QWidget* view);

// Retires `view` and puts a fresh one in its place at the end of `host`'s
// layout; gives the new view's column (no margins, no spacing) to fill.
QVBoxLayout* replaceView(QWidget*& view, QWidget* host);

// A line 1 high across its parent, in the divider colour (vertical: 1 wide).
QWidget* paperRule(QWidget* parent, bool vertical = false);

// A painted control that acts on a click, Enter or Space and for assistive
// tools. With an action it shows a hand pointer and takes the focus; the
// action may rebuild the view that holds the control.
class PaperTapTarget : public KitWidget {
  Q_OBJECT
 public:
  explicit PaperTapTarget(std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);
  [[nodiscard]] bool tappable() const { return bool(_onTap); }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(tappable()); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void interactionChanged() override { update(); }
  void tap();

 private:
  std::function<void()> _onTap;
};

// A label that wraps onto as many lines as its text needs.
TextLabel* wrappingLabel(const QString& text, StyleFn style, QWidget* parent);

}  // namespace quorvel
