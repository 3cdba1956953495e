// Draws a graph JSON file (the service's answer to GET /projects/{id}/graph)
// to a PNG file, as the canvas would show it, to look at:
//
//   graph_render graph.json out.png [--layout force|timeline|rings]
//     [--zoom 0.8] [--offset x,y] [--size 1280x800] [--dark] [--export]
//     [--color cluster|year|status|library] [--labels name|year|off]
//     [--select id] [--hover id] [--query text] [--pin id:x:y] [--no-fade]
//     [--hide-suggested] [--threshold 0.3] [--scale 1.0] [--seed 1]

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

#include "design/assets.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/graph/graph_drawing.h"
#include "desktop/pages/library/graph/graph_paint.h"
#include "features/graph/graph_layout.h"
#include "features/graph/graph_scene.h"

using namespace quorvel;

namespace {

// Writes to stderr and hands back 1, so main can end with `return fail(...)` and the process exits
// non-zero while stdout stays free for the final report.
int fail(const QString& message) {
  std::fprintf(stderr, "graph_render: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

// Runs once, straight through: options, JSON, scene, highlight and pins, drawing, image, PNG,
// report. Each stage is built from the ones before it, and the drawing shares ownership of the
// scene, which is read again for the totals at the end.
int main(int argc, char** argv) {
  // Has to come before the QGuiApplication, whose constructor picks the platform plugin. Offscreen
  // lets the tool run without a display; a platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("graph"), QStringLiteral("graph JSON file"));
  parser.addPositionalArgument(QStringLiteral("png"), QStringLiteral("picture to write"));
  // Registers an option that takes a value and returns it, so the same object later looks the
  // value up. An option left out reads as its fallback, which is why most are read below without
  // isSet.
  const auto option = [&](const char* name, const char* fallback) {
    QCommandLineOption made(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("value"),
                            QString::fromUtf8(fallback));
    parser.addOption(made);
    return made;
  };
  const auto flag = [&](const char* name) {
    QCommandLineOption made(QString::fromLatin1(name), QString::fromLatin1(name));
    parser.addOption(made);
    return made;
  };
  const auto layoutOption = option("layout", "force"), zoomOption = option("zoom", "0.8"),
             offsetOption = option("offset", "0,0"), sizeOption = option("size", "1280x800"),
             colourOption = option("color", "cluster"), labelsOption = option("labels", "name"),
             selectOption = option("select", ""), hoverOption = option("hover", ""),
             queryOption = option("query", ""), pinOption = option("pin", ""),
             thresholdOption = option("threshold", "0.3"), scaleOption = option("scale", "1.0"),
             seedOption = option("seed", "1");
  const auto darkFlag = flag("dark"), exportFlag = flag("export"), noFadeFlag = flag("no-fade"),
             hideFlag = flag("hide-suggested");
  // Unknown options or missing values end the process here with Qt's own message, so only the
  // number of file names is left to check.
  parser.process(app);
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 2) return fail(QStringLiteral("give a graph JSON file and a PNG file"));

  setAssetsDirectory(QStringLiteral(QUORVEL_RENDER_ASSETS_DIR));
  registerQuorvelFonts();

  QFile file(positional[0]);
  if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + positional[0]);
  // With exceptions turned off, malformed text comes back as a discarded value instead of
  // throwing; the next line turns that, or a top-level array, into an ordinary failure.
  Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return fail(QStringLiteral("not a JSON object"));
  // A script route ({"path", "body"}) is taken as its body.
  if (json.contains("body") && json["body"].is_object()) json = json["body"];

  // Layout, colour and label names that match nothing fall through to the last branch without an
  // error: `--layout foo` draws force, just as the default does.
  const QString layoutName = parser.value(layoutOption);
  const LayoutMode layout = layoutName == QLatin1String("timeline") ? LayoutMode::timeline
                            : layoutName == QLatin1String("rings")  ? LayoutMode::rings
                                                                    : LayoutMode::force;
  const QString colourName = parser.value(colourOption);
  const ColorMode colour = colourName == QLatin1String("year")      ? ColorMode::year
                           : colourName == QLatin1String("status")  ? ColorMode::status
                           : colourName == QLatin1String("library") ? ColorMode::library
                                                                    : ColorMode::cluster;
  const QString labelsName = parser.value(labelsOption);
  const LabelMode labels = labelsName == QLatin1String("year")  ? LabelMode::year
                           : labelsName == QLatin1String("off") ? LabelMode::off
                                                                : LabelMode::name;

  GraphSceneInput input;
  // Moves the parsed JSON away, so `json` must not be read after this.
  input.graph = GraphView::fromJson(std::move(json));
  input.suggested = !parser.isSet(hideFlag);
  input.threshold = parser.value(thresholdOption).toDouble();
  input.scale = input.committedScale = parser.value(scaleOption).toDouble();
  input.layout = layout;
  input.seed = parser.value(seedOption).toLongLong();
  // Computes the layout directly on the calling thread, with the seed taken from the request.
  input.resolver = [](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  };
  QElapsedTimer timer;
  timer.start();
  // The time measured covers the whole scene build, not the layout function alone.
  auto scene = std::make_shared<const GraphScene>(GraphScene::build(input));
  const qint64 layoutMs = timer.elapsed();

  GraphDrawing::Highlight highlight;
  if (parser.isSet(selectOption)) {
    const QString selected = parser.value(selectOption);
    highlight.selectedId = selected;
    // Links count in both directions: with A selected, the links A-B and C-A make B and C its
    // neighbours.
    for (const GraphEdge& edge : scene->edges) {
      if (edge.a() == selected) highlight.neighbourIds.insert(edge.b());
      if (edge.b() == selected) highlight.neighbourIds.insert(edge.a());
    }
  }
  // A blank query leaves `matches` untouched, whereas a query that finds nothing assigns an empty
  // set.
  if (const QString query = parser.value(queryOption).trimmed().toLower(); !query.isEmpty()) {
    QSet<QString> matches;
    for (const GraphNode& node : scene->nodes) {
      // The fields are joined by spaces, so a query may run across them: title "Deep Nets" with
      // short label "Li 2020" matches "nets li".
      const QString haystack =
          (node.title() + QLatin1Char(' ') + node.shortLabel() + QLatin1Char(' ') + node.authors());
      if (haystack.toLower().contains(query)) matches.insert(node.id());
    }
    highlight.matches = matches;
  }
  QHash<QString, LayoutPoint> pins;
  // Only exactly three parts make a pin: "p1:120:80" puts p1 at (120, 80). The empty default
  // splits into one part and pins nothing.
  if (const QStringList pin = parser.value(pinOption).split(QLatin1Char(':')); pin.size() == 3) {
    pins.insert(pin[0], {pin[1].toDouble(), pin[2].toDouble()});
  }
  auto drawing = std::make_shared<const GraphDrawing>(nodeColours(*scene, colour), !parser.isSet(noFadeFlag),
                                                      labels, layout, pins, scene, highlight);

  const QStringList sizeParts = parser.value(sizeOption).split(QLatin1Char('x'));
  const QSize size(sizeParts.value(0).toInt(), sizeParts.value(1).toInt());
  // A part that is missing or not a number reads as 0, so `--offset 40` gives (40, 0).
  const QStringList offsetParts = parser.value(offsetOption).split(QLatin1Char(','));
  const GraphViewport viewport{parser.value(zoomOption).toDouble(),
                               QPointF(offsetParts.value(0).toDouble(), offsetParts.value(1).toDouble())};
  const QuorvelTokens& tokens =
      QuorvelTokens::builtIn(parser.isSet(darkFlag) ? Brightness::dark : Brightness::light);
  // An export has its own ink and background, so `--dark` changes neither of them.
  const bool exported = parser.isSet(exportFlag);
  const GraphInk ink = exported ? GraphInk::exportInk() : GraphInk::of(tokens);
  const QuorvelType type(tokens, false);
  GraphPaintCache cache;

  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is filled before anything is painted over it.
  image.fill(exported ? QColor(0xFA, 0xF9, 0xF8) : tokens.surface);
  GraphFrameStats stats;
  {
    // The inner block destroys the painter before the image is saved; `stats` is declared outside
    // it for the report.
    QPainter painter(&image);
    timer.restart();
    if (exported) {
      // Fits the whole stage to the image, ignoring zoom, offset and hover. The axes scale
      // separately, so a size of other proportions stretches the picture.
      painter.scale(size.width() / kStageWidth, size.height() / kStageHeight);
      // Sets no hovered node and `interactive` to false; the remaining options keep their
      // defaults, so marks, links, nodes and labels are all drawn.
      stats = paintGraphStage(painter, *drawing, ink, cache, type, QRectF(0, 0, kStageWidth, kStageHeight),
                              {std::nullopt, false});
    } else {
      const QString hover = parser.value(hoverOption);
      // paintInBackground is not called, so this single frame paints its layers at once and is
      // complete when paint returns.
      const GraphPainter graphPainter(
          drawing, ink, cache, type, [viewport] { return viewport; },
          [hover]() -> std::optional<QString> {
            return hover.isEmpty() ? std::nullopt : std::optional(hover);
          });
      stats = graphPainter.paint(painter, QSizeF(size));
    }
  }
  const qint64 paintMs = timer.elapsed();
  if (!image.save(positional[1], "PNG")) return fail(QStringLiteral("cannot write ") + positional[1]);
  // The first two numbers count the whole scene and the "drew" numbers only this frame, so a
  // zoomed or shifted view can report fewer. The frame time leaves out writing the PNG.
  QTextStream(stdout) << scene->nodes.size() << " nodes, " << scene->edges.size() << " links; drew "
                      << stats.nodes << " nodes, " << stats.links << " links, " << stats.labels
                      << " labels; layout " << layoutMs << " ms, frame " << paintMs << " ms\n";
  return 0;
}
