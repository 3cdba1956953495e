#pragma once

// The assets that ship with the application (fonts, icons, the wordmark, the
// licence texts), in the "assets" folder of the program's data folder.

#include <QString>

namespace quorvel {

// The assets folder: set by the start (the host hands over its location), by
// default "data/assets" beside the executable.
QString assetsDirectory();
void setAssetsDirectory(const QString& directory);
// The absolute path of an asset, such as "fonts/ibm_plex/OFL.txt".
QString assetPath(const QString& relative);

// Registers the shipped font files with the font database once; answers how
// many files were registered (0 when the fonts folder is missing).
int registerQuorvelFonts();

}  // namespace quorvel
