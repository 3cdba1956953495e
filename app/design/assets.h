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

// Which shipped fonts to register: the interface face alone (all the launch
// page draws, so the first frame does not wait for the others) or all.
enum class FontSet { interface, all };

// Registers the shipped font files of the set with the font database, each
// file once however often it is called; answers how many files this call
// registered (0 when the fonts folder is missing or all were registered).
int registerQuorvelFonts(FontSet set = FontSet::all);

}  // namespace quorvel
