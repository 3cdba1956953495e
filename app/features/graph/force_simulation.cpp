#include "features/graph/force_simulation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "features/graph/parallel_chunks.h"

namespace quorvel {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Below this many nodes a tick's walks take well under a millisecond, about
// what waking helper threads (and waiting for one the system has put aside)
// costs on a busy machine: at 500 nodes they made the layout slower.
constexpr std::size_t kThreadedNodes = 1000;
// Up to this many contacts of one node are put in order by counting, past it
// by sorting.
constexpr std::size_t kCountedContacts = 32;
}  // namespace

// Quadtree

int Quadtree::newCell() {
  _cells.emplace_back();
  return static_cast<int>(_cells.size() - 1);
}

void Quadtree::build(const std::vector<double>& xs, const std::vector<double>& ys) {
  _xs = &xs;
  _ys = &ys;
  _cells.clear();
  _root = -1;
  _hasExtent = false;
  _x0 = _y0 = _x1 = _y1 = kNaN;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  const std::size_t n = xs.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double x = xs[i], y = ys[i];
    if (std::isnan(x) || std::isnan(y)) continue;
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
  }
  if (x0 > x1 || y0 > y1) return;
  cover(x0, y0);
  cover(x1, y1);
  for (std::size_t i = 0; i < n; ++i) add(xs[i], ys[i], static_cast<int>(i));
}

void Quadtree::cover(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return;
  double x0 = _x0, y0 = _y0, x1 = _x1, y1 = _y1;
  if (!_hasExtent) {
    // Whole-number extents, so that doubling never moves a quadrant boundary
    // by a rounding error.
    x0 = std::floor(x);
    x1 = x0 + 1;
    y0 = std::floor(y);
    y1 = y0 + 1;
    _hasExtent = true;
  } else {
    double z = x1 - x0;
    if (z == 0 || std::isnan(z)) z = 1;
    int node = _root;
    while (x0 > x || x >= x1 || y0 > y || y >= y1) {
      const int i = (static_cast<int>(y < y0) << 1) | static_cast<int>(x < x0);
      const int parent = newCell();
      _cells[static_cast<std::size_t>(parent)].child[i] = node;
      node = parent;
      z *= 2;
      switch (i) {
        case 0:
          x1 = x0 + z, y1 = y0 + z;
          break;
        case 1:
          x0 = x1 - z, y1 = y0 + z;
          break;
        case 2:
          x1 = x0 + z, y0 = y1 - z;
          break;
        default:
          x0 = x1 - z, y0 = y1 - z;
          break;
      }
    }
    // The root grows only when it was an internal cell; a lone leaf (or no
    // root) stays where it is.
    if (_root >= 0 && _cells[static_cast<std::size_t>(_root)].internal()) _root = node;
  }
  _x0 = x0;
  _y0 = y0;
  _x1 = x1;
  _y1 = y1;
}

void Quadtree::add(double x, double y, int node) {
  if (std::isnan(x) || std::isnan(y)) return;
  const int leaf = newCell();
  _cells[static_cast<std::size_t>(leaf)].data = node;
  if (_root < 0) {
    _root = leaf;
    return;
  }
  double x0 = _x0, y0 = _y0, x1 = _x1, y1 = _y1;
  int parent = -1;
  int current = _root;
  int i = 0;
  while (_cells[static_cast<std::size_t>(current)].internal()) {
    double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    const bool right = x >= xm;
    if (right)
      x0 = xm;
    else
      x1 = xm;
    const bool bottom = y >= ym;
    if (bottom)
      y0 = ym;
    else
      y1 = ym;
    parent = current;
    i = (static_cast<int>(bottom) << 1) | static_cast<int>(right);
    current = _cells[static_cast<std::size_t>(parent)].child[i];
    if (current < 0) {
      _cells[static_cast<std::size_t>(parent)].child[i] = leaf;
      return;
    }
  }
  const int other = _cells[static_cast<std::size_t>(current)].data;
  const double xp = (*_xs)[static_cast<std::size_t>(other)], yp = (*_ys)[static_cast<std::size_t>(other)];
  if (x == xp && y == yp) {
    _cells[static_cast<std::size_t>(leaf)].next = current;
    if (parent >= 0)
      _cells[static_cast<std::size_t>(parent)].child[i] = leaf;
    else
      _root = leaf;
    return;
  }
  int j = 0;
  double xm = 0, ym = 0;
  do {
    const int split = newCell();
    if (parent >= 0)
      _cells[static_cast<std::size_t>(parent)].child[i] = split;
    else
      _root = split;
    parent = split;
    xm = (x0 + x1) / 2;
    ym = (y0 + y1) / 2;
    const bool right = x >= xm;
    if (right)
      x0 = xm;
    else
      x1 = xm;
    const bool bottom = y >= ym;
    if (bottom)
      y0 = ym;
    else
      y1 = ym;
    i = (static_cast<int>(bottom) << 1) | static_cast<int>(right);
    j = (static_cast<int>(yp >= ym) << 1) | static_cast<int>(xp >= xm);
  } while (i == j);
  _cells[static_cast<std::size_t>(parent)].child[j] = current;
  _cells[static_cast<std::size_t>(parent)].child[i] = leaf;
}

