/*
 * Checks the icon list against the SVGs on disk, the baked tray icon, and the pixmaps that
 * iconPixmap renders and caches. The IconsTest cases rely on KitTest's set-up, which points the
 * assets folder at the build's copy before each one. The credit key lookup reads no pixmaps and
 * runs as a plain test without that fixture.
 */
#include "design/icons.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include "design/assets.h"
#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class IconsTest : public test::KitTest {};

TEST_F(IconsTest, EveryListedIconShipsInTheAssets) {
  for (const Icon& icon : allIcons()) {
    EXPECT_TRUE(QFileInfo::exists(assetPath(QStringLiteral("icons/%1.svg").arg(QLatin1String(icon.name)))))
        << icon.name;
  }
  // Icon equality compares names only, so these prove which row was found. 0x41 is the letter A,
  // which no row carries, and the answer must be empty instead of a fallback icon.
  EXPECT_EQ(iconForCodePoint(0xE06C), icons::check);
  EXPECT_EQ(iconForCodePoint(0xE151), icons::search);
  EXPECT_FALSE(iconForCodePoint(0x41));
}

// The tray's icon file is baked from the mark at build time; every size the
// tray and the taskbar ask for must read back, drawn (not an empty square).
TEST_F(IconsTest, TrayIconHoldsTheMarkAtEverySize) {
  const QIcon tray(assetPath(QStringLiteral("tray/tray.ico")));
  const QList<QSize> sizes = tray.availableSizes();
  for (const int side : {16, 24, 32, 48, 256}) {
    // This comes before the pixmap is read because QIcon scales a larger image down for a size it
    // lacks, which would hide a missing entry.
    ASSERT_TRUE(sizes.contains(QSize(side, side))) << side;
    const QImage image = tray.pixmap(QSize(side, side)).toImage();
    ASSERT_EQ(image.size(), QSize(side, side));
    // The corner is outside the rounded square, the middle inside it.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
    // The sampled point is on the vertical centre line near the bottom edge: (8, 13) at 16 pixels,
    // (128, 229) at 256.
    EXPECT_EQ(qAlpha(image.pixel(side / 2, side - 2 - side / 10)), 255) << side;
  }
}

TEST_F(IconsTest, PixmapIsTheGlyphInTheTint) {
  const QColor tint(0x9B, 0x2C, 0x2C);
  const QImage image = iconPixmap(icons::check, 24, tint, 2.0).toImage();
  ASSERT_EQ(image.size(), QSize(48, 48));
  int covered = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Antialiased edge pixels are skipped, since their colour loses precision at low alpha.
      if (c.alpha() < 250) continue;
      ++covered;
      // Rebuilding the colour from rgb() drops the alpha, so a pixel at 250 is still compared as
      // opaque with the tint.
      EXPECT_TRUE(test::near(QColor(c.rgb()), tint, 1)) << x << "," << y;
    }
  }
  // Without this count an empty pixmap would pass, as the loop would compare nothing.
  EXPECT_GT(covered, 20);
}

TEST_F(IconsTest, CacheKeysOnColourSizeAndRatio) {
  // Copies of one QPixmap share a cacheKey and a fresh render gets a new one, so equal keys mean
  // the cache answered.
  const auto a = iconPixmap(icons::x, 16, Qt::red, 1.0);
  EXPECT_EQ(iconPixmap(icons::x, 16, Qt::red, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 16, Qt::blue, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 16, Qt::red, 2.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 15, Qt::red, 1.0).cacheKey(), a.cacheKey());
}

TEST_F(IconsTest, AnIconDrawnBeforeTheAssetsFolderIsSetIsFoundOnceItIs) {
  const QString assets = assetsDirectory();
  // A size and tint no other test draws, so no rendered pixmap is cached.
  const QColor tint(1, 2, 3);
  setAssetsDirectory(QStringLiteral("/nonexistent-assets"));
  // The null result must not be remembered, or the second call would still fail with the folder
  // back in place.
  EXPECT_TRUE(iconPixmap(icons::bell, 17.5, tint, 1.0).isNull());
  setAssetsDirectory(assets);
  EXPECT_FALSE(iconPixmap(icons::bell, 17.5, tint, 1.0).isNull());
}

TEST_F(IconsTest, UnknownIconGivesANullPixmap) {
  EXPECT_TRUE(iconPixmap(Icon{"no-such-icon", 0}, 16, Qt::red, 1.0).isNull());
  EXPECT_TRUE(iconPixmap(Icon{}, 16, Qt::red, 1.0).isNull());
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Keys match by exact case, so "BOOK-OPEN" gets the bolt although "book-open" is listed.
TEST(CreditIconTest, KnownKeysGiveTheirIconAndOthersTheBolt) {
  const struct {
    const char* key;
    Icon icon;
  } cases[] = {{"book-open", icons::bookOpen},  {"table-2", icons::table2}, {"columns-3", icons::columns3},
               {"languages", icons::languages}, {"", icons::zap},           {"rocket", icons::zap},
               {"BOOK-OPEN", icons::zap}};
  for (const auto& each : cases) EXPECT_EQ(creditIcon(each.key), each.icon) << each.key;
}

}  // namespace
}  // namespace quorvel
