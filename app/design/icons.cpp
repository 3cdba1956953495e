/*
 * Icons are SVG files drawn as masks: the shape comes from the file, the colour from the caller.
 * paintIcon() asks iconPixmap() for a pixmap at the painter's pixel ratio, which comes from a
 * cache or is rendered through a parsed SVG kept per file path. The lookups by code point and by
 * key turn outside values into Icon constants.
 */
#include "design/icons.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

#include "design/assets.h"

namespace quorvel {

QList<Icon> allIcons() {
  return {
#define QUORVEL_LIST_ICON(id, name, codePoint) icons::id,
      QUORVEL_ICONS(QUORVEL_LIST_ICON)
#undef QUORVEL_LIST_ICON
  };
}

// Goes through QUORVEL_ICONS in list order and returns the first match; the icons of other lists,
// such as QUORVEL_FORMAT_ICONS, are not searched.
std::optional<Icon> iconForCodePoint(char32_t codePoint) {
  for (const Icon& icon : allIcons())
    if (icon.codePoint == codePoint) return icon;
  return std::nullopt;
}

namespace {

// Kept by file path, not by name: a file missing from one assets folder (an
// icon drawn before the folder was set) is looked for again in another.
QSvgRenderer* rendererFor(const Icon& icon) {
  static auto& renderers = *new QHash<QString, std::shared_ptr<QSvgRenderer>>();  // never destroyed
  const QString path =
      assetPath(QStringLiteral("icons/") + QLatin1String(icon.name) + QStringLiteral(".svg"));
  auto it = renderers.find(path);
  if (it == renderers.end()) {
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // A null entry records a missing or unreadable file, so it is not parsed again on each draw
    // from the same path.
    if (!renderer->isValid()) renderer.reset();
    it = renderers.insert(path, renderer);
  }
  return it->get();
}

}  // namespace

QPixmap iconPixmap(const Icon& icon, double size, const QColor& colour, double devicePixelRatio) {
  if (icon.isNull() || size <= 0) return {};
  // Cost is counted in bytes, so the limit is 4 MiB: a 24 px icon at ratio 2 takes 48 * 48 * 4 =
  // 9216 of them.
  static auto& cache = *new QCache<QString, QPixmap>(4 * 1024 * 1024);  // never destroyed
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(QLatin1String(icon.name))
                          .arg(size)
                          .arg(colour.rgba(), 8, 16)
                          .arg(devicePixelRatio);
  if (const QPixmap* cached = cache.object(key)) return *cached;
  QSvgRenderer* renderer = rendererFor(icon);
  if (!renderer) return {};
  const int side = qMax(1, qCeil(size * devicePixelRatio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, QRectF(0, 0, side, side));
    // The glyph is a mask: keep its coverage and take the token's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
  }
  // Set after drawing, so that the painter above worked in plain device pixels from 0 to side.
  image.setDevicePixelRatio(devicePixelRatio);
  auto* pixmap = new QPixmap(QPixmap::fromImage(std::move(image)));
  // Copied before the insert, because the cache owns the pixmap and deletes it at once when its
  // cost exceeds the limit.
  const QPixmap result = *pixmap;
  cache.insert(key, pixmap, side * side * 4);
  return result;
}

void paintIcon(QPainter& painter, const QRectF& rect, const Icon& icon, double size, const QColor& colour) {
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = iconPixmap(icon, size, colour, ratio);
  if (pixmap.isNull()) return;
  const QRectF target(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
  painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

// Matches the key against the name field of this fixed set, not the C++ identifier; an unknown key
// gets the zap icon.
Icon creditIcon(const QString& key) {
  static const Icon known[] = {icons::bookOpen,  icons::check,     icons::clock,         icons::download,
                               icons::fileText,  icons::image,     icons::messageSquare, icons::plus,
                               icons::quote,     icons::refreshCw, icons::repeat,        icons::rotateCcw,
                               icons::search,    icons::sparkles,  icons::type,          icons::zap,
                               icons::languages, icons::split,     icons::lightbulb,     icons::table2,
                               icons::columns3};
  for (const Icon& icon : known) {
    if (key == QLatin1String(icon.name)) return icon;
  }
  return icons::zap;
}

}  // namespace quorvel
