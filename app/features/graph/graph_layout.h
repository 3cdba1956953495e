#pragma once

// Node positions for a citation graph on the fixed stage of 720 by 472 units:
// a force layout, a timeline (x by publication year) and rings (radius by
// relevance). A pure function of its input: the only randomness is a seeded
// generator, so equal inputs give equal positions to the last bit, and the
// text key of an input names exactly one result.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "features/graph/force_simulation.h"

namespace quorvel {

inline constexpr double kStageWidth = 720;
inline constexpr double kStageHeight = 472;
inline constexpr double kStageCentreX = 360;
inline constexpr double kStageCentreY = 236;

enum class LayoutMode { force, timeline, rings };

// "force", "timeline" or "rings".
QString layoutModeName(LayoutMode mode);

struct LayoutNode {
  QString id;
  std::optional<qint64> year;
  std::optional<qint64> relevance;
};

struct LayoutLink {
  QString source;
  QString target;
  double weight = 0;
};

struct LayoutPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const LayoutPoint&, const LayoutPoint&) = default;
  // "LayoutPoint(x, y)".
  [[nodiscard]] QString toString() const;
};

struct YearBounds {
  qint64 min = 2000;
  qint64 max = 2000;
  friend bool operator==(const YearBounds&, const YearBounds&) = default;
};

struct YearTick {
  double x = 0;
  QString label;
  friend bool operator==(const YearTick&, const YearTick&) = default;
};

// The linear congruential generator of d3: one unsigned 32-bit state.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t state) : _state(state) {}
  // The generator of a layout seed.
  static SeededRandom forSeed(qint64 seed);
  double next() {
    _state = _state * 1664525u + 1013904223u;
    return static_cast<double>(_state) / 4294967296.0;
  }
  [[nodiscard]] std::uint32_t state() const { return _state; }

 private:
  std::uint32_t _state;
};

using LayoutPoints = QList<LayoutPoint>;

LayoutPoints layoutWithTrig(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, LayoutMode mode,
                            const QList<double>& radii, qint64 seed);

// The target circle of a node in the rings layout.
double ringRadius(std::optional<qint64> relevance);
YearBounds yearBounds(const QList<LayoutNode>& nodes);
QList<YearTick> yearTicks(const QList<LayoutNode>& nodes);
// The timeline's x of a year (a missing year counts as the lower bound).
double timelineX(std::optional<qint64> year, const YearBounds& bounds);
// "’" and the year's digits from the third on ("’19" for 2019); a year of
// fewer than three digits keeps all of them.
QString shortYear(qint64 year);
QString layoutKey(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, LayoutMode mode,
                  const QList<double>& radii, qint64 seed);
// The shortest decimal text that reads back as the same real; whole numbers
// end in ".0".
QString realText(double value);

// The stages of layoutWithTrig, for the reference test of the simulation:
// the start positions and the generator as the simulation receives it, and
// the simulation with the layout's forces registered.
struct LayoutStart {
  std::vector<SimNode> nodes;
  std::vector<SimLink> links;
  std::uint32_t randomState = 0;
};
// The start positions come from std::cos and std::sin, which may differ in
// the last bit from another runtime's (a browser's Math.cos and Math.sin
// differ at about one coordinate in thirty), and the simulation carries such
// a bit into visibly different layouts. So a layout equals another force
// simulation's given the same start positions, which the reference test hands
// over, not given the same seed.
LayoutStart layoutStart(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, qint64 seed);
// Runs the layout's simulation from a start for its tick count and answers the
// simulated positions, before the output clamp. `chargeLanes` and
// `chargeThreads` go to the many-body force (1 lane is the walk of processors
// without AVX, so that the benchmark can time that path here).
std::vector<SimNode> simulateLayout(const LayoutStart& start, const QList<LayoutNode>& nodes, LayoutMode mode,
                                    const QList<double>& radii, int chargeLanes = 0, int chargeThreads = 0);
// 300 ticks up to 150 nodes, 220 up to 500, else 160.
int layoutTicks(qsizetype nodeCount);

}  // namespace quorvel
