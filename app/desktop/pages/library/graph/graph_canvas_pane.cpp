/*
 * Turns the state of a GraphController into what the stage shows: a live canvas with a stats chip
 * and a node card, or a centred note. A controller change runs rebuild(), which updates the
 * toolbar, lets showStateNote() look for a reason not to draw, and otherwise goes on to
 * showGraph(). The viewport has its own notifier, wired here to the zoom label alone. GraphStage
 * positions widgets that the pane creates and retires, so the pane's pointers and the stage's
 * copies must change together. Work that suspends holds a QPointer to the pane and tests it after
 * a wait before using the pane.
 */
#include "desktop/pages/library/graph/graph_canvas_pane.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/library/graph/graph_canvas.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/graph/graph_export.h"
#include "desktop/pages/library/graph/graph_node_card.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/graph/graph_controller.h"
#include "features/graph/graph_metrics.h"
#include "models/discover.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

QLabel* styled(const QString& text, const QuorvelTextStyle& style, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setFont(style.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, style.colour);
  label->setPalette(palette);
  return label;
}

// The stage: the dot grid under whatever the pane puts on it; the chip and
// the card stand at its edges.
class GraphStage : public QWidget {
 public:
  using QWidget::QWidget;
  // Plain pointers to children the pane creates. Whoever retires one must clear or replace it here
  // in the same pass, or place() would go on moving a widget that is waiting for deletion.
  QWidget* fill = nullptr;
  QWidget* chip = nullptr;
  GraphNodeCard* card = nullptr;

  // The stage has no layout, so this must run after a resize and after a child or the chip's text
  // changes. The order sets the stacking: the fill takes the whole area, the chip is raised over
  // it, and the card, raised last, covers the chip where they meet on a small stage. Null children
  // are skipped.
  void place() {
    if (fill) fill->setGeometry(rect());
    if (chip) {
      // The size must follow the current text before the position is worked out from it. On a 1000
      // wide stage a chip of 200 lands at x = 1000 - 14 - 200 = 786.
      chip->adjustSize();
      chip->move(width() - 14 - chip->width(), height() - 14 - chip->height());
      chip->raise();
    }
    if (card) {
      // Clamping at zero keeps the box from turning negative on a tiny stage: 1000 gives 292, 200
      // gives 180, and 20 or less gives 0.
      const int w = std::clamp(width() - 20, 0, 292);
      card->setBox(QRect(width() - 10 - w, 10, w, std::max(0, height() - 20)));
      card->raise();
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& tokens = QuorvelTokens::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), tokens.canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.fillStrong);
    painter.setRenderHint(QPainter::Antialiasing);
    // The first dot is centred at 1 with radius 1, so it is not cut by the edge. A width of 100
    // gets columns at 1, 27, 53 and 79.
    for (int x = 1; x < width(); x += 26) {
      for (int y = 1; y < height(); y += 26) painter.drawEllipse(QPointF(x, y), 1, 1);
    }
  }
};

}  // namespace

// A view the pane no longer shows: hidden at once, so that nothing paints it
// before its deletion comes round.
static void retire(QWidget* widget) {
  // Deletion is put off because the call can come from inside the widget's own handler, as when
  // "Try again" in a note changes the controller and so replaces that note. The caller still has
  // to drop its own pointer.
  widget->hide();
  widget->deleteLater();
}

