// Bakes the program's mark (an SVG) into a Windows icon file holding the
// sizes a tray and a taskbar ask for, so that no binary image is kept in the
// repository. Usage: iconbake <mark.svg> <out.ico>

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iconbake <mark.svg> <out.ico>\n");
    return 2;
  }
  // Only images are drawn (the mark holds no text), so no application
  // object and no display are needed: it runs on any build machine.
  QSvgRenderer mark(QString::fromLocal8Bit(argv[1]));
  if (!mark.isValid()) {
    std::fprintf(stderr, "iconbake: %s is not a drawable SVG\n", argv[1]);
    return 1;
  }

  // Each size is stored as PNG data behind the icon directory, which every
  // Windows since Vista and Qt's own icon reader accept.
  const QList<int> sizes{16, 20, 24, 32, 40, 48, 64, 256};
  QList<QByteArray> images;
  for (const int size : sizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    mark.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
      std::fprintf(stderr, "iconbake: could not encode the %d px image\n", size);
      return 1;
    }
    images.append(png);
  }

  QByteArray file;
  QDataStream stream(&file, QIODevice::WriteOnly);
  stream.setByteOrder(QDataStream::LittleEndian);
  stream << quint16(0) << quint16(1) << quint16(images.size());
  quint32 offset = 6 + 16 * quint32(images.size());
  for (qsizetype i = 0; i < images.size(); ++i) {
    // A width or height of 0 in the directory means 256.
    const auto side = quint8(sizes[i] >= 256 ? 0 : sizes[i]);
    stream << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(images[i].size())
           << offset;
    offset += quint32(images[i].size());
  }
  for (const QByteArray& png : images) stream.writeRawData(png.constData(), int(png.size()));

  QSaveFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
    std::fprintf(stderr, "iconbake: cannot write %s\n", argv[2]);
    return 1;
  }
  return out.commit() ? 0 : 1;
}
