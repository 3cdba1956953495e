/*
 * Pins the exact wording, rounding and naming that the settings helpers produce, mostly through
 * small tables of inputs and expected results. Each table runs in one loop, and most loops stream
 * the input into the failure message so that a broken row can be identified. The cases sit mainly
 * at edges: empty names, the length cut, zero caps, singular and plural, and the values where a
 * sentence changes.
 */
#include "features/projects/project_settings_copy.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Names without a usable character fall back to the day alone, and "ä" counts as a separator,
// hence "ged-chtnis". The unknown format "other" yields a name with no extension.
TEST(ProjectSettingsCopy, ExportFileNames) {
  struct Case {
    const char* format;
    QString project;
    const char* expected;
  };
  const QString day = QStringLiteral("2025-03-07");
  for (const Case& c : {
           Case{"ris", QStringLiteral("Sleep & Memory (2024)"), "sleep-memory-2024-2025-03-07.ris"},
           Case{"bibtex", QStringLiteral("Sleep & Memory (2024)"), "sleep-memory-2024-2025-03-07.bib"},
           Case{"csljson", QString(), "2025-03-07.json"},
           Case{"csljson", QStringLiteral("!!! ???"), "2025-03-07.json"},
           Case{"bibtex", QStringLiteral("Schlaf und Gedächtnis"), "schlaf-und-ged-chtnis-2025-03-07.bib"},
           Case{"bibtex", QStringLiteral("睡眠"), "2025-03-07.bib"},
           Case{"other", QStringLiteral("Thesis"), "thesis-2025-03-07"},
       }) {
    EXPECT_EQ(exportFileName(QString::fromLatin1(c.format), c.project, day), c.expected) << c.format;
  }
  // With neither a slug nor a day, the fixed base name takes over.
  EXPECT_EQ(exportFileName(QStringLiteral("ris"), QString(), QString()), "citations.ris");
}

TEST(ProjectSettingsCopy, ALongNameGivesASixtyCharacterSlug) {
  // The full slug would be 35 + 1 + 34 = 70 characters; cutting at 60 leaves 24 of the "b"
  // characters.
  const QString name = QString(35, u'a') + u' ' + QString(34, u'b');
  const QString slug = settingsSlug(name);
  EXPECT_EQ(slug.size(), 60);
  EXPECT_EQ(slug, QString(35, u'a') + u'-' + QString(24, u'b'));
  EXPECT_EQ(settingsSlug(QString(59, u'a') + QStringLiteral(" b")), QString(59, u'a') + u'-')
      << "a dash at the cut stays";
}

TEST(ProjectSettingsCopy, FileNamesForAnotherFormat) {
  struct Case {
    const char* current;
    const char* format;
    const char* expected;
  };
  // Covers a suffix in capitals, a foreign suffix that is kept, a doubled suffix that loses one
  // copy, blank input, and an unknown format that only strips.
  for (const Case& c :
       {Case{"Thesis refs.BIB", "csljson", "Thesis refs.json"}, Case{"notes.txt", "ris", "notes.txt.ris"},
        Case{"refs.bib.bib", "ris", "refs.bib.ris"}, Case{"  ", "ris", ""},
        Case{"refs.ris", "other", "refs"}}) {
    EXPECT_EQ(fileNameForFormat(QString::fromUtf8(c.current), QString::fromLatin1(c.format)), c.expected)
        << c.current;
  }
}

TEST(ProjectSettingsCopy, CapFigures) {
  struct Case {
    qint64 pass;
    qint64 cap;
    qint64 maximum;
  };
  // A cap of 3120 outranks the pass of 2500 and rounds to 3200, and 50 rounds up to 100. Two
  // negative inputs behave like two zeros.
  for (const Case& c : {Case{0, 0, 8000}, Case{2500, 0, 2500}, Case{2500, 3120, 3200}, Case{0, 50, 100},
                        Case{-5, -10, 8000}}) {
    EXPECT_EQ(capMaximum(c.pass, c.cap), c.maximum) << c.pass << " " << c.cap;
  }
  EXPECT_EQ(capLabel(0), "No cap");
  EXPECT_EQ(capLabel(8000), "8,000");
  // Tags print plain digits, unlike capLabel, which groups thousands.
  EXPECT_EQ(creditsTag(8000, QString()), "8000 CR");
  EXPECT_EQ(creditsTag(4, QStringLiteral("+")), "+4 CR");
  EXPECT_EQ(capNote(0), "No ceiling. This project can spend from the available credit balance.");
  EXPECT_TRUE(capNote(2500).startsWith("All paid actions share this 2,500-credit monthly cap."));
}

TEST(ProjectSettingsCopy, Summaries) {
  EXPECT_EQ(peopleSummary(3, 1), "3 members · 1 pending invite · roles and paper-level access");
  EXPECT_EQ(peopleSummary(1, 0), "1 member · roles and paper-level access");
  EXPECT_EQ(peopleSummary(2, 4), "2 members · 4 pending invites · roles and paper-level access");
  // An empty settings object still counts three sources, so absent keys have defaults. The next
  // case stores a non-boolean for one key and still expects a count.
  EXPECT_EQ(watchedSummary(ProjectSettingsValues::fromJson(Json::object())), "3 OF 5 WATCHED");
  EXPECT_EQ(watchedSummary(ProjectSettingsValues::fromJson(
                Json::parse(R"({"watchedSources": {"arxiv": false, "pubmed": true, "crossref": "yes"}})"))),
            "2 OF 5 WATCHED");
}

TEST(ProjectSettingsCopy, TheFloorSentencesChangeAtTheirEdges) {
  struct Case {
    qint64 floor;
    const char* starts;
  };
  // 55 and 56, then 84 and 85, straddle the two thresholds, so an off-by-one in either comparison
  // fails here.
  for (const Case& c : {Case{55, "Broad."}, Case{56, "Balanced"}, Case{84, "Balanced"}, Case{85, "Strict."},
                        Case{40, "Broad."}}) {
    EXPECT_TRUE(floorDescription(c.floor).startsWith(QString::fromLatin1(c.starts))) << c.floor;
  }
}

}  // namespace
}  // namespace quorvel