void Quadtree::preorder(std::vector<Ordered>& out) {
  out.clear();
  _position.assign(_cells.size(), -1);
  _stack.clear();
  if (_root >= 0) _stack.push_back({_root, _x0, _y0, _x1, _y1});
  while (!_stack.empty()) {
    const Box q = _stack.back();
    _stack.pop_back();
    _position[static_cast<std::size_t>(q.cell)] = static_cast<int>(out.size());
    out.push_back({q.cell, -1, q.x0, q.y0, q.x1, q.y1});
    const Cell& c = _cells[static_cast<std::size_t>(q.cell)];
    if (c.internal()) {
      const double xm = (q.x0 + q.x1) / 2, ym = (q.y0 + q.y1) / 2;
      if (c.child[3] >= 0) _stack.push_back({c.child[3], xm, ym, q.x1, q.y1});
      if (c.child[2] >= 0) _stack.push_back({c.child[2], q.x0, ym, xm, q.y1});
      if (c.child[1] >= 0) _stack.push_back({c.child[1], xm, q.y0, q.x1, ym});
      if (c.child[0] >= 0) _stack.push_back({c.child[0], q.x0, q.y0, xm, ym});
    }
  }
  // A subtree ends where its last child's does; children come later, so a
  // backward pass has them ready.
  for (std::size_t k = out.size(); k-- > 0;) {
    const Cell& c = _cells[static_cast<std::size_t>(out[k].cell)];
    int end = static_cast<int>(k) + 1;
    for (int i = 3; i >= 0; --i) {
      if (c.child[i] >= 0) {
        end = out[static_cast<std::size_t>(position(c.child[i]))].end;
        break;
      }
    }
    out[k].end = end;
  }
}

// Many-body

