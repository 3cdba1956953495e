/*
 * Turns a graph drawing into files to save. The PNG goes through the shared stage painter, while
 * the SVG is written as text from the flat lists that exportNodes and exportLinks copy out of the
 * drawing. Both pictures use one 720 by 472 coordinate space with the same dot pattern, legend box
 * and legend wording, so a change to one has a counterpart in the other. Positions are only read
 * here, so the drawing has to be placed first. The file name helper stands apart and works on the
 * title alone.
 */
#include "desktop/pages/library/graph/graph_export.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace quorvel {

namespace {

// QString::number writes a decimal point whatever the user's locale, as SVG attributes need. The
// count of decimals is kept even when they are zero: fixed(9.04, 1) gives 9.0.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Each channel is padded to two digits, so a red of 10 gives 0a and the result stays six digits
// long. Alpha is not carried over.
QString hexOf(const QColor& colour) {
  return QStringLiteral("#%1%2%3")
      .arg(colour.red(), 2, 16, QLatin1Char('0'))
      .arg(colour.green(), 2, 16, QLatin1Char('0'))
      .arg(colour.blue(), 2, 16, QLatin1Char('0'));
}

// The colour's own alpha is ignored for a fixed 0.16: #4c7bd9 gives rgba(76,123,217,0.16).
QString hexAOf(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,0.16)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// Escaped for XML. Characters XML 1.0 does not allow at all (C0 controls
// other than tab and line ends, lone surrogates, U+FFFE and U+FFFF) are
// dropped: no escape can carry them, and a file holding one is refused whole.
QString xmlText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    // A whole surrogate pair is copied at once and i moves past its low half, so any surrogate
    // that reaches the next check is a lone one.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
      continue;
    }
    if (c.isSurrogate()) continue;
    if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) continue;
    if (u == 0xFFFE || u == 0xFFFF) continue;
    switch (u) {
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      case u'\'':
        out += QStringLiteral("&apos;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString legendText(qsizetype nodes, qsizetype links) {
  return QString::number(nodes) + QStringLiteral(" PAPERS  ·  ") + QString::number(links) +
         QStringLiteral(" LINKS");
}

}  // namespace

// Colours are indexed directly, so the drawing must hold one for each node; value() gives a
// default radius or label where none is stored.
QList<ExportNode> exportNodes(const GraphDrawing& drawing) {
  QList<ExportNode> out;
  const GraphScene& scene = *drawing.scene;
  for (int i = 0; i < drawing.nodeCount(); ++i) {
    const QPointF p = drawing.at(i);
    out.append(ExportNode{scene.nodes[i], p.x(), p.y(), scene.radii.value(i),
                          graphColour(drawing.colours[std::size_t(i)]), drawing.labels.value(i)});
  }
  return out;
}

QList<ExportLink> exportLinks(const GraphDrawing& drawing) {
  QList<ExportLink> out;
  const GraphScene& scene = *drawing.scene;
  for (const GraphEdge& edge : scene.edges) {
    const auto a = scene.indexById.find(edge.a());
    const auto b = scene.indexById.find(edge.b());
    // An edge with an end that is not in the scene has no position to draw from and is left out,
    // so the list can be shorter than scene.edges.
    if (a == scene.indexById.end() || b == scene.indexById.end()) continue;
    const QPointF from = drawing.at(*a), to = drawing.at(*b);
    out.append(ExportLink{from.x(), from.y(), to.x(), to.y(), edge.w()});
  }
  return out;
}

std::optional<QByteArray> renderGraphPng(const GraphDrawing& drawing, GraphPaintCache& cache,
                                         const QuorvelType& type) {
  const GraphInk ink = GraphInk::exportInk();
  QImage image(1440, 944, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xFA, 0xF9, 0xF8));
  {
    // The enclosing block ends the painter before the image is encoded, so all drawing is complete
    // by then.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on everything is given in stage units: 720 by 472 doubled fills the 1440 by 944
    // image.
    painter.scale(2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE4, 0xE3, 0xE2));
    // Dots sit every 26 units from 1, the last column at 703 and the last row at 469. This is the
    // grid that the SVG's 26-unit pattern repeats.
    for (int x = 1; x < 720; x += 26) {
      for (int y = 1; y < 472; y += 26) painter.drawEllipse(QPointF(x, y), 1, 1);
    }
    GraphStageOptions options;
    options.interactive = false;
    // The rectangle reaches 200 units past the stage on each side: from -200 to 920 across and
    // from -200 to 672 down.
    paintGraphStage(painter, drawing, ink, cache, type, QRectF(-200, -200, 1120, 872), options);
    // A box of 188 by 24 whose corner is 14 from the right edge and 12 from the bottom, matching
    // the SVG legend moved to (706, 460).
    const QRectF legend(QPointF(518, 436), QPointF(706, 460));
    painter.setOpacity(0.95);
    painter.setBrush(QColor(0xFF, 0xFE, 0xFD));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(legend, 6, 6);
    // Only the fill is slightly see-through; the outline and the text need full opacity again.
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xE4, 0xE3, 0xE2), 1));
    painter.drawRoundedRect(legend, 6, 6);
    painter.setFont(type.mono(10).font());
    painter.setPen(QColor(0x65, 0x64, 0x63));
    painter.drawText(legend, Qt::AlignCenter, legendText(drawing.nodeCount(), drawing.scene->edges.size()));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

