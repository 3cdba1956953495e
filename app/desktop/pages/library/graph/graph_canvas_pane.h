#pragma once

// The right-hand pane of the library while the library shows its citation
// graph: a toolbar (display summary, zoom, fit, another layout, the PNG and
// SVG pictures, clearing pins, recomputing on the service) over the stage, which
// shows the canvas, or one centred note saying why there is nothing to draw,
// and the card of the selected node. It owns no graph state: everything
// comes from the project's GraphController, and it rebuilds on each of its
// notifications.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "models/citation_graph.h"

class QLabel;
class QStackedLayout;

namespace quorvel {

class DesktopServices;
class GraphCanvas;
class GraphController;
class GraphNodeCard;
class GraphScene;

// Counted nouns: "1 paper", "3 papers".
QString graphCount(qint64 count, const QString& one, const QString& many);

class GraphCanvasPane : public QWidget {
  Q_OBJECT

 public:
  struct Rights {
    bool exportPictures = true;
    bool edit = true;
    bool add = true;
    bool spend = true;
  };

  GraphCanvasPane(GraphController& controller, DesktopServices& services, QString title, Rights rights,
                  std::function<void(std::optional<GraphNode>)> onPick,
                  std::function<void(qint64)> onOpenPaper, QWidget* parent = nullptr);

  void rebuild();
  [[nodiscard]] GraphCanvas* canvas() const { return _canvas; }
  // Which of the stage's cases shows: "layout-failed", "load-failed",
  // "members-failed", "compute-failed", "too-few", "graph" or "laying-out".
  [[nodiscard]] QString stageCase() const { return _stageCase; }
  [[nodiscard]] QWidget* nodeCard() const;
  // How often the pane was rebuilt, for the tests of what rebuilds it.
  [[nodiscard]] qint64 rebuilds() const { return _rebuilds; }

  // Waits for the layout to settle, then saves the picture.
  QCoro::Task<> exportPicture(bool svg);

 private:
  void buildToolbar();
  // The toolbar's summary and the buttons the graph's state allows.
  void updateToolbar();
  // The note standing in for the graph while it cannot be drawn (a failure,
  // too few papers, still laying out); false when the graph can be drawn.
  bool showStateNote(const GraphScene& scene);
  // The canvas, the stats chip and the card over a drawable graph.
  void showGraph(const GraphScene& scene);
  void showNote(const QString& key, const QString& title, const QString& body, const QString& button,
                std::function<void()> action);
  void buildCard();
  void refresh();
  void addSuggested(GraphNode node);
  void pickId(const std::optional<QString>& id);

  GraphController& _controller;
  DesktopServices& _services;
  QString _title;
  Rights _rights;
  std::function<void(std::optional<GraphNode>)> _onPick;
  std::function<void(qint64)> _onOpenPaper;
  QWidget* _toolbar = nullptr;
  QLabel* _summary = nullptr;
  QLabel* _updating = nullptr;
  QLabel* _zoom = nullptr;
  QWidget* _clearPins = nullptr;
  QWidget* _refresh = nullptr;
  QWidget* _recomputing = nullptr;
  QWidget* _stage = nullptr;
  GraphCanvas* _canvas = nullptr;
  QWidget* _note = nullptr;
  QLabel* _chip = nullptr;
  GraphNodeCard* _card = nullptr;
  QString _cardFor;
  QString _stageCase;
  QString _noteKey;
  qint64 _rebuilds = 0;
};

}  // namespace quorvel
