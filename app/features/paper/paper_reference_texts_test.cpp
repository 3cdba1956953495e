/*
 * Feeds small JSON references to the row texts, the pill choice and the link filter, and compares
 * the results with fixed expectations.
 */
#include "features/paper/paper_reference_texts.h"

#include <gtest/gtest.h>

#include "features/paper/paper_links.h"
#include "models/json.h"

namespace quorvel {
namespace {

// The parsed JSON is handed over in a shared pointer, so the reference stays valid after this
// helper returns.
PaperReference reference(const char* json) {
  return PaperReference(std::make_shared<const Json>(Json::parse(json)));
}

TEST(ReferenceTexts, NumbersArePaddedToTwoDigits) {
  EXPECT_EQ(referenceNumber(7), QStringLiteral("07"));
  EXPECT_EQ(referenceNumber(123), QStringLiteral("123"));
  EXPECT_EQ(referenceNumber(0), QStringLiteral("00"));
}

TEST(ReferenceTexts, AnUnsureMatchIsSuggestedWithItsRoundedConfidence) {
  // The first case has no confidence, which counts as 0. 0.954 is taken as certain while 0.949 is
  // still a suggestion, although it rounds to 95%. A manual match is certain even at 0.2.
  const struct {
    const char* json;
    const char* label;
  } cases[] = {
      {R"({"in_library": true, "matched_file_id": 4})", "Suggested 0%"},
      {R"({"in_library": true, "matched_file_id": 4, "match_confidence": 0.954})", "In library"},
      {R"({"in_library": true, "matched_file_id": 4, "match_confidence": 0.949})", "Suggested 95%"},
      // Out of range: shown at the nearest end, not converted past the integer range.
      {R"({"in_library": true, "matched_file_id": 4, "match_confidence": -1e300})", "Suggested 0%"},
      {R"({"in_library": true, "matched_file_id": 4, "match_confidence": 0.2, "match_type": "manual"})",
       "In library"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_TRUE(referenceMatched(reference(c.json)));
    EXPECT_EQ(referenceMatchLabel(reference(c.json)), QString::fromLatin1(c.label));
  }
  EXPECT_EQ(referenceMatchTooltip(reference(R"({"matched_title": "Attention"})")),
            QStringLiteral("Open \u201CAttention\u201D"));
  EXPECT_EQ(referenceMatchTooltip(reference("{}")), QStringLiteral("Open it in the library"));
  // Being in the library is not enough: without a matched file id there is no paper to open.
  EXPECT_FALSE(referenceMatched(reference(R"({"in_library": true})")));
}

TEST(ReferenceTexts, ThePillFollowsLibraryQueueAndImportTarget) {
  const auto inLibrary = reference(R"({"in_library": true, "doi": "10.1/x"})");
  const auto byDoi = reference(R"({"doi": "10.1/x", "title": "T"})");
  const auto byTitle = reference(R"({"title": "T"})");
  const auto bare = reference(R"({"raw_text": "Smith 1999"})");
  // The library comes first, even with the queued flag set and adding allowed.
  EXPECT_EQ(referencePill(inLibrary, true, true), ReferencePill::none);
  EXPECT_EQ(referencePill(byDoi, true, false), ReferencePill::queued);
  EXPECT_EQ(referencePill(byDoi, false, true), ReferencePill::add);
  EXPECT_EQ(referencePill(byDoi, false, false), ReferencePill::none);
  EXPECT_EQ(referencePill(byTitle, false, true), ReferencePill::find);
  // Raw text alone offers neither an identifier to add by nor a title to search for.
  EXPECT_EQ(referencePill(bare, false, true), ReferencePill::none);
}

TEST(ReferenceTexts, OnlyAWebAddressOfAReferenceOpens) {
  // The x in the delimiter is needed because the JSON contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  const auto hostile = reference(R"x({"url": "javascript:alert(document.cookie)"})x");
  // link() still returns this address; it is webAddress() that turns it down. The assertion also
  // guards the dereference on the next line.
  ASSERT_TRUE(hostile.link());
  EXPECT_FALSE(webAddress(*hostile.link()));
  const auto local = reference(R"({"url": "file:///home/me/.ssh/id_rsa"})");
  EXPECT_FALSE(webAddress(*local.link()));
  const auto doi = reference(R"({"doi": "10.1000/182", "url": "file:///x"})");
  // The DOI takes precedence over the url field, so the link is an https address in spite of the
  // file one.
  EXPECT_EQ(webAddress(*doi.link())->scheme(), QStringLiteral("https"));
}

}  // namespace
}  // namespace quorvel
