#pragma once

// Small pieces the overview's sections share: the icon tile of a feed row,
// a one-pixel rule between rows, emptying a column that is rebuilt, and the
// keyboard order of rows made after the page.

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"

class QLayout;

namespace quorvel {

// An icon tile's corners and how much of the tile its icon fills when the
// tile is drawn; a rule line's hint.
struct OverviewPartsStyle {
  double tileRadius = 8;
  double tileIconShare = 0.5;
  int ruleHintWidth = 10;
};
inline constexpr OverviewPartsStyle kOverviewPartsStyle;

// An icon on a tinted square (or circle) with rounded corners.
class IconTile : public KitWidget {
  Q_OBJECT
 public:
  IconTile(const Icon& icon, double size, QWidget* parent = nullptr);
  void setRound(bool round);
  // The tile's colours: a null fill draws the icon alone.
  void setColours(ColourRef fill, ColourRef ink);
  [[nodiscard]] const Icon& icon() const { return _icon; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  bool _round = false;
  ColourRef _fill = &QuorvelTokens::fill;
  ColourRef _ink = &QuorvelTokens::inkSecondary;
};

// A one-pixel line in the divider colour across the width.
class RuleLine : public KitWidget {
  Q_OBJECT
 public:
  explicit RuleLine(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {kOverviewPartsStyle.ruleHintWidth, 1}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Takes every item out of the layout. Widgets are hidden, detached and
// deleted once the event loop is back: a row may be the one whose button
// press led to the rebuild.
void clearLayout(QLayout* layout);

}  // namespace quorvel
