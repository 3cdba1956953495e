#include "design/quorvel_type.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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
  return fileName == QStringLiteral("IBMPlexSans-Regular.ttf") ||
         fileName == QStringLiteral("IBMPlexSans-SemiBold.ttf") ||
         fileName == QStringLiteral("IBMPlexMono-Medium.ttf");
}

// The start registers the launch page's faces before its first frame and the
// rest after it; each file is registered once however often it is asked for,
// and with the first set alone the launch page's text styles (the sans face
// at its default weight and at the wordmark's, the mono face at its own) are
// drawn in their own faces, not in a fallback or a synthesised weight.
TEST_F(QuorvelTypeTest, FontsRegisterTheLaunchPageFacesFirstAndEachFileOnce) {
  const test::ShippedFontsRestorer restorer;
  QTemporaryDir copy;
  ASSERT_TRUE(copy.isValid());
  const QString shipped = assetPath(QStringLiteral("fonts"));
  QDirIterator files(shipped, {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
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
  ASSERT_EQ(launchFiles, 3);
  ASSERT_GT(allFiles, launchFiles);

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
               {type.sans(24, {.weight = 600}), QStringLiteral("IBM Plex Sans"), QStringLiteral("SemiBold")},
               {type.mono(10), QStringLiteral("IBM Plex Mono"), QStringLiteral("Medium")}};
  for (const auto& text : drawn) {
    const QRawFont raw = QRawFont::fromFont(text.style.font());
    EXPECT_EQ(raw.familyName(), text.family);
    EXPECT_EQ(raw.styleName(), text.face) << text.family.toStdString();
  }
  EXPECT_EQ(registerQuorvelFonts(FontSet::all), allFiles - launchFiles);
  EXPECT_EQ(registerQuorvelFonts(FontSet::all), 0);
  // The copies go with the folder: the restorer puts the shipped files back
  // in their place for the tests after this one.
}

// The shipped fonts are unpacked from the packages' WOFF files at build time:
// each is a plain font file whose every table sums to the checksum its record
// gives (the font's own, carried through WOFF), which an unpacking that cut,
// shifted or failed to inflate a table would break.
TEST_F(QuorvelTypeTest, EveryShippedFontIsAPlainFontWhoseTablesMatchTheirChecksums) {
  const auto be32 = [](const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + at));
  };
  const QStringList files = shippedFontFiles();
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    QFile font(file);
    ASSERT_TRUE(font.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray data = font.readAll();
    ASSERT_GE(data.size(), 12) << file.toStdString();
    EXPECT_EQ(be32(data, 0), 0x00010000u) << file.toStdString();
    const int tables = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + 4));
    ASSERT_GT(tables, 0);
    ASSERT_GE(data.size(), 12 + 16 * tables) << file.toStdString();
    for (int i = 0; i < tables; ++i) {
      const qsizetype record = 12 + 16 * i;
      const QByteArray tag = data.mid(record, 4);
      const quint32 offset = be32(data, record + 8);
      const quint32 length = be32(data, record + 12);
      ASSERT_EQ(offset % 4, 0u) << tag.toStdString();
      ASSERT_LE(qsizetype(offset) + length, data.size()) << file.toStdString() << " " << tag.toStdString();
      QByteArray table = data.mid(offset, length);
      table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
      // The head table's whole-file adjustment is left out of its own sum.
      if (tag == "head" && table.size() >= 12) table.replace(8, 4, QByteArray(4, '\0'));
      quint32 sum = 0;
      for (qsizetype at = 0; at < table.size(); at += 4) sum += be32(table, at);
      EXPECT_EQ(sum, be32(data, record + 4)) << file.toStdString() << " " << tag.toStdString();
    }
  }
}

// Each shipped file is a face the weight table knows, so a style asks the font
// database for a weight it holds.
TEST_F(QuorvelTypeTest, EveryShippedFaceIsInTheWeightTable) {
  const QStringList files = shippedFontFiles();
  ASSERT_FALSE(files.isEmpty());
  const QStringList families{kSansFamily, kSerifFamily, kMonoFamily, kAtkinsonFamily};
  for (const QString& file : files) {
    const QRawFont raw(file, 12);
    ASSERT_TRUE(raw.isValid()) << file.toStdString();
    EXPECT_TRUE(families.contains(raw.familyName())) << raw.familyName().toStdString();
    EXPECT_EQ(shippedWeight(raw.familyName(), raw.weight(), raw.style() != QFont::StyleNormal), raw.weight())
        << file.toStdString();
  }
}

TEST_F(QuorvelTypeTest, AWeightBetweenShippedFacesGoesToTheNearestAndOnATieToTheHeavier) {
  const struct {
    QString family;
    int weight;
    bool italic;
    int drawn;
  } cases[] = {
      {kSerifFamily, 500, false, 600},
      {kSerifFamily, 450, false, 400},
      {kSerifFamily, 700, false, 600},
      {kSansFamily, 300, false, 400},
      {kSansFamily, 700, false, 600},
      {kSansFamily, 600, true, 600},
      {kSerifFamily, 600, true, 600},
      {kSerifFamily, 500, true, 600},
      {kMonoFamily, 400, true, 400},
      {kMonoFamily, 600, true, 600},
      {kAtkinsonFamily, 550, false, 700},
      {kAtkinsonFamily, 500, false, 400},
      {QStringLiteral("Elsewhere"), 500, false, 500},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shippedWeight(c.family, c.weight, c.italic), c.drawn)
        << c.family.toStdString() << " " << c.weight << (c.italic ? " italic" : "");
}

