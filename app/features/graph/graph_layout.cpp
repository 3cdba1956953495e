/*
 * Computes where graph nodes sit on the stage from nodes, links, a mode, radii and a seed, and can
 * write those same inputs out as a text key. layoutWithTrig() is the whole path: layoutStart()
 * scatters the nodes round a seeded ellipse, simulateLayout() runs the forces of the mode, and the
 * result is clamped to the stage. Nodes are matched by their position in the list throughout, so
 * nodes, radii and simulation nodes must keep the same order. The year helpers give timeline nodes
 * and tick labels one shared scale.
 */
#include "features/graph/graph_layout.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace quorvel {

QString layoutModeName(LayoutMode mode) {
  switch (mode) {
    case LayoutMode::force:
      return QStringLiteral("force");
    case LayoutMode::timeline:
      return QStringLiteral("timeline");
    case LayoutMode::rings:
      return QStringLiteral("rings");
  }
  return QStringLiteral("force");
}

QString LayoutPoint::toString() const {
  return QStringLiteral("LayoutPoint(%1, %2)").arg(realText(x), realText(y));
}

SeededRandom SeededRandom::forSeed(qint64 seed) {
  // The cast keeps the low 32 bits and the arithmetic wraps, so seeds that differ by a multiple of
  // 2^32 give the same sequence. Seed 1 starts from 8191 + 1013 = 9204.
  const auto base = static_cast<std::uint32_t>(seed);
  return SeededRandom(base * 8191u + 1013u);
}

namespace {

// The text of a real, written into `buffer` when it takes digits. Keys append
// it without making a string of it first.
QLatin1StringView realChars(double value, char (&buffer)[400]) {
  if (std::isnan(value)) return QLatin1StringView("NaN");
  if (std::isinf(value)) return QLatin1StringView(value > 0 ? "Infinity" : "-Infinity");
  // Fixed notation for ordinary magnitudes, so that a whole number never
  // turns into an exponent; the shortest form that reads back either way.
  const double magnitude = std::abs(value);
  const auto format = (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) ? std::chars_format::general
                                                                                  : std::chars_format::fixed;
  // Two bytes are held back for the ending added below, which turns 2 into 2.0. A text with an
  // exponent, such as 1e+21, is left alone.
  char* end = std::to_chars(buffer, buffer + sizeof buffer - 2, value, format).ptr;
  if (std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
    *end++ = '.';
    *end++ = '0';
  }
  return QLatin1StringView(buffer, end - buffer);
}

void appendReal(QString& text, double value) {
  char buffer[400];
  text += realChars(value, buffer);
}

void appendInteger(QString& text, qint64 value) {
  char buffer[24];
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  text += QLatin1StringView(buffer, end - buffer);
}

}  // namespace

QString realText(double value) {
  char buffer[400];
  return QString(realChars(value, buffer));
}

QString shortYear(qint64 year) {
  const QString digits = QString::number(year);
  // 2024 gives ’24, while a year of one or two digits is kept whole.
  return QStringLiteral("’") + (digits.size() >= 3 ? digits.mid(2) : digits);
}

double ringRadius(std::optional<qint64> relevance) {
  // Relevance 96 and above gives the inner radius 42, 50 and below the outer radius 215, and 73
  // lies halfway at 128.5. A missing relevance counts as 60, which gives about 177.4.
  const double r = relevance ? static_cast<double>(*relevance) : 60.0;
  return 42 + 173 * std::clamp((96 - r) / 46, 0.0, 1.0);
}

YearBounds yearBounds(const QList<LayoutNode>& nodes) {
  std::optional<qint64> lo, hi;
  for (const LayoutNode& node : nodes) {
    if (!node.year) continue;
    // The first year found sets both lo and hi, so testing lo alone is enough below.
    if (!lo || *node.year < *lo) lo = node.year;
    if (!hi || *node.year > *hi) hi = node.year;
  }
  if (!lo) return {};
  return {*lo, *hi};
}

double timelineX(std::optional<qint64> year, const YearBounds& bounds) {
  // A missing year goes to the left edge, 64. The span is at least 1, so a single year does not
  // divide by zero and lands at 64 too. With bounds 2000 to 2020, 2010 gives 64 + 592 * 10 / 20 =
  // 360.
  const qint64 y = year.value_or(bounds.min);
  const qint64 span = std::max<qint64>(bounds.max - bounds.min, 1);
  return 64 + 592.0 * static_cast<double>(y - bounds.min) / static_cast<double>(span);
}

