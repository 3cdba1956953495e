#pragma once

// The ten extra colours of the phone and tablet screens, beside the design
// tokens: tints for the current item, highlights, success and teal marks.
// One built-in set per brightness; a screen reads the set of the theme in
// force through TTones::of.

#include <QColor>

#include "design/quorvel_appearance.h"

class QWidget;

namespace quorvel {

class QuorvelTokens;

struct TTones {
  QColor accentTint;   // background of the current or active item
  QColor accentInk;    // text and icons on accentTint
  QColor highlight;    // matched words, quoted snippets
  QColor accentLine;   // border of accentTint surfaces
  QColor infoTint;     // a comment without a colour label
  QColor successFill;  // positive marks (an item already added)
  QColor successLine;
  QColor tealFill;
  QColor tealLine;
  QColor tealInk;

  static const TTones& light();
  static const TTones& dark();
  // The built-in set of the token set's brightness.
  static const TTones& forTokens(const QuorvelTokens& tokens);
  // The set of the theme in force for the widget: the built-in set of its
  // brightness (the light set without a theme).
  static const TTones& of(const QWidget* widget);

  friend bool operator==(const TTones&, const TTones&) = default;
};

}  // namespace quorvel
