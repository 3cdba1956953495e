#pragma once

// What the exhibits tab lists, worked out from the figures and the exhibits
// the service extracted: figures, tables read as text, table images (only
// when no table was read as text) and equations, and the sequence the figure
// viewer steps through. The grid measures are here too, so a width gives the
// same columns wherever it is asked.

#include <QList>
#include <QString>

#include <optional>

#include "models/paper_files.h"

namespace quorvel {

struct LabelledMedia {
  PaperMedia media;
  QString label;  // "Figure 2", "Table 1"
};

struct ExhibitGroups {
  QList<LabelledMedia> figures;
  QList<PaperTable> textTables;
  QList<LabelledMedia> imageTables;
  QList<PaperEquation> equations;
  // Figures, then table images: what the viewer steps through.
  QList<LabelledMedia> sequence;

  [[nodiscard]] bool empty() const {
    return figures.isEmpty() && textTables.isEmpty() && imageTables.isEmpty() && equations.isEmpty();
  }
};

ExhibitGroups exhibitGroups(const QList<PaperMedia>& media, const std::optional<PaperExhibits>& exhibits);

// The viewer's first position: the entry of the opened media, else the first.
int viewerStart(const QList<LabelledMedia>& sequence, qint64 mediaId);

struct GridMeasure {
  int columns = 1;
  double cellWidth = 0;
};
// Cells at least `minimum` wide, `gap` apart, within 1 to `maxColumns`.
GridMeasure gridMeasure(double width, double minimum, double gap, int maxColumns);
// The figure grid: cards of at least 200, 13 apart, at most 6 across.
inline GridMeasure figureGrid(double width) { return gridMeasure(width, 200, 13, 6); }
// The references grid: rows of at least 440, 36 apart, at most 3 across.
inline GridMeasure referenceGrid(double width) { return gridMeasure(width, 440, 36, 3); }

}  // namespace quorvel