namespace {

#if defined(__x86_64__) && !defined(_WIN32)
// Four nodes walk together in the AVX registers. In the two-lane registers
// of the base instruction set their state spills to memory at every cell,
// which is slower than one node at a time, so without AVX every node walks
// alone. (Not on Windows, whose compiler does not align the stack for the
// wide registers.)
#define QUORVEL_WIDE_LANES 1
constexpr int kLanes = 4;

// What a walk of several nodes at once reads.
struct LaneWalk {
  const ManyBodyForce::Body* bodies;
  int cells;
  SimNode* nodes;
  double distanceMin2, distanceMax2, alpha;
};

// Lanes of doubles side by side, and the all-ones or all-zeros lanes their
// comparisons give. Every lane is computed with the operations of one
// node's walk in the same order, so a lane holds the same bits.
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using Mask = decltype(Lanes{} < Lanes{});

[[gnu::target("avx"), gnu::always_inline]] inline Lanes pick(Mask mask, Lanes a, Lanes b) {
  // The builtin, not std::bit_cast: a function of the base instruction set
  // cannot take or give these values without changing the calling ABI.
  return __builtin_bit_cast(Lanes,
                            (mask & __builtin_bit_cast(Mask, a)) | (~mask & __builtin_bit_cast(Mask, b)));
}

[[gnu::target("avx"), gnu::always_inline]] inline bool any(Mask mask) {
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// The walks of four nodes through the same cells: a lane is at a cell when
// the cell comes at or after the end of the last subtree it took as one
// body (`skip`), and the walk goes into a cell's subtree while some lane
// does. A lane takes a pull only where ManyBodyForce::walk() would, by a
// mask, never by adding a zero (which would turn a velocity of -0 into +0).
// Cases that would call the random source or change a distance (coincident
// points, a chain of them, a distance under the minimum) are left to
// walk(): the answer has a bit set for each such lane, and only the other
// lanes are written.
[[gnu::target("avx")]] unsigned walkLanes(const LaneWalk& walk, const int* lanes, int count) {
  SimNode* const nodes = walk.nodes;
  const ManyBodyForce::Body* const bodies = walk.bodies;
  const double alpha = walk.alpha;
  const double distanceMin2 = walk.distanceMin2, distanceMax2 = walk.distanceMax2;
  Lanes nx, ny, self, vx, vy;
  int at[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    at[j] = lanes[j < count ? j : 0];
    const SimNode& node = nodes[at[j]];
    nx[j] = node.x, ny[j] = node.y, vx[j] = node.vx, vy[j] = node.vy;
    self[j] = node.index;
  }
  Lanes skip = {0, 0, 0, 0};
  Mask left = skip != skip;
  const Mask none = left;
  const Mask every = ~none;
  for (int k = 0; k < walk.cells;) {
    const ManyBodyForce::Body& quad = bodies[k];
    const Mask here = skip <= static_cast<double>(k);
    Mask whole = here;
    Mask into = none;
    if (quad.acts) {
      const Lanes x = quad.x - nx;
      const Lanes y = quad.y - ny;
      const Lanes l = x * x + y * y;
      const Mask far = quad.far < l;
      const Mask near = l < distanceMax2;
      const Mask unusual = (x == 0) | (y == 0) | (l < distanceMin2);
      const Mask pulls = here & far & near;
      left |= pulls & unusual;
      vx = pick(pulls, vx + x * quad.value * alpha / l, vx);
      vy = pick(pulls, vy + y * quad.value * alpha / l, vy);
      const Mask leaf = quad.data >= 0 ? every : none;
      into = here & ~far & ~leaf;
      whole = here & (far | leaf);
      const Mask close = here & ~far & near & leaf;
      // A leaf close enough to pull one by one: rare next to the cells
      // that pull as one body.
      if (any(close)) {
        const Mask other = self != static_cast<double>(quad.data);
        if (quad.next >= 0) {
          left |= close;
        } else {
          left |= close & other & unusual;
          const Lanes w = quad.own * alpha / l;
          const Mask takes = close & other;
          vx = pick(takes, vx + x * w, vx);
          vy = pick(takes, vy + y * w, vy);
        }
      }
    }
    const double end = quad.end;
    skip = pick(whole, Lanes{end, end, end, end}, skip);
    const int next = static_cast<int>(std::min(std::min(skip[0], skip[1]), std::min(skip[2], skip[3])));
    k = any(into) ? k + 1 : next;
  }
  unsigned leftOut = 0;
  for (int j = 0; j < count; ++j) {
    if (left[j] != 0) {
      leftOut |= 1u << j;
      continue;
    }
    nodes[at[j]].vx = vx[j];
    nodes[at[j]].vy = vy[j];
  }
  return leftOut;
}

bool wideLanes() {
  static const bool wide = __builtin_cpu_supports("avx");
  return wide;
}
#else
bool wideLanes() { return false; }
#endif

}  // namespace

void ManyBodyForce::initialize(std::vector<SimNode>& nodes, const RandomSource& random) {
  _nodes = &nodes;
  _random = random;
  _strengths.assign(nodes.size(), _strength);
}

void ManyBodyForce::apply(double alpha) {
  std::vector<SimNode>& nodes = *_nodes;
  const std::size_t n = nodes.size();
  _xs.resize(n);
  _ys.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    _xs[i] = nodes[i].x;
    _ys[i] = nodes[i].y;
  }
  _tree.build(_xs, _ys);
  _tree.preorder(_order);
  const std::size_t cells = _order.size();
  _bodies.resize(cells);
  // Children before parents (the reverse of visit order), as visitAfter
  // would give them: a cell's sums read only its children's.
  for (std::size_t k = cells; k-- > 0;) {
    const Quadtree::Cell& quad = _tree.cell(_order[k].cell);
    Body& body = _bodies[k];
    double strength = 0;
    if (quad.internal()) {
      double weight = 0, x = 0, y = 0;
      for (int i = 0; i < 4; ++i) {
        if (quad.child[i] < 0) continue;
        const Body& q = _bodies[static_cast<std::size_t>(_tree.position(quad.child[i]))];
        const double c = std::abs(q.value);
        // Children of no strength (or not a number) carry no weight.
        if (!(c != 0) || std::isnan(c)) continue;
        strength += q.value, weight += c, x += c * q.x, y += c * q.y;
      }
      body.x = x / weight;
      body.y = y / weight;
      body.own = 0;
      body.data = -1;
      body.next = -1;
    } else {
      const SimNode& node = nodes[static_cast<std::size_t>(quad.data)];
      body.x = node.x;
      body.y = node.y;
      body.own = _strengths[static_cast<std::size_t>(quad.data)];
      body.data = quad.data;
      body.next = quad.next;
      int q = _order[k].cell;
      do {
        strength += _strengths[static_cast<std::size_t>(_tree.cell(q).data)];
        q = _tree.cell(q).next;
      } while (q >= 0);
    }
    body.value = strength;
    body.acts = strength != 0 && !std::isnan(strength);
    const double w = _order[k].x1 - _order[k].x0;
    body.far = w * w / _theta2;
    body.end = _order[k].end;
  }

