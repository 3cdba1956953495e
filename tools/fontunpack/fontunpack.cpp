// Unpacks a WOFF font (the form the font packages ship) into the plain
// TrueType or OpenType file it wraps. The font service reads a face again
// each time a size or style of it is first drawn, and a WOFF face is inflated
// table by table at every one of those reads: shipping the plain file moves
// that work from every start of the program to the build.
// Usage: fontunpack <in.woff> <out.ttf|out.otf>

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

struct Table {
  QByteArray tag;
  quint32 checksum = 0;
  QByteArray bytes;
};

quint32 be32(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
}
quint16 be16(const QByteArray& data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + at));
}
void put32(QByteArray& out, quint32 value) {
  uchar bytes[4];
  qToBigEndian(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}
void put16(QByteArray& out, quint16 value) {
  uchar bytes[2];
  qToBigEndian(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 2);
}

constexpr qsizetype kHeaderSize = 44;
constexpr qsizetype kEntrySize = 20;

// The tables of a WOFF file, inflated; nothing when the file is not one or a
// table does not inflate to the length the directory gives.
std::optional<QList<Table>> readTables(const QByteArray& woff, quint32& flavor) {
  if (woff.size() < kHeaderSize || !woff.startsWith("wOFF")) return std::nullopt;
  flavor = be32(woff, 4);
  const quint16 count = be16(woff, 12);
  if (woff.size() < kHeaderSize + count * kEntrySize) return std::nullopt;
  QList<Table> tables;
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype entry = kHeaderSize + i * kEntrySize;
    const quint32 offset = be32(woff, entry + 4);
    const quint32 packed = be32(woff, entry + 8);
    const quint32 length = be32(woff, entry + 12);
    if (qsizetype(offset) + packed > woff.size()) return std::nullopt;
    Table table{woff.mid(entry, 4), be32(woff, entry + 16), woff.mid(offset, packed)};
    if (packed < length) {
      // A zlib stream; qUncompress takes the expected length in front.
      QByteArray framed;
      put32(framed, length);
      table.bytes = qUncompress(framed + table.bytes);
    }
    if (table.bytes.size() != qsizetype(length)) return std::nullopt;
    tables.append(std::move(table));
  }
  return tables;
}

// The plain font: the offset table, the table records in tag order, and each
// table padded to four bytes, as the font formats lay them out.
QByteArray writeFont(quint32 flavor, QList<Table> tables) {
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
  const auto count = quint16(tables.size());
  quint16 selector = 0;
  while ((2u << selector) <= count) ++selector;
  const auto range = quint16((1u << selector) * 16);
  QByteArray out;
  put32(out, flavor);
  put16(out, count);
  put16(out, range);
  put16(out, selector);
  put16(out, quint16(count * 16 - range));
  quint32 offset = 12 + 16 * quint32(count);
  for (const Table& table : tables) {
    out.append(table.tag);
    put32(out, table.checksum);
    put32(out, offset);
    put32(out, quint32(table.bytes.size()));
    offset += (quint32(table.bytes.size()) + 3) & ~3u;
  }
  for (const Table& table : tables) {
    out.append(table.bytes);
    out.append(QByteArray((4 - table.bytes.size() % 4) % 4, '\0'));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontunpack <in.woff> <out.ttf>\n");
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "fontunpack: cannot read %s\n", argv[1]);
    return 1;
  }
  quint32 flavor = 0;
  const std::optional<QList<Table>> tables = readTables(in.readAll(), flavor);
  if (!tables) {
    std::fprintf(stderr, "fontunpack: %s is not a whole WOFF font\n", argv[1]);
    return 1;
  }
  QSaveFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(writeFont(flavor, *tables)) < 0 || !out.commit()) {
    std::fprintf(stderr, "fontunpack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