// Zero takes the plural, and QString::number adds no digit grouping, so 1200 reads "1200 papers".
QString graphCount(qint64 count, const QString& one, const QString& many) {
  return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// The controller and the services are held by reference and must outlive the pane. Toolbar and
// stage have to exist before the first rebuild(), which writes to both.
GraphCanvasPane::GraphCanvasPane(GraphController& controller, DesktopServices& services, QString title,
                                 Rights rights, std::function<void(std::optional<GraphNode>)> onPick,
                                 std::function<void(qint64)> onOpenPaper, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _services(services),
      _title(std::move(title)),
      _rights(rights),
      _onPick(std::move(onPick)),
      _onOpenPaper(std::move(onOpenPaper)) {
  setObjectName(QStringLiteral("graph"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildToolbar();
  column->addWidget(_toolbar);
  _stage = new GraphStage(this);
  column->addWidget(_stage, 1);
  connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  // Zoom changes many times during one gesture, and this path rewrites one label without a
  // rebuild. A zoom of 0.756 shows as 76%.
  connect(&controller.viewport(), &ChangeNotifier::changed, this, [this] {
    _zoom->setText(QString::number(std::lround(_controller.viewport().value().zoom * 100)) + u'%');
  });
  // The controller may already hold a loaded graph, in which case no notification need follow to
  // fill the pane.
  rebuild();
}

void GraphCanvasPane::buildToolbar() {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelType type(tokens, false);
  _toolbar = new QWidget(this);
  _toolbar->setFixedHeight(38);
  auto* row = new QHBoxLayout(_toolbar);
  row->setContentsMargins(14, 0, 8, 0);
  row->setSpacing(2);
  _summary = styled({}, type.mono(10, {.colour = tokens.inkTertiary}), _toolbar);
  _summary->setMinimumWidth(40);
  // With the Ignored policy a long summary does not widen the toolbar: the label takes the spare
  // room through its stretch of 1 and can shrink to 40 pixels before the buttons suffer.
  _summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(_summary, 1);
  _updating = styled(QStringLiteral("UPDATING"), type.mono(10, {.colour = tokens.inkSecondary}), _toolbar);
  row->addWidget(_updating);
  // Appends to the row at once, so the order of the calls below is the order on screen.
  const auto button = [&](const Icon& icon, const QString& tip, Action action) {
    auto* made = new DIconButton(icon, tip, std::move(action), _toolbar);
    made->setButtonSize(28);
    made->setIconSize(15);
    row->addWidget(made);
    return made;
  };
  button(icons::minus, QStringLiteral("Zoom out"), guardCallback(this, [this] { _controller.zoomOut(); }));
  _zoom = styled({}, type.mono(11, {.colour = tokens.inkSecondary}), _toolbar);
  // A fixed width keeps the buttons to the right from shifting as the text goes from "9%" to
  // "100%".
  _zoom->setFixedWidth(38);
  _zoom->setAlignment(Qt::AlignCenter);
  _zoom->setText(QString::number(std::lround(_controller.viewport().value().zoom * 100)) + u'%');
  row->addWidget(_zoom);
  button(icons::plus, QStringLiteral("Zoom in"), guardCallback(this, [this] { _controller.zoomIn(); }));
  button(icons::layoutGrid, QStringLiteral("Fit to view"),
         guardCallback(this, [this] { _controller.fitView(); }));
  button(icons::sparkles, QStringLiteral("Try another layout"),
         guardCallback(this, [this] { _controller.relayout(); }));
  if (_rights.exportPictures) {
    // Made with an empty action because the real handler needs the button itself, to hang the menu
    // under it.
    DIconButton* download = button(icons::download, QStringLiteral("Download graph as PNG or SVG"), {});
    download->setOnPressed(guardCallback(this, [this, download] {
      const QPointer<GraphCanvasPane> self(this);
      QMenu menu(this);
      menu.setFixedWidth(170);
      menu.addAction(QStringLiteral("Download PNG"));
      QAction* svg = menu.addAction(QStringLiteral("Download SVG"));
      QAction* chosen = menu.exec(download->mapToGlobal(QPoint(0, download->height() + 6)));
      // The menu runs its own event loop: the pane may be gone when it returns.
      if (!self || !chosen) return;
      // A dismissed menu gave null and has already returned, so anything other than the SVG action
      // means PNG.
      startDetached(exportPicture(chosen == svg));
    }));
  }
  // Whether this button, the refresh button and the spinner show is decided in updateToolbar(), on
  // each rebuild.
  _clearPins = button(icons::pin, QStringLiteral("Clear pinned nodes"),
                      guardCallback(this, [this] { _controller.clearPins(); }));
  _refresh = button(icons::refreshCw, QStringLiteral("Refresh graph data"),
                    guardCallback(this, [this] { refresh(); }));
  // While the service is asked to recompute, a spinner stands in the button's place.
  _recomputing = new QWidget(_toolbar);
  // The same 28 pixels as a button, so the row keeps its width when the two swap.
  _recomputing->setFixedSize(28, 28);
  auto* spin = new QHBoxLayout(_recomputing);
  spin->setContentsMargins(0, 0, 0, 0);
  spin->addWidget(new DSpinner(13, 2), 0, Qt::AlignCenter);
  _recomputing->setAccessibleName(QStringLiteral("Refreshing graph data"));
  row->addWidget(_recomputing);
}

void GraphCanvasPane::refresh() {
  const QPointer<GraphCanvasPane> self(this);
  // The coroutine gets its state as parameters, not captures. Parameters are copied into the
  // coroutine's frame, while captures would live in the local `run`, which is gone once refresh()
  // returns and the request is still pending.
  auto run = [](QPointer<GraphCanvasPane> pane, GraphController* controller) -> QCoro::Task<> {
    Outcome<> done = co_await capture(controller->recompute());
    // A pane that was closed or hidden meanwhile reports neither success nor failure.
    if (!pane || !pane->isVisible()) co_return;
    if (!done.ok()) {
      pane->_services.toasts().error(apiErrorMessage(done.error()));
      co_return;
    }
    pane->_services.toasts().show(QStringLiteral("Refreshing graph data…"));
  };
  startDetached(run(self, &_controller));
}

// The canvas speaks in ids, the pick callback in whole nodes. No id passes on an empty pick, while
// an id that the current scene lacks is dropped without a call.
void GraphCanvasPane::pickId(const std::optional<QString>& id) {
  if (!_onPick) return;
  if (!id) {
    _onPick(std::nullopt);
    return;
  }
  if (const auto node = _controller.scene().nodeById(*id)) _onPick(node);
}

// Switches the stage to a note. The graph's views go first, so canvas and note never stand
// together; showGraph() does the reverse and relies on that.
void GraphCanvasPane::showNote(const QString& key, const QString& title, const QString& body,
                               const QString& buttonText, std::function<void()> action) {
  auto* stage = static_cast<GraphStage*>(_stage);
  if (_canvas) {
    retire(_canvas);
    _canvas = nullptr;
  }
  if (_chip) {
    retire(_chip);
    _chip = nullptr;
    stage->chip = nullptr;
  }
  if (_card) {
    retire(_card);
    _card = nullptr;
    _cardFor.clear();
    stage->card = nullptr;
  }
  // An identical note stays in place instead of being rebuilt on each notification. The body
  // counts too: when the progress text goes from 4 to 5 papers the keys differ and a new note is
  // made.
  if (_note && _noteKey == key + title + body) return;
  if (_note) retire(_note);
  _noteKey = key + title + body;
  QWidget* button = nullptr;
  if (!buttonText.isEmpty()) button = new DButton(buttonText, std::move(action));
  // The key is compared by its text here, so it must stay the same as the one showStateNote()
  // passes for the waiting case, the one note without an alert icon.
  auto* note = new EmptyState(title, body, button, key == u"laying-out" ? Icon{} : icons::circleAlert);
  note->setParent(_stage);
  _note = note;
  stage->fill = note;
  // A child added to a parent that is already visible stays hidden until it is shown.
  note->show();
  stage->place();
}

// The count goes up before the early return, so notes and graphs both count as rebuilds.
// showStateNote() sets the stage case itself when it returns true.
void GraphCanvasPane::rebuild() {
  ++_rebuilds;
  updateToolbar();
  const GraphScene& scene = _controller.scene();
  if (showStateNote(scene)) return;
  _stageCase = QStringLiteral("graph");
  showGraph(scene);
}

void GraphCanvasPane::updateToolbar() {
  const auto& graph = _controller.graph();
  // A missing graph counts as computing, here and in showStateNote(), so refreshing is already
  // offered to an editor before the first answer arrives.
  const QString status = graph ? graph->status() : QStringLiteral("computing");
  _summary->setText(graphSummary(_controller));
  _updating->setVisible(graph && graph->isComputing());
  _clearPins->setVisible(!_controller.pins().isEmpty());
  // When refreshing is allowed, exactly one of button and spinner shows; otherwise neither does.
  const bool refreshable = status != u"too_few" && _rights.edit;
  _refresh->setVisible(refreshable && !_controller.recomputing());
  _recomputing->setVisible(refreshable && _controller.recomputing());
}

// The first matching case wins, so the order is part of the result: a layout error outranks the
// rest, and failures are named before a small or unfinished graph is considered.
bool GraphCanvasPane::showStateNote(const GraphScene& scene) {
  const auto& graph = _controller.graph();
  const QString status = graph ? graph->status() : QStringLiteral("computing");
  if (_controller.asyncLayout().error()) {
    _stageCase = QStringLiteral("layout-failed");
    showNote(_stageCase, QStringLiteral("The graph could not be laid out"),
             QStringLiteral("Try laying it out again."), QStringLiteral("Try again"),
             guardCallback(this, [this] { _controller.retryLayout(); }));
    return true;
  }
  // Applies just while no graph is held. If a later load fails, the graph already there stays on
  // the stage.
  if (!graph && _controller.error()) {
    _stageCase = QStringLiteral("load-failed");
    showNote(_stageCase, QStringLiteral("The graph could not be loaded"), *_controller.error(),
             QStringLiteral("Try again"), guardCallback(this, [this] { startDetached(_controller.load()); }));
    return true;
  }
  // Likewise, paper ids that are already known remain in use when fetching them again fails.
  if (_controller.membersError() && !_controller.paperIds()) {
    _stageCase = QStringLiteral("members-failed");
    showNote(_stageCase, QStringLiteral("The graph could not be loaded"), *_controller.membersError(),
             QStringLiteral("Try again"),
             guardCallback(this, [this] { startDetached(_controller.loadMembers()); }));
    return true;
  }
  if (status == u"failed") {
    _stageCase = QStringLiteral("compute-failed");
    showNote(_stageCase, QStringLiteral("The graph could not be computed"),
             QStringLiteral("Something went wrong laying it out. It is tried again the next time the library "
                            "changes."),
             {}, {});
    return true;
  }
  // A graph that is being computed again but still has nodes stays drawable, so the old picture is
  // not swapped for a note. When the controller has a library, the paper ids must be there too;
  // until then the case falls through to the waiting note.
  const bool drawable = graph && (status != u"computing" || !scene.nodes.isEmpty()) &&
                        (!_controller.library() || _controller.paperIds());
  // Tested after drawable, so an empty scene that is still computing is not called too small. Two
  // nodes give this note, three give the graph.
  if (drawable && (status == u"too_few" || scene.nodes.size() < 3)) {
    _stageCase = QStringLiteral("too-few");
    showNote(
        _stageCase, QStringLiteral("Too few papers to draw links"),
        QStringLiteral("The graph links papers through references and co-citations, so it needs at least "
                       "three. Pick a larger folder, loosen the filters, or bring in suggested papers."),
        _controller.suggested() ? QString() : QStringLiteral("Show suggested papers"),
        guardCallback(this, [this] { _controller.toggleSuggested(); }));
    return true;
  }
  if (!drawable) {
    _stageCase = QStringLiteral("laying-out");
    // The known paper ids decide the count, then the graph's own number, then zero: 12 ids read
    // "Laying out 12 papers" whatever the graph says.
    const qint64 n = _controller.paperIds() ? _controller.paperIds()->size() : graph ? graph->papers() : 0;
    const qint64 p = graph ? graph->processed() : 0;
    showNote(_stageCase,
             QStringLiteral("Laying out ") + graphCount(n, QStringLiteral("paper"), QStringLiteral("papers")),
             QStringLiteral("READING CO-CITATION OVERLAP · ") + QString::number(p) +
                 QStringLiteral(" PAPERS WITH REFERENCES"),
             {}, {});
    return true;
  }

  return false;
}

void GraphCanvasPane::showGraph(const GraphScene& scene) {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelType type(tokens, false);
  auto* stage = static_cast<GraphStage*>(_stage);
  // A standing note implies that there is no canvas, so the branch below is sure to replace the
  // stage's pointer to the retired note.
  if (_note) {
    retire(_note);
    _note = nullptr;
    _noteKey.clear();
  }
  // The canvas is created once per stretch of showing the graph; later notifications go to the
  // same widget through its rebuild().
  if (!_canvas) {
    _canvas = new GraphCanvas(
        _controller, guardCallback(this, [this](const std::optional<QString>& id) { pickId(id); }), _stage);
    stage->fill = _canvas;
    _canvas->show();
  } else {
    _canvas->rebuild();
  }
  if (!_chip) {
    _chip = styled({}, type.mono(10, {.colour = tokens.inkSecondary}), _stage);
    _chip->setObjectName(QStringLiteral("graph-stats"));
    _chip->setContentsMargins(10, 5, 10, 5);
    // A child label does not paint its background by default; without this the canvas would show
    // through the surface colour set below.
    _chip->setAutoFillBackground(true);
    QPalette palette = _chip->palette();
    palette.setColor(QPalette::Window, tokens.surface);
    _chip->setPalette(palette);
    stage->chip = _chip;
    _chip->show();
  }
  // Counts distinct cluster numbers: nodes in clusters 0, 0 and 1 make "2 CLUSTERS".
  QSet<qint64> clusters;
  for (const GraphNode& node : scene.nodes) clusters.insert(node.cluster());
  _chip->setText(QString::number(scene.nodes.size()) + QStringLiteral(" PAPERS  ·  ") +
                 QString::number(scene.edges.size()) + QStringLiteral(" LINKS  ·  ") +
                 QString::number(clusters.size()) +
                 (clusters.size() == 1 ? QStringLiteral(" CLUSTER") : QStringLiteral(" CLUSTERS")));
  // The card must exist and the chip must have its new text before place() measures and positions
  // them.
  buildCard();
  stage->place();
}

QWidget* GraphCanvasPane::nodeCard() const { return _card; }

void GraphCanvasPane::buildCard() {
  auto* stage = static_cast<GraphStage*>(_stage);
  const auto node = _controller.selectedNode();
  if (!node) {
    if (_card) retire(_card);
    _card = nullptr;
    _cardFor.clear();
    stage->card = nullptr;
    return;
  }
  // What the card shows besides the node: the add in flight, the metric the
  // size follows, the colours and the links of the current scene.
  const QString key = node->id() + u':' + QString::number(_controller.adding()) + u':' +
                      QString::number(int(_controller.size())) + u':' +
                      QString::number(int(_controller.color())) + u':' +
                      QString::number(quintptr(_controller.sharedScene().get()));
  // With nothing changed the card is left alone. The scene enters the key by its address, so a new
  // scene object refreshes the card even for the same node.
  if (_card && _cardFor == key) return;
  _cardFor = key;
  // Later selections reuse this card through showNode(). The callbacks test their targets because
  // calling an empty std::function throws.
  if (!_card) {
    GraphNodeCard::Actions actions;
    actions.pick = guardCallback(this, [this](std::optional<GraphNode> picked) {
      if (_onPick) _onPick(std::move(picked));
    });
    actions.openPaper = guardCallback(this, [this](qint64 paper) {
      if (_onOpenPaper) _onOpenPaper(paper);
    });
    actions.add = guardCallback(this, [this](GraphNode target) { addSuggested(std::move(target)); });
    _card = new GraphNodeCard(_controller, {.add = _rights.add, .spend = _rights.spend}, std::move(actions),
                              _stage);
    stage->card = _card;
    _card->show();
  }
  _card->showNode(*node);
}

void GraphCanvasPane::addSuggested(GraphNode node) {
  // A node without a work id cannot be added, and the call ends without a message.
  const auto workId = node.workId();
  if (!workId) return;
  const QPointer<GraphCanvasPane> self(this);
  // Takes the work id by value, since the node it came from is gone once addSuggested() returns.
  auto run = [](QPointer<GraphCanvasPane> pane, GraphController* controller, QString work) -> QCoro::Task<> {
    Outcome<DiscoverAddResult> added = co_await capture(controller->addSuggested(work));
    if (!pane || !pane->isVisible()) co_return;
    if (!added.ok()) {
      pane->_services.toasts().error(apiErrorMessage(added.error()));
      co_return;
    }
    // A duplicate comes back as a success, so it gets an ordinary toast with its own wording.
    pane->_services.toasts().show(
        added.value().duplicateReason()
            ? QStringLiteral("Already in this project")
            : QStringLiteral("Added · processing. It joins the graph once the graph "
                             "is recomputed."));
  };
  startDetached(run(self, &_controller, *workId));
}

QCoro::Task<> GraphCanvasPane::exportPicture(bool svg) {
  const QPointer<GraphCanvasPane> self(this);
  if (!_controller.graph() || _controller.scene().nodes.isEmpty()) co_return;
  // Copied to a local so that the code after a wait need not go through `this`, which may no
  // longer exist.
  GraphController* controller = &_controller;
  co_await controller->layoutSettled();
  // Another layout can start by the time the first wait ends, hence the loop. `self` is tested
  // first, so the controller is not touched once the pane is gone.
  while (self && !controller->disposed() && controller->asyncLayout().busy() &&
         !controller->asyncLayout().error())
    co_await controller->layoutSettled();
  if (!self || !self->isVisible() || controller->disposed()) co_return;
  // The scene may have emptied, or the layout failed, during the wait.
  if (controller->scene().nodes.isEmpty() || controller->asyncLayout().error()) co_return;
  // Holding the scene keeps nodes and colours matched: colours[i] belongs to scene->nodes[i].
  // Nothing suspends from here until the bytes are handed over, so layout, labels and pins are
  // read from one state.
  std::shared_ptr<const GraphScene> scene = controller->sharedScene();
  std::vector<GraphRgb> colours;
  for (const GraphNode& node : scene->nodes)
    colours.push_back(colorOf(node, controller->color(), scene->bounds));
  GraphDrawing drawing(std::move(colours), false, controller->labels(), controller->layout(),
                       controller->pins(), scene);
  drawing.place();
  const QString title = self->_title + QStringLiteral(" related work");
  QByteArray bytes;
  if (svg) {
    bytes = graphSvg(exportLinks(drawing), exportNodes(drawing), controller->labels() != LabelMode::off,
                     QStringLiteral("Related-work graph; ") + graphSummary(*controller), title)
                .toUtf8();
  } else {
    GraphPaintCache cache;
    const QuorvelType type(QuorvelTokens::of(self), false);
    const auto png = renderGraphPng(drawing, cache, type);
    // An encoder that gives nothing would otherwise end without a word.
    if (!png) {
      self->_services.toasts().error(QStringLiteral("The picture could not be made. Try again."));
      co_return;
    }
    bytes = *png;
  }
  DesktopPlatform* platform = self->_services.platform();
  if (!platform) co_return;
  QStringList extensions{svg ? QStringLiteral("svg") : QStringLiteral("png")};
  // The title "Thesis related work" becomes "thesis-related-work.svg" or the same name with .png.
  const QString name = safeGraphFilename(title) + (svg ? QStringLiteral(".svg") : QStringLiteral(".png"));
  auto saving = platform->saveFile(bytes, extensions, name);
  // The bytes and the name are locals of this coroutine, so they last through the dialog even if
  // the pane closes.
  Outcome<std::optional<QString>> saved = co_await capture(std::move(saving));
  if (!self || !self->isVisible()) co_return;
  if (!saved.ok()) {
    self->_services.toasts().error(apiErrorMessage(saved.error()));
    co_return;
  }
  // A cancelled save dialog answers no place and ends without a word.
  if (saved.value())
    self->_services.toasts().show(QStringLiteral("Graph exported as ") +
                                  (svg ? QStringLiteral("SVG") : QStringLiteral("PNG")));
}

}  // namespace quorvel

#include "moc_graph_canvas_pane.cpp"