  // Nodes in the order of their leaves, so that four walked together are
  // neighbours and mostly take the same path through the tree. A node
  // outside the tree (a coordinate not a number), and any lane that meets
  // a case the four-lane walk leaves out, walks alone afterwards, in node
  // order: only those walks draw from the random source, so the draws come
  // in the same order as when every node walked alone.
  _byPlace.clear();
  _alone.clear();
  if (_lanes == 1 || !wideLanes()) {
    // A node's walk reads the tree's sums and its own node and writes only
    // its own velocity, so runs of nodes walk on several threads at once;
    // walks that would draw a jiggle are put off and walked afterwards in
    // node order (the runs keep them in that order).
    const int threads = _threads > 0 ? _threads : n >= kThreadedNodes ? layoutThreads() : 1;
    if (threads <= 1) {
      for (std::size_t i = 0; i < n; ++i) walk(nodes[i], alpha);
      return;
    }
    constexpr std::size_t kRun = 64;
    const int runs = static_cast<int>((n + kRun - 1) / kRun);
    if (_leftByRun.size() < static_cast<std::size_t>(runs)) _leftByRun.resize(static_cast<std::size_t>(runs));
    runChunks(runs, threads, [&](int run) {
      std::vector<int>& leftOut = _leftByRun[static_cast<std::size_t>(run)];
      leftOut.clear();
      const std::size_t end = std::min(n, (static_cast<std::size_t>(run) + 1) * kRun);
      for (std::size_t i = static_cast<std::size_t>(run) * kRun; i < end; ++i) {
        if (!walkNode<true>(nodes[i], alpha)) leftOut.push_back(static_cast<int>(i));
      }
    });
    for (int run = 0; run < runs; ++run) {
      for (const int i : _leftByRun[static_cast<std::size_t>(run)])
        walk(nodes[static_cast<std::size_t>(i)], alpha);
    }
    return;
  }
#ifdef QUORVEL_WIDE_LANES
  for (std::size_t k = 0; k < cells; ++k) {
    if (_bodies[k].data < 0) continue;
    for (int q = _order[k].cell; q >= 0; q = _tree.cell(q).next) _byPlace.push_back(_tree.cell(q).data);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(_xs[i]) || std::isnan(_ys[i])) _alone.push_back(static_cast<int>(i));
  }
  const std::size_t placed = _byPlace.size();
  const LaneWalk lanes{_bodies.data(), static_cast<int>(cells), nodes.data(),
                       _distanceMin2,  _distanceMax2,           alpha};
  // A node's walk reads the tree's sums and its own node and writes only its
  // own velocity, so runs of neighbours walk on several threads at once; the
  // nodes each run leaves out are gathered in run order and then sorted.
  constexpr std::size_t kRun = 16 * kLanes;
  const int runs = static_cast<int>((placed + kRun - 1) / kRun);
  const int threads = _threads > 0 ? _threads : placed >= kThreadedNodes ? layoutThreads() : 1;
  if (_leftByRun.size() < static_cast<std::size_t>(runs)) _leftByRun.resize(static_cast<std::size_t>(runs));
  runChunks(runs, threads, [&](int run) {
    std::vector<int>& leftOut = _leftByRun[static_cast<std::size_t>(run)];
    leftOut.clear();
    const std::size_t end = std::min(placed, (static_cast<std::size_t>(run) + 1) * kRun);
    for (std::size_t p = static_cast<std::size_t>(run) * kRun; p < end; p += kLanes) {
      const int count = static_cast<int>(std::min<std::size_t>(kLanes, end - p));
      const unsigned left = walkLanes(lanes, &_byPlace[p], count);
      for (int j = 0; j < count; ++j) {
        if ((left & (1u << j)) != 0) leftOut.push_back(_byPlace[p + static_cast<std::size_t>(j)]);
      }
    }
  });
  for (int run = 0; run < runs; ++run) {
    const std::vector<int>& leftOut = _leftByRun[static_cast<std::size_t>(run)];
    _alone.insert(_alone.end(), leftOut.begin(), leftOut.end());
  }
#endif
  std::sort(_alone.begin(), _alone.end());
  for (const int i : _alone) walk(nodes[static_cast<std::size_t>(i)], alpha);
}

template <bool deferJiggles>
bool ManyBodyForce::walkNode(SimNode& node, double alpha) {
  // What every step reads is copied to locals, which the compiler keeps in
  // registers instead of reloading them from the force after each (rare)
  // call of the random source.
  const Body* const bodies = _bodies.data();
  const double* const strengths = _strengths.data();
  const double distanceMin2 = _distanceMin2, distanceMax2 = _distanceMax2;
  const int count = static_cast<int>(_bodies.size());
  const int self = node.index;
  const double nx = node.x, ny = node.y;
  // The sums stay in registers; they are the same additions in the same
  // order as into the node.
  double vx = node.vx, vy = node.vy;
  // Visit order; a cell that acts as one body (or acts not at all) skips
  // its subtree.
  for (int k = 0; k < count;) {
    const Body& quad = bodies[k];
    if (!quad.acts) {
      k = quad.end;
      continue;
    }
    double x = quad.x - nx;
    double y = quad.y - ny;
    double l = x * x + y * y;
    if (quad.far < l) {
      if (l < distanceMax2) {
        if constexpr (deferJiggles) {
          if (x == 0 || y == 0) return false;
        }
        if (x == 0) x = jiggle(_random), l += x * x;
        if (y == 0) y = jiggle(_random), l += y * y;
        if (l < distanceMin2) l = std::sqrt(distanceMin2 * l);
        vx += x * quad.value * alpha / l;
        vy += y * quad.value * alpha / l;
      }
      k = quad.end;
      continue;
    }
    ++k;
    if (quad.data < 0 || l >= distanceMax2) continue;
    if (quad.data != self || quad.next >= 0) {
      if constexpr (deferJiggles) {
        if (x == 0 || y == 0) return false;
      }
      if (x == 0) x = jiggle(_random), l += x * x;
      if (y == 0) y = jiggle(_random), l += y * y;
      if (l < distanceMin2) l = std::sqrt(distanceMin2 * l);
    }
    if (quad.data != self) {
      const double w = strengths[quad.data] * alpha / l;
      vx += x * w;
      vy += y * w;
    }
    for (int q = quad.next; q >= 0;) {
      const Quadtree::Cell& leaf = _tree.cell(q);
      if (leaf.data != self) {
        const double w = strengths[leaf.data] * alpha / l;
        vx += x * w;
        vy += y * w;
      }
      q = leaf.next;
    }
  }
  node.vx = vx;
  node.vy = vy;
  return true;
}

