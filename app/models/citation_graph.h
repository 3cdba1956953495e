#pragma once

// The related-work graph of a project: its papers (library papers and
// suggested ones) as nodes, weighted links between them and their clusters.
// Each value keeps its object as `raw` and reads on access; the list getters
// build new values on every call, so a caller that looks nodes up by id keeps
// its own index.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class GraphNode {
 public:
  static GraphNode fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The id that edges name.
  [[nodiscard]] QString id() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  // The work at the service, for a suggested paper that can be added.
  [[nodiscard]] std::optional<QString> workId() const;
  [[nodiscard]] bool inLibrary() const;
  [[nodiscard]] QString title() const;
  // The label drawn beside the node; the title when absent.
  [[nodiscard]] QString shortLabel() const;
  [[nodiscard]] QString authors() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] std::optional<qint64> year() const;
  // "read", "skimmed", "unread" (the default) or "suggested".
  [[nodiscard]] QString status() const;
  [[nodiscard]] qint64 cluster() const;
  [[nodiscard]] qint64 citedBy() const;
  [[nodiscard]] std::optional<qint64> significance() const;
  [[nodiscard]] std::optional<qint64> relevance() const;
  [[nodiscard]] qint64 draftCites() const;
  [[nodiscard]] qint64 linksIn() const;

 private:
  explicit GraphNode(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class GraphEdge {
 public:
  static GraphEdge fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString a() const;
  [[nodiscard]] QString b() const;
  // The weight, compared with the display's similarity threshold.
  [[nodiscard]] double w() const;

 private:
  explicit GraphEdge(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class GraphClusterInfo {
 public:
  static GraphClusterInfo fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 id() const;
  [[nodiscard]] QString name() const;

 private:
  explicit GraphClusterInfo(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class GraphView {
 public:
  static GraphView fromJson(JsonPtr json);
  static GraphView fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "computing" (the default), "too_few", "failed"; anything else is ready.
  [[nodiscard]] QString status() const;
  [[nodiscard]] bool stale() const;
  // Computing, or stale.
  [[nodiscard]] bool isComputing() const;
  [[nodiscard]] QList<GraphNode> nodes() const;
  [[nodiscard]] QList<GraphEdge> edges() const;
  [[nodiscard]] QList<GraphClusterInfo> clusters() const;
  [[nodiscard]] qint64 papers() const;
  [[nodiscard]] qint64 processed() const;
  [[nodiscard]] qint64 addCost() const;

 private:
  explicit GraphView(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
