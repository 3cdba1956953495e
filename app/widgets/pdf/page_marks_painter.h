#pragma once

// Draws the marks of one page over its rendered content: highlights and notes
// as tinted rounded boxes, underlines and strike-throughs as lines that turn
// with the page, area marks as outlines, ink as strokes with arrow heads and
// ellipses; the selected mark stands out, marks outside a colour filter are
// greyed, and the mark being drawn comes last. The same painter serves every
// PDF view.
//
// Boxes are laid on the paper, not over the ink: a fill multiplies the page
// below it (a tint over white paper shows the tint, over black glyphs stays
// black), so the text under a highlight keeps its contrast. A page drawn for
// night reading has dark paper and light ink; there the fill keeps the
// mark's own tint and only ever lightens what is below it, so the light
// glyphs are never darkened. Either way the canvas must already hold the page.

#include <QList>
#include <QPainter>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "design/quorvel_appearance.h"
#include "models/annotation_mark.h"
#include "models/pdf/mark_shapes.h"
#include "models/pdf/page_hit_index.h"

namespace quorvel {

struct MarkStyle {
  double fillOpacity = 0.55;
  double selectedFillOpacity = 0.75;
  double cornerRadius = 1.5;
  double outlineWidth = 2;
  // Line width for underlines and strikes, per 720 pixels of drawn page width.
  [[nodiscard]] static double lineWidth(const PageFrame& frame) {
    return std::max(frame.size().width() / 720 * 2, 1.5);
  }
};

// Greys out marks whose colour differs from the active colour filter.
struct MarkDimming {
  QString key;
  [[nodiscard]] bool dims(const AnnotationMark& mark) const { return mark.colourKey() != key; }
  friend bool operator==(const MarkDimming&, const MarkDimming&) = default;
};

HighlightColour dimmedColourLabel();

class PageMarksPainter {
 public:
  using ColourLookup = std::function<HighlightColour(const QString& key)>;

  // `marks` is shared so that a repaint test can tell the same list from an equal one.
  std::shared_ptr<const QList<AnnotationMark>> marks;
  PageFrame frame;
  ColourLookup colour;
  // Identifies the lookup's source: equal tags mean the same lookup.
  const void* colourSource = nullptr;
  std::optional<QString> selectedId;
  std::shared_ptr<const AnnotationMark> draft;
  MarkStyle style;
  std::optional<MarkDimming> dimming;
  std::optional<double> hitTolerance;
  // The page below is drawn for night reading (dark paper, light ink).
  bool darkPaper = false;

  void paint(QPainter& painter, QSizeF size) const;
  [[nodiscard]] bool hitTest(QPointF position) const;
  [[nodiscard]] bool shouldRepaint(const PageMarksPainter& old) const;

 private:
  void paintMark(QPainter& painter, const AnnotationMark& mark, const PageFrame& frame, bool selected) const;
  void paintStroke(QPainter& painter, const DrawnStroke& stroke, const PageFrame& frame, QColor colour,
                   double factor) const;
};

// The painter over one page; without a tap action it lets every pointer event
// through to the page, with one it takes only presses on a mark.
class PageMarksLayer : public QWidget {
  Q_OBJECT

 public:
  PageMarksLayer(PageMarksPainter painter, std::function<void(const AnnotationMark&)> onTap,
                 QWidget* parent = nullptr);

  void setPainter(PageMarksPainter painter);
  [[nodiscard]] const PageMarksPainter& painter() const { return _painter; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] std::optional<AnnotationMark> markAt(QPointF position) const;

  PageMarksPainter _painter;
  // The painter's marks prepared for pointer tests, remade when they change.
  PageHitIndex _hits;
  std::function<void(const AnnotationMark&)> _onTap;
};

}  // namespace quorvel
