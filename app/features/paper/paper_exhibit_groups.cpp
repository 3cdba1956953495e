/*
 * Sorts a paper's media into numbered figures and table images, finds the viewer's opening
 * position and divides a width into equal grid cells. The functions keep no state.
 */
#include "features/paper/paper_exhibit_groups.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

ExhibitGroups exhibitGroups(const QList<PaperMedia>& media, const std::optional<PaperExhibits>& exhibits) {
  ExhibitGroups groups;
  if (exhibits) {
    groups.textTables = exhibits->tables;
    groups.equations = exhibits->equations;
  }
  for (const PaperMedia& item : media) {
    if (!item.isTable()) {
      // The number comes from the figures already listed, so a table image between two figures
      // leaves no gap.
      groups.figures.append(LabelledMedia{item, QStringLiteral("Figure %1").arg(groups.figures.size() + 1)});
    } else if (groups.textTables.isEmpty()) {
      // Tables read as text replace the images of the same tables.
      groups.imageTables.append(
          LabelledMedia{item, QStringLiteral("Table %1").arg(groups.imageTables.size() + 1)});
    }
  }
  groups.sequence = groups.figures + groups.imageTables;
  return groups;
}

int viewerStart(const QList<LabelledMedia>& sequence, qint64 mediaId) {
  for (qsizetype i = 0; i < sequence.size(); ++i) {
    if (sequence[i].media.id() == mediaId) return static_cast<int>(i);
  }
  return 0;
}

GridMeasure gridMeasure(double width, double minimum, double gap, int maxColumns) {
  GridMeasure measure;
  // With n cells there are n - 1 gaps, so one gap is added to the width: 413 gives 426 / 213 = 2
  // columns of 200. The lower bound of 1 lets a width of 150 keep one cell, narrower than the
  // minimum.
  measure.columns = std::clamp(static_cast<int>(std::floor((width + gap) / (minimum + gap))), 1, maxColumns);
  measure.cellWidth = (width - gap * (measure.columns - 1)) / measure.columns;
  return measure;
}

}  // namespace quorvel
