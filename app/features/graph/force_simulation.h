#pragma once

// A velocity-Verlet force simulation for graph layouts that reproduces the
// d3-force (version 3) and d3-quadtree arithmetic step for step, so that a
// layout computed here equals the one the web client draws to the last bit.
// It runs a fixed number of ticks synchronously on the calling thread; the
// caller gives start positions, zero velocities and the random source.
//
// Evaluation order matters: every expression below is written in the order
// d3 evaluates it, and the target must not be built with fast-math or
// contracted multiply-adds (see the folder's CMake list).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

struct SimNode {
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;
  int index = 0;
};

struct SimLink {
  int source = 0;
  int target = 0;
  double weight = 0;
};

// A real in [0, 1).
using RandomSource = std::function<double()>;

// A tiny random displacement that breaks ties between coincident points.
inline double jiggle(const RandomSource& random) { return (random() - 0.5) * 1e-6; }

// A point quadtree over node indexes. Cells live in one pool that is reused
// from tick to tick; the forces keep the values they sum per cell in arrays
// of their own, laid out in visit order.
class Quadtree {
 public:
  struct Cell {
    // Child cell indexes by slot (2 × bottom + right), -1 when empty; all -1
    // for a leaf.
    int child[4] = {-1, -1, -1, -1};
    // A leaf's node, -1 for an internal cell.
    int data = -1;
    // The leaf of the next node at exactly the same coordinates, or -1.
    int next = -1;
    [[nodiscard]] bool internal() const { return data < 0; }
  };

  // Rebuilds the tree over the given coordinates, one pair per node; pairs
  // with a coordinate that is not a number are left out.
  void build(const std::vector<double>& xs, const std::vector<double>& ys);

  // Pre-order with each cell's box, children in slot order; a callback that
  // answers true skips the cell's children.
  template <class Callback>
  void visit(Callback&& callback);
  // Post-order: every cell after its children.
  template <class Callback>
  void visitAfter(Callback&& callback);

  // The cells in the order visit() meets them when no callback skips, each
  // with its box and the position just past its subtree, so that a force can
  // walk the tree as one forward scan that jumps over a skipped subtree. The
  // boxes are halved exactly as visit() halves them.
  struct Ordered {
    int cell;
    int end;
    double x0, y0, x1, y1;
  };
  void preorder(std::vector<Ordered>& out);
  // A cell's position in the last preorder().
  [[nodiscard]] int position(int cell) const { return _position[static_cast<std::size_t>(cell)]; }

  [[nodiscard]] int root() const { return _root; }
  [[nodiscard]] Cell& cell(int index) { return _cells[static_cast<std::size_t>(index)]; }
  [[nodiscard]] const Cell& cell(int index) const { return _cells[static_cast<std::size_t>(index)]; }
  [[nodiscard]] double x0() const { return _x0; }
  [[nodiscard]] double y0() const { return _y0; }
  [[nodiscard]] double x1() const { return _x1; }
  [[nodiscard]] double y1() const { return _y1; }
  [[nodiscard]] std::size_t cellCount() const { return _cells.size(); }

 private:
  struct Box {
    int cell;
    double x0, y0, x1, y1;
  };
  int newCell();
  void cover(double x, double y);
  void add(double x, double y, int node);

  const std::vector<double>* _xs = nullptr;
  const std::vector<double>* _ys = nullptr;
  std::vector<Cell> _cells;
  std::vector<Box> _stack;
  std::vector<Box> _after;
  std::vector<int> _position;
  int _root = -1;
  double _x0 = 0, _y0 = 0, _x1 = 0, _y1 = 0;
  bool _hasExtent = false;
};

class Force {
 public:
  virtual ~Force() = default;
  virtual void initialize(std::vector<SimNode>& nodes, const RandomSource& random) = 0;
  virtual void apply(double alpha) = 0;
};

class ManyBodyForce : public Force {
 public:
  ManyBodyForce(double strength, double theta2, double distanceMin2, double distanceMax2)
      : _strength(strength), _theta2(theta2), _distanceMin2(distanceMin2), _distanceMax2(distanceMax2) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;
  // 1 walks the tree node by node; otherwise (the default) four nodes walk
  // it together where the processor has AVX. Both give the same velocities
  // to the bit.
  void setLanes(int lanes) { _lanes = lanes; }
  // How many threads the walks use (node by node or four at once): 0 (the
  // default) picks by the number of nodes and the processor. Any number
  // gives the same velocities to the bit.
  void setThreads(int threads) { _threads = threads; }

