#pragma once

// For fixtures that are not KitTests but draw kit widgets: points the assets
// at the build's copy and registers the fonts, so icons and type render as
// they do in the program (a screen without them hides missing icons).

namespace quorvel::test {

void useTestAssets();

}  // namespace quorvel::test
