// File names from outside, the way a download or an attachment gives them:
// any text through safeBaseName, and any bytes as a "content-disposition"
// header. Whatever comes out must be safe to join to a folder on Linux and
// on Windows; anything else is a finding.

#include <QByteArray>
#include <QString>

#include <cstdlib>

#include "data/api_file.h"
#include "fuzz_target.h"

namespace quorvel {
namespace {

// Whether Windows would open a device for the name: the part before the
// first dot, spaces after it ignored, in any case.
bool namesDevice(const QString& name) {
  QString stem = name.section(QLatin1Char('.'), 0, 0).toLower();
  while (stem.endsWith(QLatin1Char(' '))) stem.chop(1);
  for (const char* device : {"con", "prn", "aux", "nul"})
    if (stem == QLatin1String(device)) return true;
  if (stem.size() != 4 || !(stem.startsWith(u"com") || stem.startsWith(u"lpt"))) return false;
  const QChar digit = stem.back();
  return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) ||
         QStringView(u"\u00B9\u00B2\u00B3").contains(digit);
}

void checkBaseName(const std::optional<QString>& base) {
  if (!base) return;
  require(!base->isEmpty());
  require(base->size() <= 200);
  require(*base != u"." && *base != u"..");
  require(!base->endsWith(QLatin1Char('.')) && !base->endsWith(QLatin1Char(' ')));
  require(!base->startsWith(QLatin1Char(' ')));
  for (qsizetype i = 0; i < base->size(); ++i) {
    const QChar c = base->at(i);
    require(c.unicode() >= 0x20 && c.unicode() != 0x7F);
    require(!QStringView(u"/\\<>:\"|?*").contains(c));
    // The cut never splits a pair a longer name held whole.
    if (i == base->size() - 1) require(!c.isHighSurrogate() || base->size() < 200);
  }
  require(!namesDevice(*base));
  // A reduced name is its own reduction.
  require(safeBaseName(*base) == base);
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  quorvel::checkBaseName(quorvel::safeBaseName(QString::fromUtf8(bytes)));

  quorvel::ApiFile file;
  file.headers = quorvel::ResponseHeaders({{QByteArrayLiteral("Content-Disposition"), bytes}});
  quorvel::checkBaseName(file.filename());
  return 0;
}
