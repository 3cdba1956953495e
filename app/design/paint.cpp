#include "design/paint.h"

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QStaticText>
#include <QTextLayout>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvel {

Radii Radii::grown(double by) const {
  const auto g = [by](double r) { return r > 0 ? std::max(0.0, r + by) : std::max(0.0, by); };
  return {g(topLeft), g(topRight), g(bottomRight), g(bottomLeft)};
}

QPainterPath roundedPath(const QRectF& rect, const Radii& radii) {
  QPainterPath path;
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double tl = std::min(radii.topLeft, limit), tr = std::min(radii.topRight, limit);
  const double br = std::min(radii.bottomRight, limit), bl = std::min(radii.bottomLeft, limit);
  if (tl == tr && tr == br && br == bl) {
    path.addRoundedRect(rect, tl, tl);
    return path;
  }
  path.moveTo(rect.left() + tl, rect.top());
  path.lineTo(rect.right() - tr, rect.top());
  if (tr > 0) path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(rect.right(), rect.bottom() - br);
  if (br > 0) path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(rect.left() + bl, rect.bottom());
  if (bl > 0) path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(rect.left(), rect.top() + tl);
  if (tl > 0) path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

namespace {

void drawBox(QPainter& painter, const QRectF& rect, const Radii& radii, const QColor& fill,
             const QColor& border, double borderWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill.isValid() && fill.alpha() > 0) painter.fillPath(roundedPath(rect, radii), fill);
  if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
    const double half = borderWidth / 2;
    QPen pen(border, borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), radii.grown(-half)));
  }
  painter.restore();
}

// A small box drawn once into an image at its place within a device pixel,
// by size, shape, colours, pixel ratio and that place: a list paints the same
// chips, pills and buttons row after row, and the stroke of a rounded border
// alone costs ten times the copy of an image.
struct BoxKey {
  double width = 0, height = 0;
  Radii radii;
  QRgba64 fill, border;
  double borderWidth = 0;
  double ratio = 1;
  double phaseX = 0, phaseY = 0;
  friend bool operator==(const BoxKey&, const BoxKey&) = default;
};

size_t qHash(const BoxKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.width, key.height, key.radii.topLeft, key.radii.topRight, key.radii.bottomRight,
                    key.radii.bottomLeft, quint64(key.fill), quint64(key.border), key.borderWidth, key.ratio,
                    key.phaseX, key.phaseY);
}

// Boxes past this many device pixels are drawn as they come: large cards are
// few in a frame, and their images would crowd out the small ones.
constexpr double kKeptBoxPixels = 48 * 1024;

// Only the GUI thread paints into the cache; its cost is the images' bytes.
QCache<BoxKey, QImage>* boxCache() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
  static auto* cache = new QCache<BoxKey, QImage>(4 * 1024 * 1024);
  return cache;
}

}  // namespace