QList<YearTick> yearTicks(const QList<LayoutNode>& nodes) {
  std::vector<qint64> years;
  for (const LayoutNode& node : nodes) {
    if (node.year) years.push_back(*node.year);
  }
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());
  const YearBounds bounds = yearBounds(nodes);
  QList<YearTick> ticks;
  ticks.reserve(static_cast<qsizetype>(years.size()));
  // The scale is the one used for timeline nodes, so ticks and nodes agree up to the rounding.
  for (qint64 year : years) ticks.append({std::round(timelineX(year, bounds)), shortYear(year)});
  return ticks;
}

QString layoutKey(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, LayoutMode mode,
                  const QList<double>& radii, qint64 seed) {
  // One node p1 of 2020 without relevance, no links, radius 10, force mode and seed 0 give
  // force|0|p1:2020:||10.0. Empty fields keep their separators, so a missing year and a missing
  // relevance stay apart. List order is part of the key because start positions depend on it.
  QString key;
  key.reserve(64 + nodes.size() * 24 + links.size() * 24 + radii.size() * 8);
  key += layoutModeName(mode);
  key += QLatin1Char('|');
  appendInteger(key, seed);
  key += QLatin1Char('|');
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (i > 0) key += QLatin1Char(',');
    const LayoutNode& node = nodes[i];
    key += node.id;
    key += QLatin1Char(':');
    if (node.year) appendInteger(key, *node.year);
    key += QLatin1Char(':');
    if (node.relevance) appendInteger(key, *node.relevance);
  }
  key += QLatin1Char('|');
  for (qsizetype i = 0; i < links.size(); ++i) {
    if (i > 0) key += QLatin1Char(',');
    key += links[i].source;
    key += QLatin1Char('-');
    key += links[i].target;
    key += QLatin1Char('-');
    appendReal(key, links[i].weight);
  }
  key += QLatin1Char('|');
  for (qsizetype i = 0; i < radii.size(); ++i) {
    if (i > 0) key += QLatin1Char(',');
    appendReal(key, radii[i]);
  }
  return key;
}

int layoutTicks(qsizetype nodeCount) {
  // Larger graphs run fewer steps: 150 nodes get 300, 151 get 220 and 501 get 160.
  if (nodeCount <= 150) return 300;
  if (nodeCount <= 500) return 220;
  return 160;
}

LayoutStart layoutStart(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, qint64 seed) {
  LayoutStart start;
  QHash<QString, int> indexById;
  indexById.reserve(nodes.size());
  // With a repeated id the last index wins, so links go to the later node.
  for (qsizetype i = 0; i < nodes.size(); ++i) indexById.insert(nodes[i].id, static_cast<int>(i));
  SeededRandom random = SeededRandom::forSeed(seed);
  const qsizetype n = nodes.size();
  start.nodes.resize(static_cast<std::size_t>(n));
  for (qsizetype i = 0; i < n; ++i) {
    // Three numbers are drawn per node in this fixed order. Changing their count or order moves
    // the start positions and also the state handed on to the simulation.
    const double r1 = random.next(), r2 = random.next(), r3 = random.next();
    // The base angles are spread evenly, so four nodes start from 0, 90, 180 and 270 degrees
    // before the seeded shift is added.
    const double angle =
        2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(std::max<qsizetype>(n, 1)) +
        0.6 * r1;
    SimNode& node = start.nodes[static_cast<std::size_t>(i)];
    node.x = 360 + std::cos(angle) * (170 + 70 * r2);
    node.y = 236 + std::sin(angle) * (130 + 50 * r3);
    node.index = static_cast<int>(i);
  }
  for (const LayoutLink& link : links) {
    const auto source = indexById.constFind(link.source);
    const auto target = indexById.constFind(link.target);
    // Simulation links hold indexes, so a link with an unknown end has nothing to point at and is
    // dropped.
    if (source == indexById.cend() || target == indexById.cend()) continue;
    start.links.push_back({*source, *target, link.weight});
  }
  start.randomState = random.state();
  return start;
}

