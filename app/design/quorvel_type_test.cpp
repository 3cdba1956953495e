#include "design/quorvel_type.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "design/assets.h"
#include "design/kit_test_support.h"

namespace quorvel {
namespace {

class QuorvelTypeTest : public test::KitTest {};

TEST_F(QuorvelTypeTest, OfWithoutMetricsGivesDesktopSizes) {
  applyApplicationTheme(nullptr);
  QWidget widget;
  const auto type = QuorvelType::of(&widget);
  EXPECT_FALSE(type.touch());
  EXPECT_EQ(type.body().size, 13);
  EXPECT_EQ(type.titleLarge().size, 24);
}

TEST_F(QuorvelTypeTest, MakersApplyTheirDefaults) {
  const QuorvelType type(QuorvelTokens::light(), false);
  const auto meta = type.mono(11);
  EXPECT_EQ(meta.colour, QuorvelTokens::light().inkTertiary);
  EXPECT_EQ(meta.weight, 500);
  EXPECT_EQ(meta.letterSpacing, 0);
  EXPECT_NEAR(type.mono(10, {.letterSpacing = 0.08}).letterSpacing, 0.8, 1e-9);
  const auto sans = type.sans(12);
  EXPECT_EQ(sans.letterSpacing, 0);
  EXPECT_FALSE(sans.height);
  EXPECT_EQ(sans.family, QStringLiteral("IBM Plex Sans"));
  EXPECT_EQ(type.serif(15).height, 1.65);
}

TEST_F(QuorvelTypeTest, TouchSizesAreLarger) {
  const QuorvelType touch(QuorvelTokens::light(), true);
  EXPECT_EQ(touch.titleLarge().size, 30);
  EXPECT_NEAR(touch.titleLarge().letterSpacing, -0.3, 1e-9);
  EXPECT_EQ(touch.reading().size, 15.5);
  EXPECT_EQ(touch.reading().height, 1.6);
  EXPECT_EQ(touch.small().size, 12.5);
}

TEST_F(QuorvelTypeTest, ReadingFontFollowsTheTokens) {
  QuorvelAppearance appearance;
  appearance.readingFont = QuorvelReadingFont::serif;
  const auto serifTokens = QuorvelTokens::light().withAppearance(appearance);
  const auto serif = QuorvelType(serifTokens, false).readingFont(15, 1.65);
  EXPECT_EQ(serif.family, QStringLiteral("IBM Plex Serif"));
  EXPECT_TRUE(serif.fallbackFamilies.isEmpty());
  appearance.readingFont = QuorvelReadingFont::atkinson;
  const auto atkinsonTokens = QuorvelTokens::light().withAppearance(appearance);
  const auto atkinson = QuorvelType(atkinsonTokens, false).readingFont(15, 1.65);
  EXPECT_EQ(atkinson.family, QStringLiteral("Atkinson Hyperlegible"));
  EXPECT_EQ(atkinson.fallbackFamilies, QStringList{QStringLiteral("IBM Plex Sans")});
}

TEST_F(QuorvelTypeTest, FontsScaleWithTheTextScale) {
  const QuorvelType normal(QuorvelTokens::light(), false, 1.0);
  const QuorvelType larger(QuorvelTokens::light(), false, 1.25);
  EXPECT_NEAR(larger.body().font().pointSizeF() / normal.body().font().pointSizeF(), 1.25, 1e-6);
  EXPECT_NEAR(larger.body().lineHeight(), 13 * 1.5 * 1.25, 1e-9);
  EXPECT_EQ(larger.body().size, 13);  // sizes stay logical, before the scale
}

// The launch page's faces, for the first frame.
bool inLaunchPageSet(const QString& fileName) {
  return fileName == QStringLiteral("IBMPlexSans-Regular.woff") ||
         fileName == QStringLiteral("IBMPlexMono-Medium.woff");
}

// The start registers the launch page's faces before its first frame and the
// rest after it; each file is registered once however often it is asked for,
// and with the first set alone the launch page's text styles (the sans face
// at its default weight, the mono face at its own) are drawn in their own
// faces, not in a fallback or a synthesised weight.
TEST_F(QuorvelTypeTest, FontsRegisterTheLaunchPageFacesFirstAndEachFileOnce) {
  QTemporaryDir copy;
  ASSERT_TRUE(copy.isValid());
  const QString shipped = assetPath(QStringLiteral("fonts"));
  QDirIterator files(shipped, {QStringLiteral("*.woff")}, QDir::Files, QDirIterator::Subdirectories);
  int launchFiles = 0;
  int allFiles = 0;
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = copy.filePath(QStringLiteral("fonts/") + QDir(shipped).relativeFilePath(file));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
    ASSERT_TRUE(QFile::copy(file, target));
    ++allFiles;
    if (inLaunchPageSet(QFileInfo(file).fileName())) ++launchFiles;
  }
  ASSERT_EQ(launchFiles, 2);
  ASSERT_GT(allFiles, launchFiles);

  const QString saved = assetsDirectory();
  setAssetsDirectory(copy.path());
  QFontDatabase::removeAllApplicationFonts();
  EXPECT_EQ(registerQuorvelFonts(FontSet::launchPage), launchFiles);
  EXPECT_EQ(registerQuorvelFonts(FontSet::launchPage), 0);
  const QuorvelType type(QuorvelTokens::light(), false);
  const struct {
    QuorvelTextStyle style;
    QString family;
    QString face;
  } drawn[] = {{type.sans(13), QStringLiteral("IBM Plex Sans"), QStringLiteral("Regular")},
               {type.mono(10), QStringLiteral("IBM Plex Mono"), QStringLiteral("Medium")}};
  for (const auto& text : drawn) {
    const QRawFont raw = QRawFont::fromFont(text.style.font());
    EXPECT_EQ(raw.familyName(), text.family);
    EXPECT_EQ(raw.styleName(), text.face) << text.family.toStdString();
  }
  EXPECT_EQ(registerQuorvelFonts(FontSet::all), allFiles - launchFiles);
  EXPECT_EQ(registerQuorvelFonts(FontSet::all), 0);
  setAssetsDirectory(saved);
  // The copies go with the folder: the shipped files take their place again
  // for the tests after this one.
  QFontDatabase::removeAllApplicationFonts();
  QDirIterator again(shipped, {QStringLiteral("*.woff")}, QDir::Files, QDirIterator::Subdirectories);
  while (again.hasNext()) QFontDatabase::addApplicationFont(again.next());
}

TEST_F(QuorvelTypeTest, ShippedFamiliesResolve) {
  const QuorvelType type(QuorvelTokens::light(), false);
  for (const auto& style : {type.body(), type.label(), type.reading(), type.button()}) {
    EXPECT_EQ(QFontInfo(style.font()).family(), style.family) << style.family.toStdString();
  }
  QuorvelAppearance appearance;
  appearance.readingFont = QuorvelReadingFont::atkinson;
  const auto atkinsonTokens = QuorvelTokens::light().withAppearance(appearance);
  EXPECT_EQ(QFontInfo(QuorvelType(atkinsonTokens, false).readingFont(15, 1.6).font()).family(),
            QStringLiteral("Atkinson Hyperlegible"));
  EXPECT_EQ(QFontInfo(type.sans(13, {.weight = 600}).font()).weight(), 600);
}

}  // namespace
}  // namespace quorvel
