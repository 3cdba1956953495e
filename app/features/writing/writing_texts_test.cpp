/*
 * Checks the build texts: builtLabel on both sides of its rounding and unit limits, then buildNote
 * for each branch it can take.
 */
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "features/writing/writing_texts.h"

namespace quorvel {
namespace {

struct BuiltCase {
  WritingFormat format;
  std::optional<qint64> ms;
  const char* label;
};

TEST(BuiltLabelTest, RoundsLatexToWholeSecondsAndShowsTypstLive) {
  const BuiltCase cases[] = {
      {WritingFormat::latex, 1499, "BUILT 1s"},         {WritingFormat::latex, 1500, "BUILT 2s"},
      {WritingFormat::latex, 200, "BUILT 1s"},          {WritingFormat::latex, 0, "BUILT 1s"},
      {WritingFormat::latex, 61'400, "BUILT 61s"},      {WritingFormat::latex, std::nullopt, "NOT BUILT"},
      {WritingFormat::typst, 999, "LIVE \u00B7 999ms"}, {WritingFormat::typst, 1000, "LIVE \u00B7 1.0s"},
      {WritingFormat::typst, 1234, "LIVE \u00B7 1.2s"}, {WritingFormat::typst, 0, "LIVE \u00B7 0ms"},
      {WritingFormat::typst, std::nullopt, "LIVE"},
  };
  for (const BuiltCase& c : cases) {
    EXPECT_EQ(builtLabel(c.format, c.ms), QString::fromUtf8(c.label))
        << c.format.name().toStdString() << " " << (c.ms ? *c.ms : -1);
  }
}

TEST(BuildNoteTest, PlainAutosavesAMissingEngineSaysSoAndTheTooltipNamesEngineAndTime) {
  // The 800 ms passed here and in the next check must not show up in the result.
  EXPECT_EQ(buildNote(WritingFormat::plain, true, 800, "Tectonic", std::nullopt),
            (BuildNote{"AUTOSAVED", "AUTOSAVED"}));
  EXPECT_EQ(buildNote(WritingFormat::typst, false, 800, "Typst", std::nullopt),
            (BuildNote{"NO TYPST ENGINE ON THIS SERVER", "NO TYPST ENGINE ON THIS SERVER"}));

  // Built in the system's zone, so the conversion to local time gives 09:05 on whatever machine
  // runs the test.
  const QDateTime at(QDate(2026, 12, 17), QTime(9, 5), QTimeZone::systemTimeZone());
  const BuildNote built = buildNote(WritingFormat::latex, true, 2400, "Tectonic", at);
  EXPECT_EQ(built.note, "BUILT 2s");
  EXPECT_EQ(built.tooltip, "TECTONIC \u00B7 BUILT 2s \u00B7 COMPILED 09:05");

  const BuildNote unnamed = buildNote(WritingFormat::latex, true, std::nullopt, QString(), std::nullopt);
  EXPECT_EQ(unnamed.tooltip, "COMPILER \u00B7 NOT BUILT") << "no label on either falls back to Compiler";
}

}  // namespace
}  // namespace quorvel