  // A cell as the force reads it, in visit order: the cell's centre of
  // strength, its strength, the squared width over theta squared, a leaf's
  // first node's own strength (0 for an internal cell), its first node (-1
  // for an internal cell) and the tree cell of the next coincident one,
  // where its subtree ends, and whether it has a strength at all (one that
  // is zero or not a number acts on nothing).
  struct Body {
    double x, y, value, far, own;
    int data, next, end;
    bool acts;
  };

 private:
  // One node's walk, cell by cell; the reference every faster path equals.
  void walk(SimNode& node, double alpha) { walkNode<false>(node, alpha); }
  // With `deferJiggles`, a walk that would draw from the random source stops
  // before it does and writes nothing, answering false; it is walked again
  // later, in node order, so that the draws come as when nodes walk in turn.
  template <bool deferJiggles>
  bool walkNode(SimNode& node, double alpha);

  double _strength, _theta2, _distanceMin2, _distanceMax2;
  int _lanes = 0;
  int _threads = 0;
  std::vector<SimNode>* _nodes = nullptr;
  RandomSource _random;
  std::vector<double> _strengths;
  std::vector<double> _xs, _ys;
  Quadtree _tree;
  std::vector<Quadtree::Ordered> _order;
  std::vector<Body> _bodies;
  std::vector<int> _byPlace, _alone;
  std::vector<std::vector<int>> _leftByRun;
};

class LinkForce : public Force {
 public:
  LinkForce(std::vector<SimLink> links, std::function<double(const SimLink&)> distance,
            std::function<double(const SimLink&)> strength)
      : _links(std::move(links)), _distanceOf(std::move(distance)), _strengthOf(std::move(strength)) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;

 private:
  std::vector<SimLink> _links;
  std::function<double(const SimLink&)> _distanceOf, _strengthOf;
  std::vector<SimNode>* _nodes = nullptr;
  RandomSource _random;
  std::vector<double> _distances, _strengths, _bias;
};

class CollideForce : public Force {
 public:
  CollideForce(std::function<double(const SimNode&)> radius, double strength)
      : _radiusOf(std::move(radius)), _strength(strength) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;
  // false has every node walk the tree for its contacts; otherwise (the
  // default) a grid finds them where the inputs allow. Both give the same
  // velocities to the bit.
  void setGrid(bool grid) { _useGrid = grid; }

 private:
  // A cell as the force reads it, in visit order: its box, the largest
  // radius in it, its node (-1 for an internal cell), the largest index of
  // the nodes its leaves hold first (a leaf's own node's), and where its
  // subtree ends.
  struct Disc {
    double x0, y0, x1, y1, r;
    int data, last, end;
  };
  // A leaf's first node as the contact grid holds it: its position and
  // velocity (the node's velocity lives here while the node waits for its
  // turn), its radius, its leaf's parent cell's box and radius (a box that
  // holds every point for a root leaf), the node, its leaf's place in visit
  // order and the grid cell that holds the item.
  struct Item {
    double nx, ny, vx, vy, r;
    double px0, py0, px1, py1, pr;
    int node, rank, home;
  };
  // Each node's walk through the tree, in node order.
  void walkTree();
  // The same pushes, the pairs found through a grid; false (having changed
  // nothing) for inputs it does not take.
  bool walkGrid();

  std::function<double(const SimNode&)> _radiusOf;
  double _strength;
  bool _useGrid = true;
  std::vector<SimNode>* _nodes = nullptr;
  RandomSource _random;
  std::vector<double> _radii;
  std::vector<double> _xs, _ys;
  Quadtree _tree;
  std::vector<Quadtree::Ordered> _order;
  std::vector<Disc> _discs;
  std::vector<int> _rank, _parent, _home, _slot;
  std::vector<std::vector<Item>> _grid;
  std::vector<Item*> _near, _contactItem, _ordered;
  std::vector<int> _contactRank, _moved;
  std::vector<std::pair<int, Item*>> _sorted;
};

// Pulls each node's x (or y) towards its target. A node whose target is not a
// number is left alone.
class PositionForce : public Force {
 public:
  enum class Axis { X, Y };
  PositionForce(Axis axis, std::function<double(const SimNode&)> target, double strength)
      : _axis(axis), _targetOf(std::move(target)), _strength(strength) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;

 private:
  Axis _axis;
  std::function<double(const SimNode&)> _targetOf;
  double _strength;
  std::vector<SimNode>* _nodes = nullptr;
  std::vector<double> _targets, _strengths;
};

