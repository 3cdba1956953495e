// Progress, spinner and brand components of the display kit.

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

#include "design/assets.h"
#include "design/paint.h"
#include "widgets/display.h"

namespace quorvel {

// --- DProgressBar --------------------------------------------------------------------

DProgressBar::DProgressBar(double value, double height, ColourRef colour, ColourRef track,
                           std::optional<double> width, bool rounded, QWidget* parent)
    : KitWidget(parent),
      _value(value),
      _height(height),
      _colour(colour),
      _track(track),
      _width(width),
      _rounded(rounded) {
  // A given width pins the bar to the hint's width; without one the bar stretches and the hint's
  // 120 is only the preferred width.
  setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::ceil(height)));
}

// Stores the value as given, so value() can return a number outside 0 to 1; only painting clamps
// it.
void DProgressBar::setValue(double value) {
  _value = value;
  update();
}

QSize DProgressBar::sizeHint() const {
  return {int(std::ceil(_width.value_or(120))), int(std::ceil(_height))};
}

void DProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box(0, 0, _width.value_or(width()), _height);
  const double radius = _height / 2;
  // The clip rounds the track and also trims a square-ended fill at the left, so `_rounded`
  // matters only for the fill's leading end.
  painter.setClipPath(roundedPath(box, radius));
  painter.fillRect(box, _track.resolve(t, &QuorvelTokens::fill));
  const double fraction = std::clamp(_value, 0.0, 1.0);
  if (fraction <= 0) return;
  // A 200 wide bar at 0.25 fills 50; a value above 1 fills the whole box.
  const QRectF bar(0, 0, box.width() * fraction, _height);
  if (_rounded)
    painter.fillPath(roundedPath(bar, radius), _colour.resolve(t, &QuorvelTokens::accent));
  else
    painter.fillRect(bar, _colour.resolve(t, &QuorvelTokens::accent));
}

// --- DIndeterminateBar ---------------------------------------------------------------------

DIndeterminateBar::DIndeterminateBar(double width, ColourRef track, QWidget* parent)
    : KitWidget(parent), _width(width), _track(track) {
  setFixedSize(int(std::ceil(width)), 4);
  setAccessibleName(QStringLiteral("Loading"));
}

double DIndeterminateBar::segmentLeft(double t, double width) {
  // The segment is 0.4 of the width, so it starts and ends just outside the track: at width 100
  // its left edge runs from -40 to 100. The clip in paintEvent hides the overhang, and the jump
  // back to the start is not seen.
  return -0.4 * width + ease(Curve::easeInOut, t) * 1.4 * width;
}

QSize DIndeterminateBar::sizeHint() const { return {int(std::ceil(_width)), 4}; }

void DIndeterminateBar::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // The pulse runs only between show and hide, so a hidden bar does not animate.
  _pulse.start(this);
}

void DIndeterminateBar::hideEvent(QHideEvent* event) {
  _pulse.stop();
  KitWidget::hideEvent(event);
}

void DIndeterminateBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box(0, 0, _width, 4);
  painter.setClipPath(roundedPath(box, 2));
  painter.fillRect(box, _track.resolve(t, &QuorvelTokens::border));
  const double left = segmentLeft(_pulse.value(), _width);
  painter.fillPath(roundedPath(QRectF(left, 0, 0.4 * _width, 4), 2), t.accent);
}

// --- Spinner ------------------------------------------------------------------------------

