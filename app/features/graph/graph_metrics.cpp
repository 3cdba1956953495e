/*
 * Turns citation graph nodes and edges into the numbers, texts and colours that a view draws.
 * Edges are filtered first, degrees are counted over the edges that remain, and rawMetric reads
 * that map when nodes are sized by degree; normaliser then brings the raw values to a common
 * scale. The same metric drives rankedBySize, while displayMetric words it for people. Node
 * colours and legend rows go through the same palettes and the same bucket and status rules, so a
 * change to one of those rules moves both together. No state is kept between calls.
 */
#include "features/graph/graph_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// Drops the first two digits: 2019 gives "19", 850 gives "0", and 99 stays whole.
QString yearTail(qint64 year) {
  const QString digits = QString::number(year);
  return digits.size() >= 3 ? digits.mid(2) : digits;
}

// A status that matches none of the three names, "unread" included, gets the unread colour.
GraphRgb statusColour(const QString& status) {
  if (status == QLatin1String("read")) return graph_colours::kRead;
  if (status == QLatin1String("skimmed")) return graph_colours::kSkimmed;
  if (status == QLatin1String("suggested")) return graph_colours::kSuggested;
  return graph_colours::kUnread;
}

}  // namespace

QString toString(SizeKey key) {
  // The names are indexed by the enumerator's value, so they must stay in declaration order, and a
  // new enumerator needs its entry at the same position. The two functions below depend on the
  // same pairing.
  static const char* const names[] = {"citations", "significance", "relevance", "draft", "degree", "recency"};
  return QStringLiteral("SizeKey.") + QLatin1String(names[static_cast<int>(key)]);
}
QString toString(ColorMode mode) {
  static const char* const names[] = {"cluster", "year", "status", "library"};
  return QStringLiteral("ColorMode.") + QLatin1String(names[static_cast<int>(mode)]);
}
QString toString(LabelMode mode) {
  static const char* const names[] = {"name", "year", "off"};
  return QStringLiteral("LabelMode.") + QLatin1String(names[static_cast<int>(mode)]);
}

QString groupedCount(qint64 count) {
  const bool negative = count < 0;
  // The sign is taken off before grouping, otherwise -123456 would come out as "-,123,456".
  QString digits = QString::number(negative ? -count : count);
  // Working from the right keeps the positions still to be visited unshifted by earlier
  // insertions. For 1234567 commas go in at 4 and then at 1; stopping above 0 avoids a leading
  // comma.
  for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
  return negative ? QStringLiteral("-") + digits : digits;
}

QList<GraphEdge> visibleEdges(const QList<GraphEdge>& edges, const QSet<QString>& ids, double threshold) {
  QList<GraphEdge> kept;
  // GraphScene::build repeats this tolerance and comparison inline, so a change here has to be
  // made there as well.
  const double minimum = threshold - 0.0001;
  for (const GraphEdge& edge : edges) {
    if (edge.w() >= minimum && ids.contains(edge.a()) && ids.contains(edge.b())) kept.append(edge);
  }
  return kept;
}

QHash<QString, qint64> degrees(const QList<GraphNode>& nodes, const QList<GraphEdge>& edges) {
  QHash<QString, qint64> counts;
  counts.reserve(nodes.size());
  // Seeding with zero gives isolated nodes an entry, so a lookup can tell them from unknown ids.
  for (const GraphNode& node : nodes) counts.insert(node.id(), 0);
  for (const GraphEdge& edge : edges) {
    // The subscript creates a missing entry at 0, so an end that is no node is counted too. An
    // edge from a node to itself adds 2.
    ++counts[edge.a()];
    ++counts[edge.b()];
  }
  return counts;
}

