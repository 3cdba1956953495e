#include "design/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>
#include <QStringList>

namespace quorvel {

namespace {
QString& directory() {
  static QString value;
  return value;
}

bool inFontSet(FontSet set, const QString& fileName) {
  if (set == FontSet::all) return true;
  // Registering a face takes a few milliseconds (the font service reads the
  // coverage of every glyph), so the first frame waits for these alone. The
  // wordmark is set in the sans face's semibold: without it the first frame
  // would draw the wordmark in the regular weight and widen it a moment later.
  return fileName == QStringLiteral("IBMPlexSans-Regular.ttf") ||
         fileName == QStringLiteral("IBMPlexSans-SemiBold.ttf") ||
         fileName == QStringLiteral("IBMPlexMono-Medium.ttf");
}

}  // namespace

QString assetsDirectory() {
  if (directory().isEmpty()) return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
  return directory();
}

void setAssetsDirectory(const QString& value) { directory() = QDir::cleanPath(value); }

QString assetPath(const QString& relative) { return assetsDirectory() + QLatin1Char('/') + relative; }

QStringList shippedFontFiles() {
  QStringList files;
  QDirIterator listing(assetPath(QStringLiteral("fonts")), {QStringLiteral("*.ttf")}, QDir::Files,
                       QDirIterator::Subdirectories);
  while (listing.hasNext()) files.append(listing.next());
  files.sort();
  return files;
}

int registerQuorvelFonts(FontSet set) {
  // The files registered so far, so a later call adds only the rest.
  static QSet<QString> done;
  // In the order of their paths, so a start draws the same faces on every disk.
  const QStringList files = shippedFontFiles();
  int registered = 0;
  for (const QString& file : files) {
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