// Link

void LinkForce::initialize(std::vector<SimNode>& nodes, const RandomSource& random) {
  _nodes = &nodes;
  _random = random;
  std::vector<int> count(nodes.size(), 0);
  for (const SimLink& link : _links) {
    ++count[static_cast<std::size_t>(link.source)];
    ++count[static_cast<std::size_t>(link.target)];
  }
  const std::size_t m = _links.size();
  _bias.resize(m);
  _strengths.resize(m);
  _distances.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    const SimLink& link = _links[i];
    const double cs = count[static_cast<std::size_t>(link.source)];
    const double ct = count[static_cast<std::size_t>(link.target)];
    _bias[i] = cs / (cs + ct);
  }
  for (std::size_t i = 0; i < m; ++i) _strengths[i] = _strengthOf(_links[i]);
  for (std::size_t i = 0; i < m; ++i) _distances[i] = _distanceOf(_links[i]);
}

void LinkForce::apply(double alpha) {
  std::vector<SimNode>& nodes = *_nodes;
  const std::size_t m = _links.size();
  for (std::size_t i = 0; i < m; ++i) {
    SimNode& source = nodes[static_cast<std::size_t>(_links[i].source)];
    SimNode& target = nodes[static_cast<std::size_t>(_links[i].target)];
    double x = target.x + target.vx - source.x - source.vx;
    if (x == 0 || std::isnan(x)) x = jiggle(_random);
    double y = target.y + target.vy - source.y - source.vy;
    if (y == 0 || std::isnan(y)) y = jiggle(_random);
    double l = std::sqrt(x * x + y * y);
    l = (l - _distances[i]) / l * alpha * _strengths[i];
    x *= l, y *= l;
    double b = _bias[i];
    target.vx -= x * b;
    target.vy -= y * b;
    b = 1 - b;
    source.vx += x * b;
    source.vy += y * b;
  }
}

// Collide

namespace {

// One push between the node whose turn it is (radius squared `ri2`, its
// velocity sums `vx`, `vy`) and another that overlaps it (radius `rj`) at
// the difference `x`, `y` of squared length `l`, `r` the two radii's sum:
// both move apart, shared by squared radii. Both ways of finding the pairs
// push through this one step, so they give the same bits.
[[gnu::always_inline]] inline void pushApart(double x, double y, double l, double r, double rj, double ri2,
                                             double strength, const RandomSource& random, double& vx,
                                             double& vy, double& otherVx, double& otherVy) {
  if (x == 0) x = jiggle(random), l += x * x;
  if (y == 0) y = jiggle(random), l += y * y;
  l = std::sqrt(l);
  l = (r - l) / l * strength;
  rj *= rj;
  r = rj / (ri2 + rj);
  x *= l;
  vx += x * r;
  y *= l;
  vy += y * r;
  r = 1 - r;
  otherVx -= x * r;
  otherVy -= y * r;
}

}  // namespace

void CollideForce::initialize(std::vector<SimNode>& nodes, const RandomSource& random) {
  _nodes = &nodes;
  _random = random;
  _radii.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) _radii[i] = _radiusOf(nodes[i]);
}

void CollideForce::apply(double) {
  std::vector<SimNode>& nodes = *_nodes;
  const std::size_t n = nodes.size();
  _xs.resize(n);
  _ys.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    _xs[i] = nodes[i].x + nodes[i].vx;
    _ys[i] = nodes[i].y + nodes[i].vy;
  }
  _tree.build(_xs, _ys);
  _tree.preorder(_order);
  const std::size_t cells = _order.size();
  _discs.resize(cells);
  for (std::size_t k = cells; k-- > 0;) {
    const Quadtree::Ordered& at = _order[k];
    const Quadtree::Cell& quad = _tree.cell(at.cell);
    Disc& disc = _discs[k];
    disc = {at.x0, at.y0, at.x1, at.y1, 0, quad.data, -1, at.end};
    if (!quad.internal()) {
      disc.r = _radii[static_cast<std::size_t>(quad.data)];
      disc.last = nodes[static_cast<std::size_t>(quad.data)].index;
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      if (quad.child[i] < 0) continue;
      const Disc& child = _discs[static_cast<std::size_t>(_tree.position(quad.child[i]))];
      if (child.r > disc.r) disc.r = child.r;
      if (child.last > disc.last) disc.last = child.last;
    }
  }
  if (!_useGrid || !walkGrid()) walkTree();
}