double rawMetric(const GraphNode& node, SizeKey key, const QHash<QString, qint64>& degrees) {
  switch (key) {
    case SizeKey::citations:
      // The logarithm compresses large counts, and adding 1 maps 0 citations to 0 instead of minus
      // infinity: 9 gives 1 and 99 gives 2.
      return std::log10(static_cast<double>(node.citedBy()) + 1);
    case SizeKey::significance:
      // A missing value weighs the same as 0 here; displayMetric is where the two are told apart.
      return static_cast<double>(node.significance().value_or(0));
    case SizeKey::relevance:
      return static_cast<double>(node.relevance().value_or(0));
    case SizeKey::draft:
      return static_cast<double>(node.draftCites());
    case SizeKey::degree:
      return static_cast<double>(degrees.value(node.id(), 0));
    case SizeKey::recency:
      return static_cast<double>(node.year().value_or(0));
  }
  return 0;
}

std::function<double(double)> normaliser(const QList<double>& values) {
  // This guard must come first, because the iterators from minmax_element are dereferenced below
  // and would be the end of an empty list.
  if (values.isEmpty()) return [](double) { return 0.5; };
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  const double low = *lo, high = *hi;
  // Written as a negation so that a NaN spread also takes the constant branch. It keeps the
  // division below away from zero.
  if (!(high - low >= 0.0001)) return [](double) { return 0.5; };
  // The bounds are captured by value, so the function may outlive the list. Inputs outside the
  // range are not clamped: over 2 to 6, 3 gives 0.25 but 8 gives 1.5.
  return [low, high](double v) { return (v - low) / (high - low); };
}

QString displayMetric(const GraphNode& node, SizeKey key, const QHash<QString, qint64>& degrees) {
  static const QString missing = QStringLiteral("—");
  switch (key) {
    case SizeKey::citations:
      return groupedCount(node.citedBy());
    case SizeKey::significance: {
      const auto value = node.significance();
      // The test is on presence, not on value, so a significance of 0 reads "0/100".
      return value ? QString::number(*value) + QStringLiteral("/100") : missing;
    }
    case SizeKey::relevance: {
      const auto value = node.relevance();
      return value ? QString::number(*value) + QStringLiteral("%") : missing;
    }
    case SizeKey::draft: {
      const qint64 value = node.draftCites();
      // Zero draft citations show the dash, unlike zero citations or a zero degree, which show
      // "0".
      return value > 0 ? QString::number(value) + QStringLiteral("×") : missing;
    }
    case SizeKey::degree:
      return QString::number(degrees.value(node.id(), 0));
    case SizeKey::recency: {
      const auto value = node.year();
      return value ? QString::number(*value) : missing;
    }
  }
  return missing;
}

// LabelMode::off still answers the name, so hiding labels is up to the caller.
QString labelOf(const GraphNode& node, LabelMode mode) {
  const QString label = node.shortLabel();
  if (mode == LabelMode::year) {
    const auto year = node.year();
    // A missing year, or one below 1, leaves the label without a suffix.
    if (year && *year >= 1) return label + QStringLiteral(" ’") + yearTail(*year);
  }
  return label;
}

int yearBucket(std::optional<qint64> year, const YearBounds& bounds) {
  const qint64 y = year.value_or(bounds.min);
  // Both end years count, so 2010 to 2024 spans 15 and 2024 falls at 14 / 15 * 5 = 4.67, bucket 4.
  // Without the 1 the last year would reach 5, and a single-year range would divide by zero.
  const qint64 span = std::max<qint64>(bounds.max - bounds.min + 1, 1);
  const double bucket = std::floor(static_cast<double>(y - bounds.min) / static_cast<double>(span) * 5);
  // Years outside the bounds go to the end buckets: 1990 in 2010 to 2024 floors to -7 and becomes
  // 0. Callers index five-element arrays with the result.
  return static_cast<int>(std::clamp(bucket, 0.0, 4.0));
}

GraphRgb colorOf(const GraphNode& node, ColorMode mode, const YearBounds& bounds) {
  switch (mode) {
    case ColorMode::cluster: {
      // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
      // then 5, a valid slot.
      const qint64 slot = ((node.cluster() % 6) + 6) % 6;
      return graph_colours::kCluster[slot];
    }
    case ColorMode::year:
      return graph_colours::kYear[yearBucket(node.year(), bounds)];
    case ColorMode::status:
      return statusColour(node.status());
    case ColorMode::library:
      return node.inLibrary() ? graph_colours::kInLibrary : graph_colours::kNotInLibrary;
  }
  return graph_colours::kUnread;
}