void paintBox(QPainter& painter, const QRectF& rect, const Radii& radii, const QColor& fill,
              const QColor& border, double borderWidth) {
  const bool filled = fill.isValid() && fill.alpha() > 0;
  const bool bordered = border.isValid() && border.alpha() > 0 && borderWidth > 0;
  if (!filled && !bordered) return;
  // Kept as an image only where copying it gives the pixels drawing gives:
  // onto a raster device, moved but not scaled or turned, fully opaque and
  // blended over what is there (a border over its fill blends the same
  // whether the two go on together or one after the other).
  QPaintEngine* engine = painter.paintEngine();
  QCache<BoxKey, QImage>* cache = boxCache();
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QTransform& transform = painter.combinedTransform();
  if (cache == nullptr || engine == nullptr || engine->type() != QPaintEngine::Raster ||
      transform.type() > QTransform::TxTranslate || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || rect.isEmpty() ||
      rect.width() * rect.height() * ratio * ratio > kKeptBoxPixels) {
    drawBox(painter, rect, radii, fill, border, borderWidth);
    return;
  }
  // Where the box starts within its device pixel.
  const QPointF device = transform.map(rect.topLeft()) * ratio;
  const QPointF phase(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
  BoxKey key{rect.width(),
             rect.height(),
             radii,
             filled ? fill.rgba64() : QRgba64(),
             bordered ? border.rgba64() : QRgba64(),
             bordered ? borderWidth : 0,
             ratio,
             phase.x(),
             phase.y()};
  const QImage* image = cache->object(key);
  if (image == nullptr) {
    auto* made =
        new QImage(int(std::ceil(phase.x() + rect.width() * ratio)),
                   int(std::ceil(phase.y() + rect.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    made->setDevicePixelRatio(ratio);
    made->fill(Qt::transparent);
    {
      QPainter on(made);
      drawBox(on, QRectF(phase / ratio, rect.size()), radii, filled ? fill : QColor(),
              bordered ? border : QColor(), borderWidth);
    }
    image = made;
    if (!cache->insert(std::move(key), made, qsizetype(made->sizeInBytes()))) {
      // Too large to keep: drawn as it comes.
      drawBox(painter, rect, radii, fill, border, borderWidth);
      return;
    }
  }
  painter.drawImage(rect.topLeft() - phase / ratio, *image);
}

// --- Shadows -------------------------------------------------------------------

namespace {

// Blur sigma of a blur radius, as box-shadow renderers convert it.
double sigmaOf(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

// Blurs `length` samples read `stride` bytes apart into the packed `out`.
void boxBlurLine(const uchar* in, qsizetype stride, uchar* out, int length, int radius) {
  if (radius <= 0) {
    for (int i = 0; i < length; ++i) out[i] = in[i * stride];
    return;
  }
  const int window = 2 * radius + 1;
  int sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += in[std::clamp(i, 0, length - 1) * stride];
  for (int i = 0; i < length; ++i) {
    out[i] = uchar(sum / window);
    const int add = std::min(i + radius + 1, length - 1);
    const int remove = std::max(i - radius, 0);
    sum += in[add * stride] - in[remove * stride];
  }
}

// Three box blurs approximate a Gaussian of the given sigma, on an alpha mask.
void blurAlpha(QImage& mask, double sigma) {
  const int w = mask.width(), h = mask.height();
  const int radius = int(std::floor(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0));
  std::vector<uchar> scratch(size_t(std::max(w, h)));
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      uchar* row = mask.scanLine(y);
      boxBlurLine(row, 1, scratch.data(), w, radius);
      std::copy(scratch.begin(), scratch.begin() + w, row);
    }
    const qsizetype stride = mask.bytesPerLine();
    for (int x = 0; x < w; ++x) {
      uchar* column = mask.bits() + x;
      boxBlurLine(column, stride, scratch.data(), h, radius);
      for (int y = 0; y < h; ++y) column[y * stride] = scratch[size_t(y)];
    }
  }
}

QImage shadowImage(const QSizeF& size, const Radii& radii, double blur, double ratio) {
  // Never destroyed: images must not outlive the application object's teardown.
  static auto& cache = *new QCache<QString, QImage>(24 * 1024 * 1024);
  const QString key = QStringLiteral("%1x%2|%3,%4,%5,%6|%7|%8")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(radii.topLeft)
                          .arg(radii.topRight)
                          .arg(radii.bottomRight)
                          .arg(radii.bottomLeft)
                          .arg(blur)
                          .arg(ratio);
  if (const QImage* cached = cache.object(key)) return *cached;
  const double sigma = sigmaOf(blur);
  const double pad = std::ceil(3 * sigma);
  const QSize pixels(int(std::ceil((size.width() + 2 * pad) * ratio)),
                     int(std::ceil((size.height() + 2 * pad) * ratio)));
  QImage mask(pixels, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.fillPath(roundedPath(QRectF(QPointF(pad, pad), size), radii), Qt::black);
  }
  blurAlpha(mask, sigma * ratio);
  auto* image = new QImage(std::move(mask));
  const QImage result = *image;
  cache.insert(key, image, int(std::min<qsizetype>(result.sizeInBytes(), 1 << 30)));
  return result;
}

}  // namespace

double shadowExtent(const QuorvelShadows& shadows) {
  double extent = 0;
  for (const auto& s : shadows) {
    const double reach =
        std::ceil(3 * sigmaOf(s.blur)) + s.spread + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
    extent = std::max(extent, reach);
  }
  return extent;
}

void paintShadows(QPainter& painter, const QRectF& rect, const Radii& radii, const QuorvelShadows& shadows) {
  for (const auto& s : shadows) {
    if (!s.colour.isValid() || s.colour.alpha() == 0) continue;
    const QRectF box = rect.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
    const Radii shape = radii.grown(s.spread);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (s.blur <= 0) {
      painter.fillPath(roundedPath(box, shape), s.colour);
    } else {
      const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
      const QImage mask = shadowImage(box.size(), shape, s.blur, ratio);
      const double pad = std::ceil(3 * sigmaOf(s.blur));
      QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
      tinted.fill(Qt::transparent);
      {
        QPainter tint(&tinted);
        tint.drawImage(0, 0, mask);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), s.colour);
      }
      painter.drawImage(QRectF(box.topLeft() - QPointF(pad, pad), QSizeF(mask.size()) / ratio), tinted);
    }
    painter.restore();
  }
}

// --- Text ----------------------------------------------------------------------

namespace {

struct LaidLine {
  QString text;
  double width = 0;
  // The line shaped once for drawing; widgets repaint the same text over and
  // over (a row on hover, a page on every streamed piece of an answer).
  mutable QStaticText shaped;
};

struct LaidText {
  std::vector<LaidLine> lines;
  bool elided = false;
};

std::vector<LaidLine> breakLines(const QString& text, const QFont& font, double width,
                                 const TextOptions& options, bool* elided) {
  std::vector<LaidLine> lines;
  const QFontMetricsF metrics(font);
  *elided = false;
  if (text.isEmpty()) return lines;
  const int maxLines = options.wrap ? options.maxLines : 1;
  if (!options.wrap || maxLines == 1) {
    const QString single = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = metrics.elidedText(single, Qt::ElideRight, width);
    *elided = shown != single;
    lines.push_back({shown, metrics.horizontalAdvance(shown), {}});
    return lines;
  }
  // QTextLayout breaks a line only at a line separator; a newline in the
  // text is laid out as one, so "a\nb" takes two lines.
  const QString laid = QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(laid, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (maxLines > 0 && int(lines.size()) == maxLines - 1) {
      const QString rest = text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
      const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
      *elided = shown != rest;
      lines.push_back({shown, metrics.horizontalAdvance(shown), {}});
      break;
    }
    QString piece = text.mid(line.textStart(), line.textLength());
    while (piece.endsWith(QLatin1Char('\n')) || piece.endsWith(QChar::LineSeparator)) piece.chop(1);
    lines.push_back({piece, line.naturalTextWidth(), {}});
  }
  layout.endLayout();
  return lines;
}

struct LayoutKey {
  QString text;
  QFont font;
  double width = 0;
  int maxLines = 0;
  bool wrap = true;
  // The logical resolution the font's points are measured at: the primary
  // screen's, which a change of screen or of its setting moves.
  double dpi = 0;
  friend bool operator==(const LayoutKey& a, const LayoutKey& b) {
    return a.width == b.width && a.maxLines == b.maxLines && a.wrap == b.wrap && a.dpi == b.dpi &&
           a.text == b.text && a.font == b.font;
  }
};

size_t qHash(const LayoutKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.text, key.font, key.width, key.maxLines, key.wrap, key.dpi);
}

double measuringDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->logicalDotsPerInchY() : 0;
}

