#include "widgets/outside_image.h"

#include <QBuffer>
#include <QImageReader>

namespace quorvel {

bool outsideImageLooksDecodable(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kOutsideImageMaxBytes) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  return !QImageReader::imageFormat(&buffer).isEmpty();
}

QImage decodeOutsideImage(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kOutsideImageMaxBytes) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  // The header's size comes first: a small file may still claim a huge picture.
  const QSize size = reader.size();
  if (!size.isValid() || qint64(size.width()) * size.height() > kOutsideImageMaxPixels) return {};
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

}  // namespace quorvel