std::vector<SimNode> simulateLayout(const LayoutStart& start, const QList<LayoutNode>& nodes, LayoutMode mode,
                                    const QList<double>& radii, int chargeLanes, int chargeThreads) {
  // The generator continues where the start positions left it, so a jiggle
  // of coincident nodes draws the next numbers of the same sequence.
  auto random = std::make_shared<SeededRandom>(start.randomState);
  ForceSimulation simulation(start.nodes, [random] { return random->next(); });
  simulation.setVelocityDecay(1 - 0.34);
  auto charge = std::make_unique<ManyBodyForce>(-76, 0.81, 1, 313600);
  charge->setLanes(chargeLanes);
  charge->setThreads(chargeThreads);
  simulation.force(QStringLiteral("charge"), std::move(charge));
  // A heavier link gets a smaller first value and a larger second one: weight 0.8 gives 116 and
  // 0.169, weight 0.5 gives 161 and 0.13.
  simulation.force(QStringLiteral("links"),
                   std::make_unique<LinkForce>(
                       start.links, [](const SimLink& link) { return (1 - link.weight) * 150 + 86; },
                       [](const SimLink& link) { return (link.weight + 0.5) * 0.13; }));
  const QList<double> collideRadii = radii;
  simulation.force(QStringLiteral("collide"), std::make_unique<CollideForce>(
                                                  [collideRadii](const SimNode& node) {
                                                    // A node beyond the end of radii counts as radius 0
                                                    // and still gets the padding of 15; radius 10 gives
                                                    // 25.
                                                    const qsizetype i = node.index;
                                                    return (i < collideRadii.size() ? collideRadii[i] : 0.0) +
                                                           15;
                                                  },
                                                  0.92));
  const YearBounds bounds = yearBounds(nodes);
  // The ring and timeline functions look nodes up by index without a range check, so nodes must be
  // the list that start was built from.
  switch (mode) {
    case LayoutMode::rings: {
      const QList<LayoutNode> ringNodes = nodes;
      simulation.force(QStringLiteral("rings"), std::make_unique<RadialForce>(
                                                    [ringNodes](const SimNode& node) {
                                                      return ringRadius(ringNodes[node.index].relevance);
                                                    },
                                                    kStageCentreX, kStageCentreY, 0.34));
      simulation.force(QStringLiteral("center"), std::make_unique<CenterForce>(kStageCentreX, kStageCentreY));
      break;
    }
    case LayoutMode::timeline: {
      const QList<LayoutNode> timeNodes = nodes;
      simulation.force(QStringLiteral("x"), std::make_unique<PositionForce>(
                                                PositionForce::Axis::X,
                                                [timeNodes, bounds](const SimNode& node) {
                                                  return timelineX(timeNodes[node.index].year, bounds);
                                                },
                                                0.95));
      simulation.force(QStringLiteral("y"),
                       std::make_unique<PositionForce>(
                           PositionForce::Axis::Y, [](const SimNode&) { return kStageCentreY; }, 0.08));
      break;
    }
    case LayoutMode::force:
      simulation.force(QStringLiteral("x"),
                       std::make_unique<PositionForce>(
                           PositionForce::Axis::X, [](const SimNode&) { return kStageCentreX; }, 0.025));
      simulation.force(QStringLiteral("y"),
                       std::make_unique<PositionForce>(
                           PositionForce::Axis::Y, [](const SimNode&) { return kStageCentreY; }, 0.04));
      break;
  }
  simulation.tick(layoutTicks(nodes.size()));
  return simulation.nodes();
}

LayoutPoints layoutWithTrig(const QList<LayoutNode>& nodes, const QList<LayoutLink>& links, LayoutMode mode,
                            const QList<double>& radii, qint64 seed) {
  if (nodes.isEmpty()) return {};
  const LayoutStart start = layoutStart(nodes, links, seed);
  const std::vector<SimNode> simulated = simulateLayout(start, nodes, mode, radii);
  const YearBounds bounds = yearBounds(nodes);
  const double bottomRoom = mode == LayoutMode::timeline ? 40 : 28;
  LayoutPoints points;
  points.reserve(nodes.size());
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const double rho = i < radii.size() ? radii[i] : 0.0;
    const SimNode& node = simulated[static_cast<std::size_t>(i)];
    // The timeline takes x straight from the year, so nodes of one year line up whatever the
    // simulation did, apart from the clamping below. Their y still comes from the simulation.
    double x = mode == LayoutMode::timeline ? timelineX(nodes[i].year, bounds) : node.x;
    // Upper bound first, lower bound last: a node too large for the stage
    // sits at its lower bound.
    x = std::max(std::min(x, kStageWidth - (rho + 20)), rho + 20);
    // A node of radius 10 stays at y 36 or more, and at least 30 plus bottomRoom away from the
    // lower edge.
    double y = std::max(std::min(node.y, kStageHeight - (rho + 20) - bottomRoom), rho + 26);
    points.append({x, y});
  }
  return points;
}

}  // namespace quorvel