// Text laid out lately, by text, font, resolution, width and options. Only
// the GUI thread paints, so only it keeps them; they go when the fonts change.
// The colour is no part of a layout: the painter's pen gives it.
QCache<LayoutKey, LaidText>* layoutCache() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
  // Never destroyed: its fonts must not outlive the application's font
  // database at exit.
  static QCache<LayoutKey, LaidText>* cache = [] {
    auto* made = new QCache<LayoutKey, LaidText>(4096);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, [made] { made->clear(); });
    return made;
  }();
  return cache;
}

// The widths of single lines measured lately, by text, font and resolution:
// a list's rows measure the same labels again on every layout and frame, and
// each measure shapes the text anew. GUI thread only, as the layouts above.
struct WidthKey {
  QString text;
  QFont font;
  double dpi = 0;
  friend bool operator==(const WidthKey& a, const WidthKey& b) {
    return a.dpi == b.dpi && a.text == b.text && a.font == b.font;
  }
};

size_t qHash(const WidthKey& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.dpi); }

QCache<WidthKey, double>* widthCache() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return nullptr;
  static QCache<WidthKey, double>* cache = [] {
    auto* made = new QCache<WidthKey, double>(8192);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, [made] { made->clear(); });
    return made;
  }();
  return cache;
}

// The lines of the text at that width; the result lives until the next call.
const LaidText& layoutLines(const QString& text, const QFont& font, double width,
                            const TextOptions& options) {
  thread_local LaidText uncached;
  QCache<LayoutKey, LaidText>* cache = layoutCache();
  if (!cache) {
    uncached.lines = breakLines(text, font, width, options, &uncached.elided);
    return uncached;
  }
  LayoutKey key{text, font, width, options.maxLines, options.wrap, measuringDpi()};
  if (const LaidText* found = cache->object(key)) return *found;
  auto* laid = new LaidText;
  laid->lines = breakLines(text, font, width, options, &laid->elided);
  const LaidText& result = *laid;
  cache->insert(std::move(key), laid);
  return result;
}

