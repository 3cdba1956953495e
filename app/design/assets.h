#pragma once

// The assets that ship with the application (fonts, icons, the wordmark, the
// licence texts), in the "assets" folder of the program's data folder.

#include <QString>
#include <QStringList>

namespace quorvel {

// The assets folder: set by the start (the host hands over its location), by
// default "data/assets" beside the executable.
QString assetsDirectory();
void setAssetsDirectory(const QString& directory);
// The absolute path of an asset, such as "fonts/ibm_plex/OFL.txt".
QString assetPath(const QString& relative);

// Which shipped fonts to register: the faces the launch page draws (the sans
// face's regular weight for its title and messages and its semibold for the
// wordmark, the mono face's medium for its version line), so the first frame
// waits for those files alone, or all of them.
enum class FontSet { launchPage, all };

// Registers the shipped font files of the set with the font database, each
// file once however often it is called; answers how many files this call
// registered (0 when the fonts folder is missing or all were registered).
int registerQuorvelFonts(FontSet set = FontSet::all);

// The shipped font files, in the order of their paths (not the folder's
// listing, which differs between file systems).
QStringList shippedFontFiles();

}  // namespace quorvel
