#pragma once

// Pictures a hostile or broken sender may hand the program: small files
// that declare pictures far larger than any the program should decode.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

namespace quorvel::test {

// A PNG of a few dozen bytes whose header declares width × height pixels
// (one bit each, grey), with a well-formed header chunk: a reader that trusts
// the header allocates the whole picture.
inline QByteArray pngDeclaring(quint32 width, quint32 height) {
  const auto crc32 = [](const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
      crc ^= quint8(byte);
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  const auto be32 = [](quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
  };
  const auto chunk = [&](const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
  };
  // Bit depth 1, grey, deflate, no filter method, no interlace.
  const QByteArray header = be32(width) + be32(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
  // An empty zlib stream: what there is of the picture is not there.
  const QByteArray data("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) +
         chunk("IEND", QByteArray());
}

// A real, complete PNG of 8000 × 6000 one-bit pixels: a file of a few
// kilobytes that decodes, and takes 192 MB once drawn in colour.
inline QByteArray sparsePng() {
  QImage picture(8000, 6000, QImage::Format_Mono);
  picture.fill(0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

}  // namespace quorvel::test
