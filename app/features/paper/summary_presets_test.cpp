/*
 * Checks the preset rules with fixed inputs: lengths and cuts on characters that take two units,
 * the draft check, id creation with a scripted random source, and the exact wording of the preview
 * and receipt lines.
 */
#include "features/paper/summary_presets.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace quorvel {
namespace {

// U+1D400, outside the basic plane: two UTF-16 units, one code point.
const QString kBold = QString::fromUcs4(U"\U0001D400");

TEST(SummaryPresets, LengthsCountCodePoints) {
  // 41 such characters take 82 units, so a cap counted in units would keep only 20 of them instead
  // of 40.
  QString name;
  for (int i = 0; i < 41; ++i) name += kBold;
  EXPECT_EQ(name.size(), 82);
  EXPECT_EQ(presetChars(name), 41);
  EXPECT_EQ(presetChars(capPresetChars(name, 40)), 40);
  EXPECT_EQ(capPresetChars(name, 40).size(), 80) << "no pair is split";
  EXPECT_EQ(capPresetChars(QStringLiteral("short"), 40), "short");
  // The blanks around the name are trimmed before the cap, so all 40 places go to real characters.
  const SummaryPreset saved = savedPreset("sp1", "  " + name + "  ", QString(1001, QLatin1Char('x')));
  EXPECT_EQ(presetChars(saved.name), 40);
  EXPECT_EQ(saved.text.size(), 1000);
  EXPECT_EQ(saved.id, "sp1");
}

TEST(SummaryPresets, ADraftNeedsANameAndAText) {
  EXPECT_TRUE(presetDraftValid("Methods", "Focus on methods."));
  EXPECT_FALSE(presetDraftValid("  ", "Focus on methods."));
  EXPECT_FALSE(presetDraftValid("Methods", " \n "));
}

TEST(SummaryPresets, ANewIdIsNeverTakenNorTheBuiltIns) {
  // 36^4 + 5 reduces to 5; the first two draws give ids already taken.
  QList<quint32> draws{0, 1679616u + 5, 7};
  // Each call uses up one value, so the empty list checked below proves that exactly three were
  // drawn: 0 and 5 hit taken ids, 7 is free.
  const auto draw = [&draws] { return draws.takeFirst(); };
  const qint64 now = 1700000000000;
  const QString stem = QStringLiteral("sp") + QString::number(now, 36);
  const QString id = newPresetId({stem + "0", stem + "5"}, now, draw);
  EXPECT_EQ(id, stem + "7");
  EXPECT_TRUE(draws.isEmpty());
  EXPECT_EQ(stem, "sployw3v28");
  // This overload uses the real time and generator, so only properties of the id can be checked,
  // not its value.
  const QString fresh = newPresetId({});
  EXPECT_TRUE(fresh.startsWith("sp"));
  EXPECT_NE(fresh, "builtin");
  EXPECT_NE(newPresetId({fresh}), fresh);
}

TEST(SummaryPresets, ExamplesPreviewsAndReceipts) {
  EXPECT_EQ(withPresetExample("  Be brief. ", "Use bullet points."), "Be brief. Use bullet points.");
  EXPECT_EQ(withPresetExample(" ", "Use bullet points."), "Use bullet points.");
  // After 999 characters the joining space is the 1000th, and nothing of the example remains.
  EXPECT_EQ(withPresetExample(QString(999, QLatin1Char('a')), "Use bullet points.").size(), 1000);
  EXPECT_EQ(presetPreview(SummaryPreset::builtin()),
            "No custom instructions. quorvel’s standard summary at the depth set above.");
  EXPECT_EQ(presetPreview(SummaryPreset{"sp1", "Methods", "Focus on methods."}), "Focus on methods.");
  // Noon in the system's own time zone keeps the expected day well away from midnight.
  const QDateTime at(QDate(2024, 3, 4), QTime(12, 0), QTimeZone::systemTimeZone());
  EXPECT_EQ(summaryReceiptLine(at, "Default"), "Generated from the PDF · 4 Mar 2024 · Default instructions");
  EXPECT_EQ(summaryReceiptLine(std::nullopt, "Methods"), "Generated from the PDF · — · Methods instructions");
}

}  // namespace
}  // namespace quorvel
