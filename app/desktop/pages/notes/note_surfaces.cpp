/*
 * Paints plain theme colours behind and between the note editor's parts. The widgets keep only
 * which colour to use, as a flag or a member pointer, and look the colour itself up while
 * painting.
 */
#include "desktop/pages/notes/note_surfaces.h"

#include <QPainter>

#include "design/paint.h"
#include "design/quorvel_tokens.h"

namespace quorvel {

QuorvelTextStyle noteMicroStyle(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkSecondary, .height = 1.25, .weight = 600});
}

QuorvelTextStyle noteMutedStyle(const QuorvelType& type) {
  return type.sans(12, {.colour = type.tokens().inkMeta});
}

NoteRule::NoteRule(QSize size, QWidget* parent) : KitWidget(parent) {
  // A width of 0 leaves the width to the layout, while the height is fixed in both cases: 1 by 18
  // makes an upright rule.
  if (size.width() > 0) setFixedWidth(size.width());
  setFixedHeight(size.height());
}

void NoteRule::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().border);
}

NoteSurface::NoteSurface(bool panel, QWidget* parent) : KitWidget(parent), _panel(panel) {}

void NoteSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& colours = tokens();
  painter.fillRect(rect(), _panel ? colours.chrome : colours.surface);
  // Drawn after the fill, inside the widget's last pixel row: at a height of 42 that is y = 41.
  painter.fillRect(QRect(0, height() - 1, width(), 1), colours.border);
}

NoteBox::NoteBox(QColor QuorvelTokens::*fill, QColor QuorvelTokens::*border, double radius, QWidget* parent)
    : KitWidget(parent), _fill(fill), _border(border), _radius(radius) {}

void NoteBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& colours = tokens();
  paintBox(painter, QRectF(rect()), _radius, colours.*_fill, colours.*_border);
}

void NotePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
}

}  // namespace quorvel