QList<GraphNode> rankedBySize(const QList<GraphNode>& nodes, SizeKey key,
                              const QHash<QString, qint64>& degrees) {
  struct Ranked {
    double metric;
    QString label;
    qsizetype index;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(static_cast<std::size_t>(nodes.size()));
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    // Metric and label are read once per node here rather than in every comparison; the index
    // leads back to the node.
    ranked.push_back({rawMetric(nodes[i], key, degrees), nodes[i].shortLabel(), i});
  }
  // Higher metrics come first, then labels by QString's case-sensitive order. The stable sort
  // leaves nodes equal in both in their input order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.metric != b.metric) return a.metric > b.metric;
    return a.label < b.label;
  });
  QList<GraphNode> result;
  result.reserve(nodes.size());
  for (const Ranked& entry : ranked) result.append(nodes[entry.index]);
  return result;
}

QList<LegendRow> legendRows(const QList<GraphNode>& nodes, ColorMode mode,
                            const QList<GraphClusterInfo>& clusters, const YearBounds& bounds) {
  QList<LegendRow> rows;
  switch (mode) {
    case ColorMode::cluster: {
      QHash<qint64, qint64> counts;
      for (const GraphNode& node : nodes) ++counts[node.cluster()];
      // Rows follow the cluster list, not the nodes: a cluster without nodes keeps a row with
      // count 0, and a cluster id absent from the list gets no row.
      for (const GraphClusterInfo& cluster : clusters) {
        const qint64 id = cluster.id();
        rows.append(
            {graph_colours::kCluster[((id % 6) + 6) % 6], cluster.name(), counts.value(id, 0), false});
      }
      break;
    }
    case ColorMode::year: {
      struct Bucket {
        qint64 count = 0;
        // The limits start inverted so that the first year sets both. Empty buckets are skipped
        // below, so these extremes never reach a label.
        qint64 lo = std::numeric_limits<qint64>::max();
        qint64 hi = std::numeric_limits<qint64>::min();
      };
      Bucket buckets[5];
      for (const GraphNode& node : nodes) {
        const qint64 year = node.year().value_or(bounds.min);
        Bucket& bucket = buckets[yearBucket(year, bounds)];
        ++bucket.count;
        bucket.lo = std::min(bucket.lo, year);
        bucket.hi = std::max(bucket.hi, year);
      }
      for (int i = 0; i < 5; ++i) {
        const Bucket& bucket = buckets[i];
        if (bucket.count == 0) continue;
        // The label names the years actually found in the bucket, not its theoretical limits: 2010
        // and 2018 together read "2010–18".
        const QString label = bucket.lo == bucket.hi
                                  ? QString::number(bucket.lo)
                                  : QString::number(bucket.lo) + QStringLiteral("–") + yearTail(bucket.hi);
        rows.append({graph_colours::kYear[i], label, bucket.count, false});
      }
      break;
    }
    case ColorMode::status: {
      static const char* const statuses[] = {"read", "skimmed", "unread", "suggested"};
      static const char* const labels[] = {"Read", "Skimmed", "Unread", "Suggested"};
      // The two arrays pair by position and fix the row order; a status that no node has is left
      // out.
      for (int i = 0; i < 4; ++i) {
        const QLatin1String status(statuses[i]);
        qint64 count = 0;
        for (const GraphNode& node : nodes) count += node.status() == status ? 1 : 0;
        if (count > 0) rows.append({statusColour(status), QLatin1String(labels[i]), count, false});
      }
      break;
    }
    case ColorMode::library: {
      qint64 library = 0;
      for (const GraphNode& node : nodes) library += node.inLibrary() ? 1 : 0;
      rows.append({graph_colours::kInLibrary, QStringLiteral("In your library"), library, false});
      // Both library rows appear even at count 0, and only this one is dashed.
      rows.append({graph_colours::kNotInLibrary, QStringLiteral("Suggested"), nodes.size() - library, true});
      break;
    }
  }
  return rows;
}

}  // namespace quorvel