void CollideForce::walkTree() {
  std::vector<SimNode>& nodes = *_nodes;
  const std::size_t n = nodes.size();
  const std::size_t cells = _discs.size();
  const Disc* const discs = _discs.data();
  const double* const radii = _radii.data();
  const double strength = _strength;
  const int count = static_cast<int>(cells);
  for (std::size_t ni = 0; ni < n; ++ni) {
    SimNode& node = nodes[ni];
    const int self = node.index;
    const double ri = radii[self];
    const double ri2 = ri * ri;
    const double xi = node.x + node.vx;
    const double yi = node.y + node.vy;
    // Only other nodes' velocities move below, so this node's stay in
    // registers.
    double vx = node.vx, vy = node.vy;
    // Visit order. Only a leaf whose node comes after this one pushes, so a
    // subtree holding none of those is passed over whole: nothing in it
    // would have acted (a leaf's subtree is the leaf).
    for (int k = 0; k < count;) {
      const Disc& quad = discs[k];
      if (quad.last <= self) {
        k = quad.end;
        continue;
      }
      const double rj = quad.r;
      const double r = ri + rj;
      if (quad.data < 0) {
        // The four sides are tested without a branch apiece: which one is
        // beyond is as hard to guess as the answer itself.
        const bool beyond = (quad.x0 > xi + r) | (quad.x1 < xi - r) | (quad.y0 > yi + r) | (quad.y1 < yi - r);
        k = beyond ? quad.end : k + 1;
        continue;
      }
      ++k;
      SimNode& data = nodes[static_cast<std::size_t>(quad.data)];
      const double x = xi - data.x - data.vx;
      const double y = yi - data.y - data.vy;
      const double l = x * x + y * y;
      if (l < r * r) pushApart(x, y, l, r, rj, ri2, strength, _random, vx, vy, data.vx, data.vy);
    }
    node.vx = vx;
    node.vy = vy;
  }
}

