#pragma once

// Small views the Discover panes share: a slot whose content a pane replaces
// on every refresh, a tinted icon, a caps section label and the sunken bar.

#include <QWidget>

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"

class QVBoxLayout;

namespace quorvel {

// An empty column the pane fills; its content goes on each refresh.
QWidget* discoverSlot(QWidget* parent);
// Takes the slot's content away (later, so a button whose click started the
// refresh outlives its own handler) and answers the slot's column.
QVBoxLayout* discoverClearSlot(QWidget* slot);

// The panes rebuild their rows on every change; a row that had the keyboard
// focus hands it to its successor of the same accessible name, so a key press
// that changed something does not lose the user's place.
QString discoverFocusedName(const QWidget* slot);
void discoverRefocus(QWidget* slot, const QString& name);

class MonoLabel;
// A caps section label, announced as a heading.
MonoLabel* discoverCaps(const QString& text);

class DiscoverIcon : public KitWidget {
  Q_OBJECT
 public:
  DiscoverIcon(const Icon& icon, double size, ColourRef colour, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  ColourRef _colour;
};

// The sunken panel with a top divider under a pane.
class DiscoverBulkBar : public KitWidget {
  Q_OBJECT
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A bordered box, corner radius 12 (or as given), on a colour role.
class DiscoverBox : public KitWidget {
  Q_OBJECT
 public:
  explicit DiscoverBox(ColourRef fill = &QuorvelTokens::surface,
                       ColourRef border = &QuorvelTokens::fillStrong, double radius = 12,
                       QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColourRef _fill, _border;
  double _radius;
};

}  // namespace quorvel
