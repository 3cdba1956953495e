/*
 * Turns a library drag into mime data and back, and draws the card that follows the pointer.
 * libraryDragMime writes a small JSON object under the library's own type, and libraryDragFrom
 * reads it again on a drop, checking every id through dragId. Whatever does not fit that form
 * comes back as no drag at all, so a drop target needs only the one test.
 */
#include "desktop/pages/library/library_drag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QPointingDevice>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"

namespace quorvel {

// Folder 42 becomes {"folder":42}, papers 7 and 9 become {"papers":[7,9]}. The caller owns the
// returned object.
QMimeData* libraryDragMime(const LibraryDrag& drag) {
  // The payload is our own small value, never a service body.
  QJsonObject object;
  if (const auto* folder = std::get_if<FolderDrag>(&drag)) {
    object.insert(QStringLiteral("folder"), folder->folderId);
  } else {
    QJsonArray ids;
    for (qint64 id : std::get<PapersDrag>(drag).paperIds) ids.append(id);
    object.insert(QStringLiteral("papers"), ids);
  }
  auto* mime = new QMimeData;
  mime->setData(kLibraryDragMime, QJsonDocument(object).toJson(QJsonDocument::Compact));
  return mime;
}

namespace {

// An id from a drag's JSON, which another program may have written: a whole
// number a double holds exactly, so the cast to qint64 is always defined.
std::optional<qint64> dragId(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  constexpr double exact = 9007199254740992.0;  // 2^53
  // 2.5 fails the whole-number test and 1e300 the range test, while -4 and 2^53 itself pass.
  if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exact)
    return std::nullopt;
  return static_cast<qint64>(number);
}

}  // namespace

std::optional<LibraryDrag> libraryDragFrom(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasFormat(kLibraryDragMime)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(mime->data(kLibraryDragMime));
  if (!document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();
  // A numeric "folder" decides the matter, even if "papers" is there too; one that is not a number
  // is passed over and "papers" is tried.
  if (const QJsonValue folder = object.value(QStringLiteral("folder")); folder.isDouble()) {
    const auto id = dragId(folder);
    if (!id) return std::nullopt;
    return FolderDrag{*id};
  }
  const QJsonValue papers = object.value(QStringLiteral("papers"));
  if (!papers.isArray()) return std::nullopt;
  PapersDrag drag;
  for (const QJsonValue& id : papers.toArray()) {
    const auto paperId = dragId(id);
    // One bad id refuses the whole drop rather than moving only some of the papers. An empty array
    // is accepted and gives a drag with no papers.
    if (!paperId) return std::nullopt;
    drag.paperIds.append(*paperId);
  }
  return drag;
}

QString papersDragLabel(const QList<qint64>& ids, const QString& title) {
  if (ids.size() == 1) return title;
  return QString::number(ids.size()) + QStringLiteral(" papers");
}

bool dragStartsFrom(const QPointingDevice* device) {
  if (device == nullptr) return false;
  switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
    case QInputDevice::DeviceType::TouchPad:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
      return true;
    default:
      return false;
  }
}

QPixmap libraryDragGhost(const QString& label, const QuorvelTokens& tokens, const QuorvelType& type,
                         double devicePixelRatio) {
  const QuorvelTextStyle style = type.sans(13, {.colour = tokens.ink, .weight = 500});
  const double margin = std::ceil(shadowExtent(tokens.shadows.popover));
  // The 24 is the text's inset of 12 on each side. A label 100 wide gives a card of 124; one of
  // 300 stops at 260.
  const double width = std::min(260.0, std::ceil(textWidth(label, style)) + 24);
  const double height = std::ceil(style.lineHeight()) + 14;
  // Room for the shadow is added on both sides, then scaled and rounded up so no edge is cut: 161
  // logical units at a ratio of 1.5 need 242 pixels.
  QPixmap pixmap(QSize(int(std::ceil((width + 2 * margin) * devicePixelRatio)),
                       int(std::ceil((height + 2 * margin) * devicePixelRatio))));
  // Set before the painter opens, so that everything below is drawn in logical units.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card(margin, margin, width, height);
  paintShadows(painter, card, Radii::all(tokens.radii.control), tokens.shadows.popover);
  paintBox(painter, card, tokens.radii.control, tokens.surface, tokens.border);
  paintText(painter, card.adjusted(12, 0, -12, 0), label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  return pixmap;
}

}  // namespace quorvel