// However the folder lists the files, every text role is drawn in the same
// face: the font database settles a weight between two faces by which came
// first, so the styles ask only for weights that are shipped.
TEST_F(QuorvelTypeTest, EachTextRoleIsDrawnInTheSameFaceWhateverOrderTheFilesAreRegisteredIn) {
  const test::ShippedFontsRestorer restorer;
  const QStringList sorted = shippedFontFiles();
  ASSERT_GT(sorted.size(), 1);
  QStringList reversed(sorted.rbegin(), sorted.rend());
  // Each weight's files before the lighter ones', and the other way about.
  auto byWeight = [&](bool heavierFirst) {
    QList<QPair<int, QString>> weighed;
    for (const QString& file : sorted) weighed.append({QRawFont(file, 12).weight(), file});
    std::stable_sort(weighed.begin(), weighed.end(), [&](const auto& a, const auto& b) {
      return heavierFirst ? a.first > b.first : a.first < b.first;
    });
    QStringList files;
    for (const auto& [weight, file] : weighed) files.append(file);
    return files;
  };
  QList<QPair<const char*, QStringList>> orders{{"sorted", sorted},
                                                {"reversed", reversed},
                                                {"lighter first", byWeight(false)},
                                                {"heavier first", byWeight(true)}};
  for (const unsigned seed : {1u, 7u, 42u}) {
    QStringList shuffled = sorted;
    std::mt19937 random(seed);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    orders.append({"shuffled", shuffled});
  }

  const QuorvelType type(QuorvelTokens::light(), false);
  QuorvelAppearance appearance;
  appearance.readingFont = QuorvelReadingFont::atkinson;
  const auto atkinsonTokens = QuorvelTokens::light().withAppearance(appearance);
  const QuorvelType atkinson(atkinsonTokens, false);
  const struct {
    const char* role;
    QuorvelTextStyle style;
    QString family;
    QString face;
  } roles[] = {
      {"serif heading", type.serif(26, {.height = 1.2, .weight = 500}), kSerifFamily,
       QStringLiteral("SemiBold")},
      {"reading", type.reading(), kSerifFamily, QStringLiteral("Regular")},
      {"reading italic", type.reading().withItalic(), kSerifFamily, QStringLiteral("Italic")},
      {"body", type.body(), kSansFamily, QStringLiteral("Regular")},
      {"link", type.sans(13, {.weight = 500}), kSansFamily, QStringLiteral("Medium")},
      {"title", type.titleLarge(), kSansFamily, QStringLiteral("SemiBold")},
      {"tile label", type.sans(13, {.weight = 700}), kSansFamily, QStringLiteral("SemiBold")},
      {"meta", type.meta(), kMonoFamily, QStringLiteral("Medium")},
      {"label", type.label(), kMonoFamily, QStringLiteral("SemiBold")},
      {"mono body", type.mono(12, {.weight = 400}), kMonoFamily, QStringLiteral("Regular")},
      {"atkinson reading", atkinson.readingFont(15, 1.65), kAtkinsonFamily, QStringLiteral("Regular")},
      {"atkinson tile label", atkinson.readingFont(13, 1.4).withWeight(700), kAtkinsonFamily,
       QStringLiteral("Bold")},
  };
  for (const auto& [name, files] : orders) {
    QFontDatabase::removeAllApplicationFonts();
    for (const QString& file : files)
      ASSERT_GE(QFontDatabase::addApplicationFont(file), 0) << file.toStdString();
    for (const auto& role : roles) {
      const QRawFont raw = QRawFont::fromFont(role.style.font());
      EXPECT_EQ(raw.familyName(), role.family) << name << ": " << role.role;
      EXPECT_EQ(raw.styleName(), role.face) << name << ": " << role.role;
    }
  }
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

// The Atkinson choice draws Plex Sans where its own files give nothing: for a
// character outside their Latin set, and for every character when the files
// are missing from the assets, never the system's default face.
TEST_F(QuorvelTypeTest, TheAtkinsonChoiceFallsBackToPlexSans) {
  const test::ShippedFontsRestorer restorer;
  const QuorvelType type(QuorvelTokens::light(), false);
  // The family that draws the first glyph of `text`.
  auto drawnIn = [](const QuorvelTextStyle& style, const QString& text) {
    QTextLayout layout(text, style.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
  };
  QStringList withoutAtkinson;
  for (const QString& file : shippedFontFiles())
    if (!file.contains(QStringLiteral("atkinson"))) withoutAtkinson << file;
  const struct {
    const char* name;
    QStringList files;
    QString text;
    QString family;
  } cases[] = {
      {"Latin in the shipped face", shippedFontFiles(), QStringLiteral("Reading"), kAtkinsonFamily},
      {"Greek beyond its files", shippedFontFiles(), QStringLiteral("Ωμέγα"), kSansFamily},
      {"its files missing", withoutAtkinson, QStringLiteral("Reading"), kSansFamily},
  };
  for (const auto& each : cases) {
    QFontDatabase::removeAllApplicationFonts();
    for (const QString& file : each.files) ASSERT_GE(QFontDatabase::addApplicationFont(file), 0);
    for (const QuorvelTextStyle& style : {type.readingFace(QuorvelReadingFont::atkinson, 13, {.weight = 700}),
                                          type.readingFace(QuorvelReadingFont::atkinson, 15)}) {
      EXPECT_EQ(drawnIn(style, each.text), each.family) << each.name << " at " << style.weight;
    }
  }
  EXPECT_TRUE(type.readingFace(QuorvelReadingFont::serif, 13).fallbackFamilies.isEmpty());
}

}  // namespace
}  // namespace quorvel
