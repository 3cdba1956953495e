#include "design/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>

namespace quorvel {

namespace {
QString& directory() {
  static QString value;
  return value;
}
}  // namespace

QString assetsDirectory() {
  if (directory().isEmpty()) return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
  return directory();
}

void setAssetsDirectory(const QString& value) { directory() = QDir::cleanPath(value); }

QString assetPath(const QString& relative) { return assetsDirectory() + QLatin1Char('/') + relative; }

int registerQuorvelFonts() {
  static int registered = -1;
  if (registered >= 0) return registered;
  registered = 0;
  QDirIterator files(assetPath(QStringLiteral("fonts")), {QStringLiteral("*.woff"), QStringLiteral("*.ttf")},
                     QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    if (QFontDatabase::addApplicationFont(files.next()) >= 0) ++registered;
  }
  if (registered == 0) registered = -1;  // try again once the folder exists
  return std::max(registered, 0);
}

}  // namespace quorvel
