#pragma once

// The marks of one drawn page prepared for pointer tests: their boxes, pins
// and ink segments in pixels, each with a bounding box, made once when the
// marks or the frame change. A pointer move then costs one distance per
// nearby shape, where hitTestMark reads every mark's JSON and rebuilds its
// geometry on every call; the answers are the same.

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "models/annotation_mark.h"
#include "models/pdf/page_geometry.h"

namespace quorvel {

class PageHitIndex {
 public:
  PageHitIndex() = default;
  PageHitIndex(const QList<AnnotationMark>& marks, const PageFrame& frame);

  [[nodiscard]] const PageFrame& frame() const { return _frame; }
  // The nearest mark within the tolerance, as hitTestMark chooses it: ties go
  // to the newer "created_at", then to the later mark. An index into the marks
  // the index was made from.
  [[nodiscard]] std::optional<qsizetype> markAt(QPointF p, double tolerance) const;
  // The ink stroke under the point (within 4 pixels) of the mark at `mark`,
  // as inkStrokeAt chooses it: an index into its full "strokes" list.
  [[nodiscard]] std::optional<qsizetype> strokeAt(qsizetype mark, QPointF p) const;

 private:
  // The smallest rectangle around a set of points; empty until a point is added.
  struct Extent {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    void add(QPointF q);
    void add(const Extent& other);
    [[nodiscard]] Extent grown(double by) const;
    // 0 inside; infinite for an empty extent.
    [[nodiscard]] double distance(QPointF p) const;
  };
  struct Stroke {
    qsizetype index = 0;
    double halfWidth = 0;
    std::vector<std::pair<QPointF, QPointF>> segments;
    std::optional<QPointF> dot;  // a stroke of one point
    Extent bounds;
  };
  struct Entry {
    bool ink = false;
    std::vector<QRectF> boxes;
    std::optional<QPointF> pin;
    std::vector<Stroke> strokes;
    Extent bounds;
    QString created;
  };

  [[nodiscard]] static std::optional<double> distance(const Entry& entry, QPointF p);
  [[nodiscard]] static std::optional<double> strokeDistance(const Stroke& stroke, QPointF p);

  PageFrame _frame;
  std::vector<Entry> _entries;
};

}  // namespace quorvel