double lineHeightOf(const QuorvelTextStyle& style, const QFontMetricsF& metrics) {
  return style.height ? style.size * *style.height * style.textScale : metrics.height();
}

}  // namespace

void clearLaidOutText() {
  if (QCache<LayoutKey, LaidText>* cache = layoutCache()) cache->clear();
  if (QCache<WidthKey, double>* cache = widthCache()) cache->clear();
}

QSizeF measureText(const QString& text, const QuorvelTextStyle& style, double maxWidth,
                   const TextOptions& options) {
  const QFont font = style.font();
  const QFontMetricsF metrics(font);
  const auto& lines = layoutLines(text, font, maxWidth, options).lines;
  double width = 0;
  for (const auto& line : lines) width = std::max(width, line.width);
  const double lineHeight = lineHeightOf(style, metrics);
  return {std::ceil(width), lineHeight * double(std::max<size_t>(lines.size(), 1))};
}

double textWidth(const QString& text, const QuorvelTextStyle& style) {
  const QFont font = style.font();
  QCache<WidthKey, double>* cache = widthCache();
  if (!cache) return QFontMetricsF(font).horizontalAdvance(text);
  WidthKey key{text, font, measuringDpi()};
  if (const double* found = cache->object(key)) return *found;
  const double width = QFontMetricsF(font).horizontalAdvance(text);
  cache->insert(std::move(key), new double(width));
  return width;
}

bool textElides(const QString& text, const QuorvelTextStyle& style, double width,
                const TextOptions& options) {
  return layoutLines(text, style.font(), width, options).elided;
}

void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QuorvelTextStyle& style,
               const TextOptions& options) {
  if (text.isEmpty()) return;
  const QFont font = style.font();
  const QFontMetricsF metrics(font);
  const auto& lines = layoutLines(text, font, rect.width(), options).lines;
  const double lineHeight = lineHeightOf(style, metrics);
  const double blockHeight = lineHeight * double(lines.size());
  double top = rect.top();
  if (options.alignment & Qt::AlignVCenter)
    top = rect.top() + (rect.height() - blockHeight) / 2;
  else if (options.alignment & Qt::AlignBottom)
    top = rect.bottom() - blockHeight;
  painter.save();
  painter.setFont(font);
  painter.setPen(style.colour);
  const double glyphHeight = metrics.ascent() + metrics.descent();
  for (const auto& line : lines) {
    double x = rect.left();
    if (options.alignment & Qt::AlignHCenter)
      x = rect.left() + (rect.width() - line.width) / 2;
    else if (options.alignment & Qt::AlignRight)
      x = rect.right() - line.width;
    const double baseline = top + (lineHeight - glyphHeight) / 2 + metrics.ascent();
    if (line.shaped.text().isEmpty() && !line.text.isEmpty()) {
      line.shaped.setText(line.text);
      line.shaped.setTextFormat(Qt::PlainText);
      line.shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    }
    // Mixed-direction text reads from the painter's side, as drawText reads it.
    if (line.shaped.textOption().textDirection() != painter.layoutDirection()) {
      QTextOption option = line.shaped.textOption();
      option.setTextDirection(painter.layoutDirection());
      line.shaped.setTextOption(option);
    }
    // A static text stands on its top: the font's ascent above the baseline.
    painter.drawStaticText(QPointF(x, baseline - metrics.ascent()), line.shaped);
    top += lineHeight;
  }
  painter.restore();
}

}  // namespace quorvel