class RadialForce : public Force {
 public:
  RadialForce(std::function<double(const SimNode&)> radius, double x, double y, double strength)
      : _radiusOf(std::move(radius)), _cx(x), _cy(y), _strength(strength) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;

 private:
  std::function<double(const SimNode&)> _radiusOf;
  double _cx, _cy, _strength;
  std::vector<SimNode>* _nodes = nullptr;
  std::vector<double> _radii, _strengths;
};

// Moves positions (not velocities) so that their mean lands on the centre.
class CenterForce : public Force {
 public:
  CenterForce(double x, double y) : _cx(x), _cy(y) {}
  void initialize(std::vector<SimNode>& nodes, const RandomSource& random) override;
  void apply(double alpha) override;

 private:
  double _cx, _cy;
  std::vector<SimNode>* _nodes = nullptr;
};

class ForceSimulation {
 public:
  // Takes the nodes (their index becomes their list position) and the random
  // source that every force draws from.
  ForceSimulation(std::vector<SimNode> nodes, RandomSource random);

  // Registers a force under a name; a name registered again keeps its place.
  void force(const QString& name, std::unique_ptr<Force> force);
  // Runs exactly `count` ticks, whatever alpha has fallen to.
  void tick(int count);

  void setVelocityDecay(double decay) { _velocityDecay = decay; }
  [[nodiscard]] double velocityDecay() const { return _velocityDecay; }
  [[nodiscard]] double alpha() const { return _alpha; }
  [[nodiscard]] const std::vector<SimNode>& nodes() const { return _nodes; }
  [[nodiscard]] std::vector<SimNode>& nodes() { return _nodes; }

  // The decay that takes alpha from 1 to 0.001 in 300 ticks.
  static double defaultAlphaDecay();

 private:
  std::vector<SimNode> _nodes;
  RandomSource _random;
  std::vector<std::pair<QString, std::unique_ptr<Force>>> _forces;
  double _alpha = 1;
  double _alphaTarget = 0;
  double _alphaDecay;
  double _velocityDecay = 0.6;
};

template <class Callback>
void Quadtree::visit(Callback&& callback) {
  _stack.clear();
  if (_root >= 0) _stack.push_back({_root, _x0, _y0, _x1, _y1});
  while (!_stack.empty()) {
    const Box q = _stack.back();
    _stack.pop_back();
    if (!callback(q.cell, q.x0, q.y0, q.x1, q.y1) && _cells[static_cast<std::size_t>(q.cell)].internal()) {
      const double xm = (q.x0 + q.x1) / 2, ym = (q.y0 + q.y1) / 2;
      const Cell& c = _cells[static_cast<std::size_t>(q.cell)];
      // Pushed in reverse so that slot 0 is visited first.
      if (c.child[3] >= 0) _stack.push_back({c.child[3], xm, ym, q.x1, q.y1});
      if (c.child[2] >= 0) _stack.push_back({c.child[2], q.x0, ym, xm, q.y1});
      if (c.child[1] >= 0) _stack.push_back({c.child[1], xm, q.y0, q.x1, ym});
      if (c.child[0] >= 0) _stack.push_back({c.child[0], q.x0, q.y0, xm, ym});
    }
  }
}

template <class Callback>
void Quadtree::visitAfter(Callback&& callback) {
  _stack.clear();
  _after.clear();
  if (_root >= 0) _stack.push_back({_root, _x0, _y0, _x1, _y1});
  while (!_stack.empty()) {
    const Box q = _stack.back();
    _stack.pop_back();
    const Cell& c = _cells[static_cast<std::size_t>(q.cell)];
    if (c.internal()) {
      const double xm = (q.x0 + q.x1) / 2, ym = (q.y0 + q.y1) / 2;
      if (c.child[0] >= 0) _stack.push_back({c.child[0], q.x0, q.y0, xm, ym});
      if (c.child[1] >= 0) _stack.push_back({c.child[1], xm, q.y0, q.x1, ym});
      if (c.child[2] >= 0) _stack.push_back({c.child[2], q.x0, ym, xm, q.y1});
      if (c.child[3] >= 0) _stack.push_back({c.child[3], xm, ym, q.x1, q.y1});
    }
    _after.push_back(q);
  }
  while (!_after.empty()) {
    const int cellIndex = _after.back().cell;
    _after.pop_back();
    callback(cellIndex);
  }
}

}  // namespace quorvel
