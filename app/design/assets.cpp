#include "design/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

namespace quorvel {

namespace {
QString& directory() {
  static QString value;
  return value;
}

bool inFontSet(FontSet set, const QString& fileName) {
  if (set == FontSet::all) return true;
  // Registering a face takes a few milliseconds (the font service reads the
  // coverage of every glyph), so the first frame waits for these alone.
  return fileName == QStringLiteral("IBMPlexSans-Regular.woff") ||
         fileName == QStringLiteral("IBMPlexMono-Medium.woff");
}

}  // namespace

QString assetsDirectory() {
  if (directory().isEmpty()) return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
  return directory();
}

void setAssetsDirectory(const QString& value) { directory() = QDir::cleanPath(value); }

QString assetPath(const QString& relative) { return assetsDirectory() + QLatin1Char('/') + relative; }

int registerQuorvelFonts(FontSet set) {
  // The files registered so far, so a later call adds only the rest.
  static QSet<QString> done;
  int registered = 0;
  QDirIterator files(assetPath(QStringLiteral("fonts")), {QStringLiteral("*.woff"), QStringLiteral("*.ttf")},
                     QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (!inFontSet(set, QFileInfo(file).fileName())) continue;
    if (done.contains(file)) continue;
    if (QFontDatabase::addApplicationFont(file) >= 0) {
      done.insert(file);
      ++registered;
    }
  }
  return registered;
}

}  // namespace quorvel