// SVG paints in document order, so the background comes first, then the links, then the nodes that
// cover the line ends, and the legend on top. Text from outside goes through xmlText before it is
// joined in.
QString graphSvg(const QList<ExportLink>& links, const QList<ExportNode>& nodes, bool labels,
                 const QString& description, const QString& title) {
  QString s;
  // A rough guess at the length to spare regrowth; a longer text still fits, as the string grows.
  s.reserve(256 + links.size() * 120 + nodes.size() * 260);
  s += QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"472\" viewBox=\"0 0 720 472\" "
      "role=\"img\" aria-labelledby=\"graph-title graph-description\">");
  s += QStringLiteral("<title id=\"graph-title\">") + xmlText(title) + QStringLiteral("</title>");
  s += QStringLiteral("<desc id=\"graph-description\">") + xmlText(description) + QStringLiteral(". ") +
       QString::number(nodes.size()) + QStringLiteral(" papers and ") + QString::number(links.size()) +
       QStringLiteral(" links.</desc>");
  s += QStringLiteral(
      "<defs><pattern id=\"dots\" width=\"26\" height=\"26\" patternUnits=\"userSpaceOnUse\"><circle "
      "cx=\"1\" "
      "cy=\"1\" r=\"1\" fill=\"#e4e3e2\"/></pattern></defs>");
  s += QStringLiteral(
      "<rect width=\"100%\" height=\"100%\" fill=\"#faf9f8\"/><rect width=\"100%\" height=\"100%\" "
      "fill=\"url(#dots)\"/>");
  for (const ExportLink& link : links) {
    // The stroke width runs linearly from the weight: 0 gives 0.80, so the weakest link still
    // shows, and 0.5 gives 2.10.
    s += QStringLiteral("<line x1=\"") + fixed(link.x1, 1) + QStringLiteral("\" y1=\"") + fixed(link.y1, 1) +
         QStringLiteral("\" x2=\"") + fixed(link.x2, 1) + QStringLiteral("\" y2=\"") + fixed(link.y2, 1) +
         QStringLiteral("\" stroke=\"#a4a2a0\" stroke-width=\"") + fixed(link.w * 2.6 + 0.8, 2) +
         QStringLiteral("\" stroke-opacity=\"0.34\" stroke-linecap=\"round\"/>");
  }
  for (const ExportNode& node : nodes) {
    const QString nodeTitle = node.node.title().isEmpty() ? QStringLiteral("Untitled") : node.node.title();
    // The circle tag is left open after r, and whichever branch follows has to close it. The title
    // inside the group is what browsers show as a tooltip.
    s += QStringLiteral("<g><title>") + xmlText(nodeTitle) + QStringLiteral("</title><circle cx=\"") +
         fixed(node.x, 1) + QStringLiteral("\" cy=\"") + fixed(node.y, 1) + QStringLiteral("\" r=\"") +
         fixed(node.r, 1) + u'"';
    // Library papers get a solid fill; the others get a pale fill with a dashed outline in their
    // own colour.
    if (node.node.inLibrary()) {
      s += QStringLiteral(" fill=\"") + hexOf(node.colour) +
           QStringLiteral("\" stroke=\"#0079a2\" stroke-opacity=\"0.16\" stroke-width=\"1\"/>");
    } else {
      s += QStringLiteral(" fill=\"") + hexAOf(node.colour) + QStringLiteral("\" stroke=\"") +
           hexOf(node.colour) +
           QStringLiteral("\" stroke-opacity=\"0.9\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>");
    }
    if (labels) {
      // The baseline lies 14 below the circle's lower edge: y 120 with radius 9.04 gives 143.0.
      s += QStringLiteral("<text x=\"") + fixed(node.x, 1) + QStringLiteral("\" y=\"") +
           fixed(node.y + node.r + 14, 1) +
           QStringLiteral(
               "\" text-anchor=\"middle\" font-family=\"IBM Plex Sans, sans-serif\" font-size=\"11\" "
               "fill=\"#464544\">") +
           xmlText(node.label) + QStringLiteral("</text>");
    }
    s += QStringLiteral("</g>");
  }
  s += QStringLiteral(
           "<g transform=\"translate(706 460)\"><rect x=\"-188\" y=\"-24\" width=\"188\" height=\"24\" "
           "rx=\"6\" "
           "fill=\"#fffefd\" fill-opacity=\"0.95\" stroke=\"#e4e3e2\"/><text x=\"-94\" y=\"-8\" "
           "text-anchor=\"middle\" font-family=\"IBM Plex Mono, monospace\" font-size=\"10\" "
           "fill=\"#656463\">") +
       legendText(nodes.size(), links.size()) + QStringLiteral("</text></g></svg>");
  return s;
}

// Each run of characters outside a-z and 0-9 becomes one dash, accented letters included, so "A &
// B" gives "a-b".
QString safeGraphFilename(const QString& title) {
  const QString lower = title.toLower();
  QString out;
  bool dash = false;
  for (const QChar c : lower) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
      out += c;
      dash = false;
    } else if (!dash) {
      out += u'-';
      dash = true;
    }
  }
  // Runs are already collapsed, so there is at most one dash at each end and a single removal is
  // enough.
  if (out.startsWith(u'-')) out.remove(0, 1);
  if (out.endsWith(u'-')) out.chop(1);
  // The cut comes after the trimming, so a name cut at 64 may end in a dash.
  out = out.left(64);
  // A title without any ASCII letter or digit leaves nothing, and the fixed name stands in.
  return out.isEmpty() ? QStringLiteral("related-work") : out;
}

}  // namespace quorvel
