/*
 * Turns TeX source into pictures without making the caller wait. A first render() records the
 * formula, starts the typeset() coroutine and returns nothing. When the coroutine resumes, it
 * stores the SVG in _formulas and emits laidOut; the next render() rasterises that SVG through
 * draw() and keeps the result in _pictures. The last functions hold one shared renderer for the
 * whole application.
 */
#include "widgets/math_tex_renderer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

#include "data/async/start_detached.h"
#include "services/math_typesetter.h"

namespace quorvel {
namespace {

// Formulas kept as SVG text; far more than a page of notes shows.
constexpr int kKeptFormulas = 2000;
// Pictures kept, counted in kilobytes of pixels.
constexpr int kKeptPictureKilobytes = 32 * 1024;

// A length of the root element in ex ("8.819ex"), when it has one.
std::optional<qreal> exAttribute(const QString& svg, const QString& name) {
  // [^>]* keeps the match inside the opening tag, and the \s before the name stops "width" from
  // matching "stroke-width".
  const QRegularExpression pattern(QStringLiteral("<svg\\b[^>]*\\s%1=\"([0-9.]+)ex\"").arg(name));
  const auto match = pattern.match(svg);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qreal value = match.captured(1).toDouble(&ok);
  return ok && value > 0 ? std::optional<qreal>(value) : std::nullopt;
}

}  // namespace

MathTexRenderer::MathTexRenderer(std::shared_ptr<MathTypesetter> typesetter)
    : _typesetter(std::move(typesetter)), _pictures(kKeptPictureKilobytes) {}

MathTexRenderer::~MathTexRenderer() = default;

std::optional<QImage> MathTexRenderer::draw(const QString& svg, const QFont& font, const QColor& colour,
                                            qreal pixelRatio) {
  const auto widthEx = exAttribute(svg, QStringLiteral("width"));
  const auto heightEx = exAttribute(svg, QStringLiteral("height"));
  if (!widthEx || !heightEx) return std::nullopt;
  const qreal ex = QFontMetricsF(font).xHeight();
  const QSizeF size(*widthEx * ex, *heightEx * ex);
  QString coloured = svg;
  // HexRgb carries no alpha; the painter's opacity below puts it back.
  coloured.replace(QStringLiteral("currentColor"), colour.name(QColor::HexRgb));
  QSvgRenderer renderer(coloured.toUtf8());
  if (!renderer.isValid() || size.isEmpty()) return std::nullopt;
  // With an x-height of 8, "4ex" is 32 logical units, or 64 pixels at ratio 2.
  const QSize pixels(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
  }
  // Set after painting: the painter would otherwise scale by the ratio a second time, as the
  // target rectangle is already in pixels.
  image.setDevicePixelRatio(pixelRatio);
  return image;
}

std::optional<QImage> MathTexRenderer::render(const QString& tex, bool display, const QFont& font,
                                              const QColor& colour) {
  const QString key = (display ? QStringLiteral("display:") : QStringLiteral("inline:")) + tex;
  auto found = _formulas.find(key);
  if (found == _formulas.end()) {
    if (_formulas.size() >= kKeptFormulas) _formulas.clear();
    // Inserted before the coroutine starts, since typeset() looks the entry up; repeated calls
    // meanwhile find it and start no second run.
    _formulas.insert(key, Formula{});
    startDetached(typeset(key, tex, display));
    return std::nullopt;
  }
  if (found->state != State::ready) return std::nullopt;

  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // The multi-argument arg() substitutes in one pass, so a "%1" inside the TeX stays as it is.
  const QString pictureKey = QStringLiteral("%1|%2|%3|%4")
                                 .arg(font.key(), colour.name(QColor::HexArgb), QString::number(ratio), key);
  if (const QImage* picture = _pictures.object(pictureKey)) return *picture;
  auto picture = draw(found->svg, font, colour, ratio);
  if (!picture) {
    found->state = State::failed;
    return std::nullopt;
  }
  // The cache owns the copy and may evict it at once, so the local picture is returned. A 200 by
  // 50 picture takes 40000 bytes and costs 39; tiny ones cost at least 1.
  _pictures.insert(pictureKey, new QImage(*picture), std::max<qsizetype>(1, picture->sizeInBytes() / 1024));
  return picture;
}

// Key and source are taken by value because the coroutine outlives the references render() was
// given.
QCoro::Task<> MathTexRenderer::typeset(QString key, QString tex, bool display) {
  const QPointer<MathTexRenderer> self(this);
  const std::optional<QString> svg = co_await _typesetter->typeset(std::move(tex), display);
  // The renderer may be destroyed during the await; no member may be touched before this check.
  if (!self) co_return;
  auto found = _formulas.find(key);
  if (found == _formulas.end()) co_return;  // forgotten meanwhile: asked again when shown
  found->state = svg ? State::ready : State::failed;
  if (svg) found->svg = *svg;
  // A failure changes nothing on screen: the source is already shown.
  if (svg) emit laidOut();
}

namespace {
std::shared_ptr<TexRenderer>& installedRenderer() {
  // Never deleted, so no renderer is destroyed during static teardown.
  static auto* renderer = new std::shared_ptr<TexRenderer>();
  return *renderer;
}
}  // namespace

void installMathTypesetting(const QString& assetsDirectory) {
  auto typesetter =
      std::make_shared<MathTypesetter>(assetsDirectory + QStringLiteral("/js/mathjax_bridge.js"));
  installedRenderer() = std::make_shared<MathTexRenderer>(std::move(typesetter));
  QuorvelMarkdown::setDefaultTexRenderer(installedRenderer());
}

std::shared_ptr<TexRenderer> installedMathTypesetting() { return installedRenderer(); }

}  // namespace quorvel

#include "moc_math_tex_renderer.cpp"
