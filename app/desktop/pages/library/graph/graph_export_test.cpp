/*
 * Checks the exported pictures in three ways: the SVG is parsed as XML and matched against literal
 * attributes, the PNG is decoded and sampled by pixel, and Chromium is run over both where it is
 * installed. The SVG tests build their nodes and links by hand and need no layout, while the PNG
 * ones go through GraphScene, GraphDrawing and place(). The browser test can also leave its
 * screenshots in a folder named by an environment variable.
 */
#include "desktop/pages/library/graph/graph_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

namespace quorvel {
namespace {

GraphNode nodeOf(const char* json) { return GraphNode::fromJson(shareJson(Json::parse(json))); }

// Element names in document order, and the texts of the elements named.
struct Parsed {
  QStringList elements;
  QStringList texts;
  bool ok = false;
};

// The reader is at its end after an error as well as after the last element, so malformed input
// also stops the loop and only ok tells the two apart. Texts are stored with their escapes
// resolved, which lets the tests compare them with the plain originals.
Parsed parse(const QString& svg) {
  Parsed out;
  QXmlStreamReader reader(svg);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) out.elements << reader.name().toString();
    if (reader.isCharacters() && !reader.isWhitespace()) out.texts << reader.text().toString();
  }
  out.ok = !reader.hasError();
  return out;
}

