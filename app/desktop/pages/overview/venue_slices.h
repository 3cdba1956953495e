#pragma once

// The slices of the venue mix ring: one per venue type with papers, in the
// service's order, each percentage rounded on its own (so they need not add
// up to 100), and the slice under a point of the ring's square.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

#include "models/library_analytics.h"

namespace quorvel {

class QuorvelTokens;

struct VenueSlice {
  QString type;
  QString label;
  qint64 count = 0;  // always above 0
  qint64 percent = 0;
  friend bool operator==(const VenueSlice&, const VenueSlice&) = default;
};

// The ring's square, its centre and radii, in logical pixels.
inline constexpr double kDonutSize = 122;
inline constexpr double kDonutOuterRadius = 61;
inline constexpr double kDonutInnerRadius = 32;

// "Journal", "Conference", "Preprint", "Other", else "Unknown" (exact match).
QString venueTypeLabel(const QString& type);
QColor venueTypeColour(const QString& type, const QuorvelTokens& tokens);

QList<VenueSlice> venueSlices(const QList<VenueTypeBucket>& buckets);
// The slice under a point of the square, clockwise from the top; points on
// either circle belong to the ring.
std::optional<int> venueSliceAt(const QList<VenueSlice>& slices, QPointF point);
// "Journal · 1,204 papers" (" papers" for one paper too).
QString venueSliceTooltip(const VenueSlice& slice);
// "Venue mix: Journal 75%, Conference 25%".
QString venueMixAccessibleName(const QList<VenueSlice>& slices);

}  // namespace quorvel