// The pairs the tree walk above pushes apart, found through a grid instead.
// For a node, the walk reaches a leaf exactly when the leaf's parent cell
// passes the box test: a cell's box holds its children's and its radius is
// the largest of theirs, so a parent that passes means every ancestor
// passes. A reached leaf pushes only when it overlaps the node now, so the
// pairs are the leaves after the node that overlap it now and whose parent
// passes the test; the grid holds those leaves' current positions and
// finds the overlapping ones. Within one node's turn a push moves only the
// other node, so which pairs push does not depend on their order; the node's
// own sums do, so its pairs are applied in the walk's order, with the walk's
// arithmetic. Answers false, doing nothing, for inputs the grid cannot hold
// to the bit (a coordinate, velocity or radius not finite, negative radii,
// magnitudes where the grid's own rounding could matter).
bool CollideForce::walkGrid() {
  std::vector<SimNode>& nodes = *_nodes;
  const std::size_t n = nodes.size();
  const std::size_t cells = _discs.size();
  if (cells == 0) return true;
  constexpr double kLargest = 1e6;
  double maxR = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const SimNode& node = nodes[i];
    const double r = _radii[i];
    if (!(std::abs(node.x) < kLargest && std::abs(node.y) < kLargest && std::abs(node.vx) < kLargest &&
          std::abs(node.vy) < kLargest && r >= 0 && r < kLargest))
      return false;
    if (!std::isfinite(_strength)) return false;
    maxR = std::max(maxR, r);
  }
  // Where each leaf's first node comes in visit order and its parent cell.
  _rank.assign(n, -1);
  _parent.assign(n, -1);
  for (std::size_t k = 0; k < cells; ++k) {
    const Quadtree::Cell& quad = _tree.cell(_order[k].cell);
    if (!quad.internal()) {
      _rank[static_cast<std::size_t>(quad.data)] = static_cast<int>(k);
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      if (quad.child[c] < 0) continue;
      const Quadtree::Cell& child = _tree.cell(quad.child[c]);
      if (!child.internal()) _parent[static_cast<std::size_t>(child.data)] = static_cast<int>(k);
    }
  }
  // Rounding between a node's current position as the grid keeps it and the
  // walk's own differences stays far below this at the magnitudes allowed.
  constexpr double kSlack = 1e-6;
  const double x0 = _order[0].x0, y0 = _order[0].y0;
  const double extent = std::max(_order[0].x1 - x0, _order[0].y1 - y0);
  const double size = std::max({2 * maxR, extent / 256, 1.0});
  const int side = static_cast<int>(std::min(extent / size, 256.0)) + 1;
  // Any monotone map will do, as long as placing and looking up agree: a
  // product, not a division, and truncation, not floor (a library call
  // without SSE4.1); whatever falls outside (or is not a number) clamps to
  // the edge.
  const double perCell = 1 / size;
  const auto column = [&](double v, double origin) {
    const double c = (v - origin) * perCell;
    return !(c >= 0) ? 0 : c >= side ? side - 1 : static_cast<int>(c);
  };
  // The cells of the grid and, last, a list of the nodes pushed out to
  // magnitudes where the grid's own test could round differently, which
  // every node tests exactly (in practice it stays empty).
  const int stray = side * side;
  _grid.resize(static_cast<std::size_t>(stray) + 1);
  for (auto& list : _grid) list.clear();
  _home.assign(n, -1);
  _slot.assign(n, -1);
  // Room for every item in the grid.
  _near.resize(n + 1);
  _contactRank.resize(n + 1);
  _contactItem.resize(n + 1);
  _ordered.resize(n + 1);
  _moved.resize(n + 1);
  const auto homeOf = [&](double x, double y) {
    return (std::abs(x) < kLargest && std::abs(y) < kLargest) ? column(y, y0) * side + column(x, x0) : stray;
  };
  const auto place = [&](const Item& item) {
    const int home = homeOf(item.nx + item.vx, item.ny + item.vy);
    auto& list = _grid[static_cast<std::size_t>(home)];
    _home[static_cast<std::size_t>(item.node)] = home;
    _slot[static_cast<std::size_t>(item.node)] = static_cast<int>(list.size());
    list.push_back(item);
    list.back().home = home;
  };
  const auto lift = [&](int j) {
    auto& list = _grid[static_cast<std::size_t>(_home[static_cast<std::size_t>(j)])];
    const int slot = _slot[static_cast<std::size_t>(j)];
    const Item item = list[static_cast<std::size_t>(slot)];
    list[static_cast<std::size_t>(slot)] = list.back();
    _slot[static_cast<std::size_t>(list.back().node)] = slot;
    list.pop_back();
    return item;
  };
  // The parent of a root leaf, which the walk always reaches: every point
  // passes its box test.
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const Disc everywhere{-kInfinity, -kInfinity, kInfinity, kInfinity, 0, -1, -1, 0};
  for (std::size_t j = 0; j < n; ++j) {
    if (_rank[j] < 0) continue;
    const SimNode& node = nodes[j];
    const int parent = _parent[j];
    const Disc& quad = parent >= 0 ? _discs[static_cast<std::size_t>(parent)] : everywhere;
    place({node.x, node.y, node.vx, node.vy, _radii[j], quad.x0, quad.y0, quad.x1, quad.y1, quad.r,
           static_cast<int>(j), _rank[j], -1});
  }

  const double* const radii = _radii.data();
  const double strength = _strength;
  for (std::size_t ni = 0; ni < n; ++ni) {
    SimNode& node = nodes[ni];
    const int self = node.index;
    // Only later nodes can be pushed from here on. While a node waits in
    // the grid, its item holds its velocity.
    if (_rank[ni] >= 0) {
      const Item own = lift(self);
      node.vx = own.vx;
      node.vy = own.vy;
    }
    const double ri = radii[self];
    const double ri2 = ri * ri;
    const double xi = node.x + node.vx;
    const double yi = node.y + node.vy;
    // The items that overlap the node now, by the walk's own test, gathered
    // without a branch apiece (about a third of those looked at overlap,
    // which no guess gets right); then those whose leaf the walk reaches.
    std::size_t found = 0;
    Item** const near = _near.data();
    const double reach = ri + maxR + kSlack;
    const int cx0 = column(xi - reach, x0), cx1 = column(xi + reach, x0);
    const int cy0 = column(yi - reach, y0), cy1 = column(yi + reach, y0);
    const auto gather = [&](std::vector<Item>& list) {
      for (Item& item : list) {
        const double r = ri + item.r;
        const double x = xi - item.nx - item.vx;
        const double y = yi - item.ny - item.vy;
        near[found] = &item;
        found += static_cast<std::size_t>(x * x + y * y < r * r);
      }
    };
    for (int cy = cy0; cy <= cy1; ++cy) {
      for (int cx = cx0; cx <= cx1; ++cx) gather(_grid[static_cast<std::size_t>(cy * side + cx)]);
    }
    gather(_grid[static_cast<std::size_t>(stray)]);
    int* const ranks = _contactRank.data();
    Item** const contacts = _contactItem.data();
    std::size_t count = 0;
    for (std::size_t c = 0; c < found; ++c) {
      Item* const item = near[c];
      const double rp = ri + item->pr;
      ranks[count] = item->rank;
      contacts[count] = item;
      count += static_cast<std::size_t>(
          !((item->px0 > xi + rp) | (item->px1 < xi - rp) | (item->py0 > yi + rp) | (item->py1 < yi - rp)));
    }
    // The walk's order. Ranks differ, so each contact's place is the number
    // of contacts ranked before it, counted without a branch; a long list
    // (a crowd of coincident nodes) is sorted.
    Item** const ordered = _ordered.data();
    if (count <= kCountedContacts) {
      for (std::size_t a = 0; a < count; ++a) {
        const int rank = ranks[a];
        std::size_t before = 0;
        for (std::size_t b = 0; b < count; ++b) before += static_cast<std::size_t>(ranks[b] < rank);
        ordered[before] = contacts[a];
      }
    } else {
      _sorted.clear();
      for (std::size_t a = 0; a < count; ++a) _sorted.emplace_back(ranks[a], contacts[a]);
      std::sort(_sorted.begin(), _sorted.end());
      for (std::size_t a = 0; a < count; ++a) ordered[a] = _sorted[a].second;
    }
    // The pushes; an item that leaves its cell moves once they are done, so
    // that the items pushed stay where the list points.
    double vx = node.vx, vy = node.vy;
    int* const moved = _moved.data();
    std::size_t movedCount = 0;
    for (std::size_t c = 0; c < count; ++c) {
      Item& item = *ordered[c];
      const double rj = item.r;
      const double x = xi - item.nx - item.vx;
      const double y = yi - item.ny - item.vy;
      pushApart(x, y, x * x + y * y, ri + rj, rj, ri2, strength, _random, vx, vy, item.vx, item.vy);
      moved[movedCount] = item.node;
      movedCount += static_cast<std::size_t>(homeOf(item.nx + item.vx, item.ny + item.vy) != item.home);
    }
    for (std::size_t c = 0; c < movedCount; ++c) place(lift(moved[c]));
    node.vx = vx;
    node.vy = vy;
  }
  return true;
}