TEST(GraphSvg, IsOneValidLineWithEscapedTextsAndTheStyleOfEachNode) {
  const QList<ExportNode> nodes{
      {nodeOf(R"({"id":"a","in_library":true,"title":"Tom & Jerry <\"cats\"> 'n' mice"})"), 100, 120, 9.04,
       QColor(0x22, 0x33, 0x44), QStringLiteral("T&J")},
      {nodeOf(R"({"id":"b","title":"Bad\u0001 byte"})"), 200, 50, 6, QColor(0x4C, 0x7B, 0xD9),
       QStringLiteral("B")},
  };
  // The weights 0.5 and 0 are checked below as widths: 0.5 * 2.6 + 0.8 is 2.10, and 0 leaves the
  // base of 0.80.
  const QList<ExportLink> links{{100, 120, 200, 50, 0.5}, {1, 2, 3, 4, 0}};
  const QString svg =
      graphSvg(links, nodes, true, QStringLiteral("Related-work graph; R&D"), QStringLiteral("A & B"));
  EXPECT_FALSE(svg.contains(u'\n'));
  const Parsed parsed = parse(svg);
  ASSERT_TRUE(parsed.ok) << svg.toStdString();
  EXPECT_EQ(parsed.elements.first(), "svg");
  EXPECT_TRUE(parsed.texts.contains("Tom & Jerry <\"cats\"> 'n' mice"));
  EXPECT_TRUE(parsed.texts.contains("Related-work graph; R&D. 2 papers and 2 links."));
  EXPECT_TRUE(parsed.texts.contains("Bad byte")) << "a character XML forbids is dropped";
  EXPECT_TRUE(parsed.texts.contains("2 PAPERS  ·  2 LINKS"));
  EXPECT_TRUE(svg.contains(R"(stroke-width="2.10")"));
  EXPECT_TRUE(svg.contains(R"(stroke-width="0.80")"));
  EXPECT_TRUE(
      svg.contains(R"(r="9.0" fill="#223344" stroke="#0079a2" stroke-opacity="0.16" stroke-width="1"/>)"));
  // The raw string needs its own delimiter x because the text holds a bracket followed by a quote,
  // which would end a plain one. The fill is 4C, 7B, D9 in decimal.
  EXPECT_TRUE(svg.contains(
      R"x(fill="rgba(76,123,217,0.16)" stroke="#4c7bd9" stroke-opacity="0.9" stroke-width="1.5" stroke-dasharray="4 3"/>)x"));
  // The label's y is 120 + 9.04 + 14 = 143.04, written with one decimal.
  EXPECT_TRUE(svg.contains(R"(<text x="100.0" y="143.0" text-anchor="middle")"));
  // Two node labels and the legend.
  EXPECT_EQ(parsed.elements.count("text"), 3);
  EXPECT_TRUE(QSvgRenderer(svg.toUtf8()).isValid());

  const Parsed unlabelled = parse(graphSvg(links, nodes, false, {}, {}));
  EXPECT_EQ(unlabelled.elements.count("text"), 1) << "only the legend's";

  // Empty lists must still give a whole document, with its description and legend counting zero.
  const Parsed empty = parse(graphSvg({}, {}, true, QStringLiteral("Graph"), QStringLiteral("T")));
  ASSERT_TRUE(empty.ok);
  EXPECT_TRUE(empty.texts.contains("Graph. 0 papers and 0 links."));
  EXPECT_TRUE(empty.texts.contains("0 PAPERS  ·  0 LINKS"));
}

TEST(GraphSvg, FileNames) {
  struct Case {
    QString title;
    QString stem;
  };
  // In turn: punctuation runs joined into single dashes, a title with nothing usable, a plain cut
  // at 64, and a cut that lands just after a dash, which stays.
  const std::vector<Case> cases{
      {QStringLiteral("Attention & Memory — 2024 related work"),
       QStringLiteral("attention-memory-2024-related-work")},
      {QStringLiteral("&&& !!"), QStringLiteral("related-work")},
      {QString(100, u'a'), QString(64, u'a')},
      {QString(63, u'b') + QStringLiteral(" c"), QString(63, u'b') + u'-'},
  };
  for (const Case& c : cases) EXPECT_EQ(safeGraphFilename(c.title), c.stem) << c.title.toStdString();
}

TEST(GraphPng, TheWholeStageAtTwiceItsSize) {
  GraphSceneInput input;
  input.graph = GraphView::fromJson(Json::parse(R"({"status":"ready","nodes":[
    {"id":"a","in_library":true,"title":"A"},{"id":"b","in_library":true,"title":"B"}],
    "edges":[{"a":"a","b":"b","w":0.8}]})"));
  // The resolver answers the layout request within the call, from the values the request carries.
  input.resolver = [](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  };
  auto scene = std::make_shared<const GraphScene>(GraphScene::build(input));
  // Node a is pinned at (40, 40) in stage units, which is pixel (80, 80) in the doubled image.
  GraphDrawing drawing(nodeColours(*scene, ColorMode::cluster), false, LabelMode::name, LayoutMode::force,
                       {{"a", LayoutPoint{40, 40}}}, scene);
  // The export reads positions as they stand, so placing comes before rendering.
  drawing.place();
  GraphPaintCache cache;
  const auto png = renderGraphPng(drawing, cache, QuorvelType(QuorvelTokens::light(), false));
  ASSERT_TRUE(png);
  const QImage image = QImage::fromData(*png, "PNG");
  EXPECT_EQ(image.size(), QSize(1440, 944));
  // Pixel (10, 500) is stage point (5, 250), between the dot columns at 1 and 27, so it shows bare
  // background.
  EXPECT_EQ(image.pixelColor(10, 500), QColor(0xFA, 0xF9, 0xF8));
  EXPECT_NE(image.pixelColor(80, 80), QColor(0xFA, 0xF9, 0xF8)) << "the pinned node at its pin";
}

// Runs the headless browser over a file; its standard output.
QByteArray browse(const QString& browser, const QTemporaryDir& dir, const QStringList& arguments,
                  const QString& file) {
  QProcess process;
  // Keeps the browser's log messages on standard error out of the document text that is returned.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // The profile lies in the temporary directory, so a run shares no state with the user's own
  // browser.
  process.start(browser,
                QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                            QStringLiteral("--disable-gpu"), QStringLiteral("--hide-scrollbars"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--user-data-dir=") + dir.filePath(QStringLiteral("profile"))} +
                    arguments + QStringList{QUrl::fromLocalFile(file).toString()});
  // On a timeout the process is killed and waited for, so that it has ended before the QProcess is
  // destroyed. The caller then gets empty output.
  if (!process.waitForFinished(90000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return process.readAllStandardOutput();
}

// A browser reads the files as their readers will: the SVG drawn with its
// texts intact, the PNG shown at its size.
TEST(GraphExportInBrowser, ChromiumDrawsBothPictures) {
  // The program goes by either name depending on the system; with neither found the test is
  // skipped, not failed.
  QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  if (browser.isEmpty()) browser = QStandardPaths::findExecutable(QStringLiteral("chromium-browser"));
  if (browser.isEmpty()) GTEST_SKIP() << "no chromium on this machine (scripts/setup installs it)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Accented letters and curly quotes show whether the UTF-8 text survives the trip through the
  // browser.
  const QString title = QStringLiteral("Über Größe “quoted” related work");
  // The first node sits at the centre of the stage with radius 24, so the middle pixel of the
  // screenshot falls well inside its fill.
  const QList<ExportNode> nodes{
      {nodeOf(R"({"id":"a","in_library":true,"title":"Éloge de l’ombre"})"), 360, 236, 24,
       QColor(0x4C, 0x7B, 0xD9), QStringLiteral("Éloge")},
      {nodeOf(R"({"id":"b","in_library":true,"title":"Bad\u0001 byte"})"), 200, 120, 12,
       QColor(0x2F, 0x6B, 0x4F), QStringLiteral("B\u0001")},
      {nodeOf(R"({"id":"c","title":"Suggested"})"), 520, 340, 12, QColor(0xA4, 0xA2, 0xA0),
       QStringLiteral("S")},
  };
  const QList<ExportLink> links{{360, 236, 200, 120, 0.8}, {360, 236, 520, 340, 0.4}};
  const QString svgPath = dir.filePath(QStringLiteral("graph.svg"));
  {
    // The block closes the file, so all of it is written out before the browser opens it.
    QFile file(svgPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        graphSvg(links, nodes, true, QStringLiteral("Related-work graph; size times cited"), title).toUtf8());
  }
  const QByteArray dom = browse(browser, dir, {QStringLiteral("--dump-dom")}, svgPath);
  ASSERT_FALSE(dom.isEmpty()) << "the browser read no document";
  EXPECT_TRUE(QString::fromUtf8(dom).contains(title)) << "the title with its letters intact";
  // Chromium puts a parsererror element into the page when XML is malformed, so its absence means
  // the SVG was accepted.
  EXPECT_FALSE(dom.contains("parsererror")) << dom.left(400).toStdString();

  const QString shot = dir.filePath(QStringLiteral("svg.png"));
  // The output is not used here; the screenshot file is the result, and loading it shows whether
  // it was made.
  browse(browser, dir, {QStringLiteral("--window-size=720,472"), QStringLiteral("--screenshot=") + shot},
         svgPath);
  const QImage drawn(shot);
  ASSERT_FALSE(drawn.isNull()) << "no screenshot of the SVG";
  // The point is scaled by the screenshot's real size, so it stays at the centre even if that is
  // not 720 by 472.
  const QColor centre = drawn.pixelColor(drawn.width() * 360 / 720, drawn.height() * 236 / 472);
  // A margin of 8 per channel allows for small colour shifts in the browser's rendering.
  EXPECT_NEAR(centre.red(), 0x4C, 8);
  EXPECT_NEAR(centre.green(), 0x7B, 8);
  EXPECT_NEAR(centre.blue(), 0xD9, 8);

  GraphSceneInput input;
  input.graph = GraphView::fromJson(Json::parse(R"({"status":"ready","nodes":[
    {"id":"a","in_library":true,"title":"A"},{"id":"b","in_library":true,"title":"B"}],
    "edges":[{"a":"a","b":"b","w":0.8}]})"));
  input.resolver = [](const LayoutRequest& request) {
    return layoutWithTrig(request.nodes(), request.links(), request.mode(), request.radii(), request.seed());
  };
  auto scene = std::make_shared<const GraphScene>(GraphScene::build(input));
  GraphDrawing drawing(nodeColours(*scene, ColorMode::cluster), false, LabelMode::name, LayoutMode::force, {},
                       scene);
  drawing.place();
  GraphPaintCache cache;
  const auto png = renderGraphPng(drawing, cache, QuorvelType(QuorvelTokens::light(), false));
  ASSERT_TRUE(png);
  const QString pngPath = dir.filePath(QStringLiteral("graph.png"));
  {
    QFile file(pngPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
  }
  const QString pngShot = dir.filePath(QStringLiteral("png.png"));
  browse(browser, dir, {QStringLiteral("--window-size=1440,944"), QStringLiteral("--screenshot=") + pngShot},
         pngPath);
  const QImage shown(pngShot);
  ASSERT_FALSE(shown.isNull()) << "no screenshot of the PNG";
  // The export's stage colour where the picture has no node.
  EXPECT_EQ(shown.pixelColor(shown.width() / 144, shown.height() * 500 / 944), QColor(0xFA, 0xF9, 0xF8));

  // Kept to be looked at beside the widget grabs.
  const QString keep = qEnvironmentVariable("QUORVEL_SCREENS_DIR");
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
    QFile::remove(keep + QStringLiteral("/graph_export_svg_chromium.png"));
    QFile::copy(shot, keep + QStringLiteral("/graph_export_svg_chromium.png"));
    QFile::remove(keep + QStringLiteral("/graph_export_png_chromium.png"));
    QFile::copy(pngShot, keep + QStringLiteral("/graph_export_png_chromium.png"));
  }
}

}  // namespace
}  // namespace quorvel
