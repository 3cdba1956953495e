/*
 * Turns the service's venue buckets into the slices that the ring, its legend, tooltip and
 * accessible name work from. The venueSlices function drops empty buckets and settles each label
 * and percentage once; venueSliceAt measures angles from the raw counts instead, so rounded
 * percentages leave no gaps between hit areas. Nothing is stored here, so an index it returns
 * holds only for the list passed in.
 */
#include "desktop/pages/overview/venue_slices.h"

#include <QStringList>

#include <cmath>
#include <numbers>

#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/data_colours.h"
#include "state/sync_status.h"

namespace quorvel {

QString venueTypeLabel(const QString& type) {
  if (type == u"journal") return QStringLiteral("Journal");
  if (type == u"conference") return QStringLiteral("Conference");
  if (type == u"preprint") return QStringLiteral("Preprint");
  if (type == u"other") return QStringLiteral("Other");
  return QStringLiteral("Unknown");
}

QColor venueTypeColour(const QString& type, const QuorvelTokens& tokens) {
  const DataColours& data = DataColours::of(tokens);
  if (type == u"journal") return data.blue;
  if (type == u"conference") return data.teal;
  if (type == u"preprint") return data.amber;
  if (type == u"other") return data.purple;
  return tokens.borderStrong;
}

QList<VenueSlice> venueSlices(const QList<VenueTypeBucket>& buckets) {
  qint64 total = 0;
  for (const VenueTypeBucket& bucket : buckets) total += bucket.count;
  QList<VenueSlice> slices;
  for (const VenueTypeBucket& bucket : buckets) {
    if (bucket.count <= 0) continue;
    // Counts of 1, 1 and 1 give 33.3 each, so three slices of 33 that add up to 99.
    const qint64 percent = total == 0 ? 0 : std::llround(double(bucket.count) / double(total) * 100);
    slices.append({bucket.type, venueTypeLabel(bucket.type), bucket.count, percent});
  }
  return slices;
}

std::optional<int> venueSliceAt(const QList<VenueSlice>& slices, QPointF point) {
  qint64 total = 0;
  for (const VenueSlice& slice : slices) total += slice.count;
  if (total == 0) return std::nullopt;
  const double dx = point.x() - kDonutSize / 2;
  const double dy = point.y() - kDonutSize / 2;
  const double r = std::hypot(dx, dy);
  if (r < kDonutInnerRadius || r > kDonutOuterRadius) return std::nullopt;
  constexpr double kTurn = 2 * std::numbers::pi;
  // With y growing downwards, atan2 runs clockwise from three o'clock; the quarter turn moves zero
  // to the top. A point up and to the left gives -3π/4 + π/2 = -π/4, which the next line wraps to
  // 7π/4.
  double angle = std::atan2(dy, dx) + std::numbers::pi / 2;
  if (angle < 0) angle += kTurn;
  double end = 0;
  for (int i = 0; i < slices.size(); ++i) {
    end += double(slices[i].count) / double(total) * kTurn;
    // Strictly greater, so a point on a border belongs to the next slice: counts 3 and 1 meet at
    // 1.5π, and that angle gives index 1.
    if (end > angle) return i;
  }
  // Rounding can leave the summed end a hair below a full turn; an angle in that gap goes to the
  // last slice.
  return int(slices.size()) - 1;
}

QString venueSliceTooltip(const VenueSlice& slice) {
  return slice.label + QStringLiteral(" · ") + formatCount(slice.count) + QStringLiteral(" papers");
}

QString venueMixAccessibleName(const QList<VenueSlice>& slices) {
  QStringList parts;
  for (const VenueSlice& slice : slices) parts << slice.label + u' ' + QString::number(slice.percent) + u'%';
  return QStringLiteral("Venue mix: ") + parts.join(QStringLiteral(", "));
}

}  // namespace quorvel
