/*
 * Refuses an empty id and the dot ids, which percent-encoding would leave unchanged, then escapes
 * other text to ASCII, so Latin-1 loses nothing.
 */
#include "data/api_paths.h"

#include <QUrl>

#include <stdexcept>

namespace quorvel {

QString pathSegment(const QString& id) {
  if (id.isEmpty() || id == QStringLiteral(".") || id == QStringLiteral("..")) {
    throw std::invalid_argument("An id placed in a service path cannot be empty, \".\" or \"..\".");
  }
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString pathSegment(qint64 id) { return QString::number(id); }

}  // namespace quorvel