// Positioning

void PositionForce::initialize(std::vector<SimNode>& nodes, const RandomSource&) {
  _nodes = &nodes;
  _targets.resize(nodes.size());
  _strengths.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    _targets[i] = _targetOf(nodes[i]);
    _strengths[i] = std::isnan(_targets[i]) ? 0 : _strength;
  }
}

void PositionForce::apply(double alpha) {
  std::vector<SimNode>& nodes = *_nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // A target that is not a number would turn the velocity into one.
    if (std::isnan(_targets[i])) continue;
    SimNode& node = nodes[i];
    if (_axis == Axis::X)
      node.vx += (_targets[i] - node.x) * _strengths[i] * alpha;
    else
      node.vy += (_targets[i] - node.y) * _strengths[i] * alpha;
  }
}

void RadialForce::initialize(std::vector<SimNode>& nodes, const RandomSource&) {
  _nodes = &nodes;
  _radii.resize(nodes.size());
  _strengths.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    _radii[i] = _radiusOf(nodes[i]);
    _strengths[i] = std::isnan(_radii[i]) ? 0 : _strength;
  }
}

void RadialForce::apply(double alpha) {
  std::vector<SimNode>& nodes = *_nodes;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (std::isnan(_radii[i])) continue;
    SimNode& node = nodes[i];
    double dx = node.x - _cx;
    if (dx == 0 || std::isnan(dx)) dx = 1e-6;
    double dy = node.y - _cy;
    if (dy == 0 || std::isnan(dy)) dy = 1e-6;
    const double r = std::sqrt(dx * dx + dy * dy);
    const double k = (_radii[i] - r) * _strengths[i] * alpha / r;
    node.vx += dx * k;
    node.vy += dy * k;
  }
}

void CenterForce::initialize(std::vector<SimNode>& nodes, const RandomSource&) { _nodes = &nodes; }

void CenterForce::apply(double) {
  std::vector<SimNode>& nodes = *_nodes;
  if (nodes.empty()) return;
  double sx = 0, sy = 0;
  for (const SimNode& node : nodes) sx += node.x, sy += node.y;
  const double n = static_cast<double>(nodes.size());
  sx = (sx / n - _cx) * 1.0;
  sy = (sy / n - _cy) * 1.0;
  for (SimNode& node : nodes) node.x -= sx, node.y -= sy;
}

// Simulation

double ForceSimulation::defaultAlphaDecay() { return 1 - std::pow(0.001, 1.0 / 300); }

ForceSimulation::ForceSimulation(std::vector<SimNode> nodes, RandomSource random)
    : _nodes(std::move(nodes)), _random(std::move(random)), _alphaDecay(defaultAlphaDecay()) {
  for (std::size_t i = 0; i < _nodes.size(); ++i) _nodes[i].index = static_cast<int>(i);
}

void ForceSimulation::force(const QString& name, std::unique_ptr<Force> force) {
  force->initialize(_nodes, _random);
  for (auto& [existing, registered] : _forces) {
    if (existing == name) {
      registered = std::move(force);
      return;
    }
  }
  _forces.emplace_back(name, std::move(force));
}

void ForceSimulation::tick(int count) {
  for (int k = 0; k < count; ++k) {
    _alpha += (_alphaTarget - _alpha) * _alphaDecay;
    for (auto& entry : _forces) entry.second->apply(_alpha);
    for (SimNode& node : _nodes) {
      node.vx *= _velocityDecay;
      node.x += node.vx;
      node.vy *= _velocityDecay;
      node.y += node.vy;
    }
  }
}

}  // namespace quorvel
