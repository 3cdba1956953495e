#pragma once

// The painted pieces the note editor's parts share: hairlines, the bars'
// surfaces, rounded boxes and the page behind them, and the two small text
// styles of their labels. Each reads the theme at paint time, so a theme
// switch repaints them without the pane being made again.

#include <QColor>
#include <QSize>

#include "design/kit_widget.h"
#include "design/quorvel_type.h"

namespace quorvel {

struct QuorvelTokens;

// The small bold label of the rows and the picker ("Links", "Tags").
QuorvelTextStyle noteMicroStyle(const QuorvelType& type);
// Muted sans 12: notices, empty states, the word count.
QuorvelTextStyle noteMutedStyle(const QuorvelType& type);

// A hairline in the theme's border colour; a width of 0 stretches.
class NoteRule : public KitWidget {
 public:
  NoteRule(QSize size, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A bar's background (the panel colour or the surface) over a bottom rule.
class NoteSurface : public KitWidget {
 public:
  explicit NoteSurface(bool panel, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _panel;
};

// A rounded box in two of the theme's colours.
class NoteBox : public KitWidget {
 public:
  NoteBox(QColor QuorvelTokens::*fill, QColor QuorvelTokens::*border, double radius, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor QuorvelTokens::*_fill;
  QColor QuorvelTokens::*_border;
  double _radius;
};

// The pane's page, on the surface colour.
class NotePage : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