void paintSpinner(QPainter& painter, const QRectF& square, double stroke, const QColor& colour,
                  const QColor& track, Millis now) {
  constexpr double kCycle = 1333;  // one grow and shrink of the arc
  constexpr double kTurn = 1568;   // one full turn of the whole indicator
  const double ms = double(now.count());
  const double cycles = std::floor(ms / kCycle);
  const double t = std::fmod(ms, kCycle) / kCycle;
  // Each finished cycle has moved the tail on by 260 degrees. Carrying that over makes the next
  // cycle start where the last ended, with a 10 degree arc and no jump.
  double tail = cycles * 260;
  double sweep;
  if (t < 0.5) {
    // First half: the tail stands still while the arc grows from 10 to 270 degrees.
    sweep = 10 + 260 * ease(Curve::easeInOut, t * 2);
  } else {
    // Second half: the tail advances by as much as the arc shrinks, so the head stands still. Both
    // halves give 270 at t = 0.5.
    const double shrink = 260 * ease(Curve::easeInOut, (t - 0.5) * 2);
    sweep = 270 - shrink;
    tail += shrink;
  }
  // Qt counts angles anticlockwise from three o'clock. Starting at 90 puts time zero at the top,
  // and subtracting turns the arc clockwise; after 784 ms the steady turn alone has added 180
  // degrees.
  const double start = 90 - (tail + ms / kTurn * 360);
  // The pen straddles its path, so the ring is inset by half the stroke: an 18 square with stroke
  // 2 gets a ring from 1 to 17.
  const QRectF ring = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  if (track.isValid() && track.alpha() > 0) {
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(ring);
  }
  QPen pen(colour, stroke);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  // drawArc takes sixteenths of a degree, and a negative span runs clockwise.
  painter.drawArc(ring, int(start * 16), int(-sweep * 16));
  painter.restore();
}

DSpinner::DSpinner(double size, double stroke, ColourRef colour, ColourRef track, QWidget* parent)
    : KitWidget(parent), _size(size), _stroke(stroke), _colour(colour), _track(track) {
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  setAccessibleName(QStringLiteral("Loading"));
}

QSize DSpinner::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void DSpinner::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  _pulse.start(this);
}

void DSpinner::hideEvent(QHideEvent* event) {
  _pulse.stop();
  KitWidget::hideEvent(event);
}

void DSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  // The phase comes from the shared frame clock, not from the value of `_pulse`, so the pulse's
  // 1000 ms period does not set the spinner's speed.
  paintSpinner(painter, QRectF(0, 0, _size, _size), _stroke, _colour.resolve(t, &QuorvelTokens::accent),
               _track.resolve(t, &QuorvelTokens::fillStrong), FrameClock::instance().now());
}

// --- Brand --------------------------------------------------------------------------------

QuorvelMark::QuorvelMark(double size, QWidget* parent) : KitWidget(parent), _size(size) {
  setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

// Small marks get a heavier ring in proportion: size 18 gives about 1.27, while size 36 gives
// about 1.69 instead of 2.53.
double QuorvelMark::strokeWidth(double size) { return (size > 18 ? 3.0 : 4.5) * size / 64.0; }

QSize QuorvelMark::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void QuorvelMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // The mark is laid out on a 64 unit grid. Both ring paths and the dot share their lowest point,
  // 57 units down (32 + 25, 42 + 15, 50.5 + 6.5), so a change to one centre or radius needs the
  // others checked.
  const double u = _size / 64.0;
  painter.setPen(QPen(t.mark, strokeWidth(_size)));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(32 * u, 32 * u), 25 * u, 25 * u);
  painter.drawEllipse(QPointF(32 * u, 42 * u), 15 * u, 15 * u);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.markTeal);
  painter.drawEllipse(QPointF(32 * u, 50.5 * u), 6.5 * u, 6.5 * u);
}

const QString QuorvelWordmark::kAsset = QStringLiteral("logo/quorvel-wordmark-on-light.svg");

namespace {
QSvgRenderer& wordmarkRenderer() {
  // Loaded on first use and shared by measuring and painting. The load is not retried, so callers
  // test isValid() first.
  static auto* renderer = new QSvgRenderer(assetPath(QuorvelWordmark::kAsset));  // never destroyed
  return *renderer;
}

// The asset drawn at a height: its box, and the columns its letters cover.
// The asset's box is wider than its letters, so the widget takes the
// letters' width and centring it centres what the eye sees.
struct WordmarkShape {
  QSizeF box;
  double inkLeft = 0;
  double inkWidth = 0;
};

// The letters' columns depend on the faces registered when they were
// measured: the start registers the wordmark's face after the first frame
// may have measured it, so a change of the font database measures again.
QHash<qint64, WordmarkShape>& wordmarkShapes() {
  static QHash<qint64, WordmarkShape> shapes;
  // The static initialiser makes the connection once, on the first call, which needs the
  // application object to exist.
  static const bool watching = [] {
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp, [] { shapes.clear(); });
    return true;
  }();
  Q_UNUSED(watching);
  return shapes;
}

