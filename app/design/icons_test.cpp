#include "design/icons.h"

#include <QFileInfo>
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
  EXPECT_EQ(iconForCodePoint(0xE06C), icons::check);
  EXPECT_EQ(iconForCodePoint(0xE151), icons::search);
  EXPECT_FALSE(iconForCodePoint(0x41));
}

TEST_F(IconsTest, PixmapIsTheGlyphInTheTint) {
  const QColor tint(0x9B, 0x2C, 0x2C);
  const QImage image = iconPixmap(icons::check, 24, tint, 2.0).toImage();
  ASSERT_EQ(image.size(), QSize(48, 48));
  int covered = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 250) continue;
      ++covered;
      EXPECT_TRUE(test::near(QColor(c.rgb()), tint, 1)) << x << "," << y;
    }
  }
  EXPECT_GT(covered, 20);
}

TEST_F(IconsTest, CacheKeysOnColourSizeAndRatio) {
  const auto a = iconPixmap(icons::x, 16, Qt::red, 1.0);
  EXPECT_EQ(iconPixmap(icons::x, 16, Qt::red, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 16, Qt::blue, 1.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 16, Qt::red, 2.0).cacheKey(), a.cacheKey());
  EXPECT_NE(iconPixmap(icons::x, 15, Qt::red, 1.0).cacheKey(), a.cacheKey());
}

TEST_F(IconsTest, UnknownIconGivesANullPixmap) {
  EXPECT_TRUE(iconPixmap(Icon{"no-such-icon", 0}, 16, Qt::red, 1.0).isNull());
  EXPECT_TRUE(iconPixmap(Icon{}, 16, Qt::red, 1.0).isNull());
}

}  // namespace
}  // namespace quorvel
