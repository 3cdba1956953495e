/*
 * Pins down the texts and tones of a candidate's chips for given JSON, together with the colour
 * parser, the number format and the link verbs. Inputs are JSON strings run through the models'
 * own parsers, so a changed field name fails here too.
 */
#include "desktop/pages/discover/discover_chips.h"

#include <gtest/gtest.h>

#include "design/quorvel_tokens.h"

namespace quorvel {
namespace {

Candidate make(const char* json) { return Candidate::fromJson(Json::parse(json)); }

QStringList texts(const QList<DiscoverChip>& chips) {
  QStringList out;
  for (const DiscoverChip& chip : chips) out << chip.text;
  return out;
}

// An empty last text is the source chip of a candidate without a source name: the chip stays in
// the list. The cases also fix precedence. A candidate that is both triaged as added and in the
// library gets one state chip, named after the triage folder. With co_cited counts of 3 and 5, the
// chip shows 3, the first listed, not the sum 8.
TEST(DiscoverChipsTest, TheStateChipComesFirstAndTheSourceLast) {
  struct Case {
    const char* json;
    QStringList chips;
    DiscoverChipTone first;
  };
  const QList<Case> cases = {
      {R"({"band":"Strong","source_name":"OpenAlex"})", {"Strong", "OpenAlex"}, DiscoverChipTone::band},
      {R"({"band":"Strong"})", {"Strong", ""}, DiscoverChipTone::band},
      {R"({"triage":{"state":"added","folder":{"id":3,"name":"Methods"}},"in_library":{"paper_id":4}})",
       {"Added to Methods", ""},
       DiscoverChipTone::green},
      {R"({"triage":{"state":"reference_only"}})", {"Added to the library", ""}, DiscoverChipTone::green},
      {R"({"in_library":{"paper_id":4,"folder":{"id":1,"name":"Reading"}}})",
       {"In Reading", ""},
       DiscoverChipTone::green},
      {R"({"triage":{"state":"dismissed"},"links":[{"kind":"cites"},{"kind":"co_cited","count":3},
         {"kind":"co_cited","count":5}]})",
       {"Dismissed", "3× co-cited", ""},
       DiscoverChipTone::grey},
  };
  for (const Case& c : cases) {
    const QList<DiscoverChip> chips = discoverChipsFor(make(c.json));
    EXPECT_EQ(texts(chips), c.chips) << c.json;
    EXPECT_EQ(chips.first().tone, c.first) << c.json;
  }
}

TEST(DiscoverChipsTest, HexColoursNumbersAndLinkVerbs) {
  const QuorvelTokens& tokens = QuorvelTokens::builtIn(Brightness::light);
  EXPECT_EQ(discoverHexColor("#2d3748", tokens), QColor(0x2D, 0x37, 0x48));
  EXPECT_EQ(discoverHexColor("2D3748", tokens), QColor(0x2D, 0x37, 0x48));
  // Three-digit shorthand and non-hex letters both fall back to the tertiary ink instead of giving
  // an invalid colour.
  EXPECT_EQ(discoverHexColor("#abc", tokens), tokens.inkTertiary);
  EXPECT_EQ(discoverHexColor("#ghijkl", tokens), tokens.inkTertiary);
  EXPECT_EQ(discoverHexColor("#+12345", tokens), tokens.inkTertiary) << "a sign is not a digit";

  EXPECT_EQ(discoverFmt(0), "0");
  EXPECT_EQ(discoverFmt(999), "999");
  EXPECT_EQ(discoverFmt(1000), "1,000");
  EXPECT_EQ(discoverFmt(-1000), "-1,000");
  EXPECT_EQ(discoverFmt(1234567), "1,234,567");
  // The minimum has no positive counterpart in qint64, so formatting by negating first would
  // overflow here.
  EXPECT_EQ(discoverFmt(std::numeric_limits<qint64>::min()), "-9,223,372,036,854,775,808");

  auto verb = [](const char* json) {
    return discoverLinkVerb(DiscoverLinkRow::fromJson(shareJson(Json::parse(json))));
  };
  EXPECT_EQ(verb(R"({"kind":"cited_by"})"), "Cited by");
  EXPECT_EQ(verb(R"({})"), "Cites");
  EXPECT_EQ(verb(R"({"kind":"co_cited"})"), "Co-cited with");
  // The count appears from 2 upwards; a count of 1 reads the same as no count.
  EXPECT_EQ(verb(R"({"kind":"co_cited","count":1})"), "Co-cited with");
  EXPECT_EQ(verb(R"({"kind":"co_cited","count":2})"), "Co-cited with (2×)");
}

}  // namespace
}  // namespace quorvel