WordmarkShape wordmarkShape(double height) {
  QHash<qint64, WordmarkShape>& shapes = wordmarkShapes();
  // Heights are keyed in thousandths, so 16 becomes 16000 and the hash does not compare raw
  // doubles.
  const qint64 key = qRound64(height * 1000);
  if (auto found = shapes.constFind(key); found != shapes.cend()) return *found;
  WordmarkShape shape;
  // Without a usable asset the shape falls back to 4 to 1, so a height of 16 still reserves a
  // width of 64 although paintEvent draws nothing.
  const QSizeF natural =
      wordmarkRenderer().isValid() ? QSizeF(wordmarkRenderer().defaultSize()) : QSizeF(4, 1);
  shape.box = QSizeF(height * natural.width() / natural.height(), height);
  shape.inkWidth = shape.box.width();
  if (wordmarkRenderer().isValid()) {
    constexpr int kScale = 4;
    // Measured at four times the size, so the letter edges are found to a quarter of a logical
    // pixel. The minimum of 1 by 1 keeps the image from being empty at tiny heights.
    QImage image((shape.box * kScale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter inner(&image);
      inner.setRenderHint(QPainter::Antialiasing);
      wordmarkRenderer().render(&inner, QRectF(QPointF(0, 0), QSizeF(image.size())));
    }
    // These starting values leave right below left when no pixel is painted, and the full box
    // width set above then stands.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(line[x]) == 0) continue;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (right >= left) {
      shape.inkLeft = double(left) / kScale;
      // `right` is inclusive, hence the + 1: columns 8 to 247 give an inkLeft of 2 and an inkWidth
      // of 60.
      shape.inkWidth = double(right + 1 - left) / kScale;
    }
  }
  shapes.insert(key, shape);
  return shape;
}
}  // namespace

QuorvelWordmark::QuorvelWordmark(double height, QWidget* parent) : KitWidget(parent), _height(height) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Quorvel"));
  // Measured again in the faces registered later (see wordmarkShapes).
  connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] {
    // Both calls only schedule work, so the new measuring happens after the signal, once the
    // cached shapes have been cleared.
    updateGeometry();
    update();
  });
}

QSize QuorvelWordmark::sizeHint() const {
  return {int(std::ceil(wordmarkShape(_height).inkWidth)), int(std::ceil(_height))};
}

void QuorvelWordmark::paintEvent(QPaintEvent*) {
  if (!wordmarkRenderer().isValid()) return;
  QPainter painter(this);
  const double ratio = devicePixelRatioF();
  const WordmarkShape shape = wordmarkShape(_height);
  // Rendered in device pixels to stay sharp: a 64 by 16 box at ratio 2 gives a 128 by 32 image.
  QImage image((shape.box * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter inner(&image);
    inner.setRenderHint(QPainter::Antialiasing);
    wordmarkRenderer().render(&inner, QRectF(QPointF(0, 0), QSizeF(image.size())));
    // One asset serves both brightnesses: every painted pixel takes the role.
    inner.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the alpha already painted and replaces the colour, so the letters' smooth
    // edges survive the tint.
    inner.fillRect(image.rect(), tokens().wordmark);
  }
  // Set only after rendering, so the inner painter works in plain device pixels while drawImage
  // below sees the logical size.
  image.setDevicePixelRatio(ratio);
  // Shifts the empty columns left of the letters out of the widget, matching the width that
  // sizeHint reports.
  painter.drawImage(QPointF(-shape.inkLeft, 0), image);
}

QuorvelLockup::QuorvelLockup(double markSize, double gap, double wordmarkHeight, QWidget* parent)
    : KitWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The layout's own spacing is off, so the rounded `gap` is the only space between mark and
  // wordmark.
  row->setSpacing(0);
  row->addWidget(new QuorvelMark(markSize, this), 0, Qt::AlignVCenter);
  row->addSpacing(int(std::round(gap)));
  row->addWidget(new QuorvelWordmark(wordmarkHeight, this), 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace quorvel
