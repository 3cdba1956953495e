/*
 * Checks the Discover texts, chips, empty states and source links with tables of inputs and
 * expected results. Candidates and views are parsed from short JSON snippets, so the defaults the
 * models give to missing fields are tested along with the wording. Each test loops over its rows,
 * and most failure messages print the row's input, so one broken case can be found without a
 * debugger. Where functions pick the first match, the rows set up competing conditions to pin the
 * order.
 */
#include "features/discover/discover_format.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace quorvel::mobile {
namespace {

// Going through fromJson means a row lists just the fields it cares about and the model fills in
// the rest.
Candidate candidateOf(const char* json) { return Candidate::fromJson(Json::parse(json)); }

DiscoverView viewOf(const char* json) { return DiscoverView::fromJson(Json::parse(json)); }

// Sets the kind and no ids. Tests that need an item id add it afterwards; without one the lookup
// falls back to the seed in the view.
DiscoverSeed seedOf(const char* kind) {
  DiscoverSeed seed;
  seed.seed = QString::fromLatin1(kind);
  return seed;
}

// Takes each threshold and the score just below it, 80 and 79, 66 and 65, 54 and 53, so a change
// from >= to > or a shifted limit fails. The -5 row covers a score below every row of the band
// table.
TEST(DiscoverFormat, BandsTakeTheFirstThresholdTheScoreReaches) {
  struct Case {
    qint64 score;
    const char* label;
    DiscoverBandTone tone;
  };
  const Case cases[] = {
      {100, "Should probably be cited", DiscoverBandTone::cite},
      {80, "Should probably be cited", DiscoverBandTone::cite},
      {79, "Strong match", DiscoverBandTone::strong},
      {66, "Strong match", DiscoverBandTone::strong},
      {65, "Worth a look", DiscoverBandTone::look},
      {54, "Worth a look", DiscoverBandTone::look},
      {53, "Weak match", DiscoverBandTone::weak},
      {0, "Weak match", DiscoverBandTone::weak},
      {-5, "Weak match", DiscoverBandTone::weak},
  };
  for (const Case& c : cases) {
    const DiscoverBand band = discoverBand(c.score);
    EXPECT_EQ(band.label, QString::fromUtf8(c.label)) << c.score;
    EXPECT_EQ(band.tone, c.tone) << c.score;
  }
  // An empty object has no triage, library entry or score, so its first chip must be the band for
  // 0.
  EXPECT_EQ(discoverChips(candidateOf("{}")).first().label, "Weak match") << "a missing score is 0";
}

// One table for all texts that depend on plain values. Counted nouns are tried at 0, 1 and more,
// because only 1 takes the singular.
TEST(DiscoverFormat, CountedTexts) {
  struct Case {
    // Holds the finished text, not the input, so every call runs while the table is being built
    // and the loop only compares.
    QString got;
    const char* want;
  };
  // Rows to watch when changing wording: a stage of two spaces must read as QUEUED like a missing
  // one, a padded summary must be trimmed before upper-casing, and the scan totals are grouped as
  // 1,234,567 because they go through formatCredits. The weight 0.125 pins rounding to two
  // decimals, as 0.13.
  const Case cases[] = {
      {discoverAddAllLabel(3), "Add all 3"},
      {discoverBulkLabel(3, 40), "3 SHORTLISTED · 120 CR TO PROCESS"},
      {discoverAddedTitle(1), "1 paper added"},
      {discoverAddedTitle(3), "3 papers added"},
      {discoverAddedTitle(0), "0 papers added"},
      {discoverShowLabel(0), "Show 0 new papers"},
      {discoverShowLabel(1), "Show 1 new paper"},
      {discoverShowLabel(12), "Show 12 new papers"},
      {discoverStatsLabel(1234, 1234567), "SCANNED 1,234,567 · KEPT 1,234"},
      {discoverScanTitle("brief", 1), "Re-scanning 1 source"},
      {discoverScanTitle("paper", 2), "Re-scanning 2 sources"},
      {discoverScanTitle("words", 2), "Searching for your question"},
      {discoverScanNote(40, std::nullopt), "QUEUED · 40%"},
      {discoverScanNote(40, QString("  ")), "QUEUED · 40%"},
      {discoverScanNote(75, QString("Ranking works")), "RANKING WORKS · 75%"},
      {discoverRankedLabel("  Deep nets  ", "brief"), "RANKED AGAINST DEEP NETS"},
      {discoverRankedLabel(" ", "words"), "RANKED AGAINST YOUR QUESTION"},
      {discoverRankedLabel("", "paper"), "RANKED AGAINST THIS SEARCH"},
      {discoverLinkCount(1), "1 LINK"},
      {discoverLinkCount(0), "0 LINKS"},
      {discoverLinkCount(4), "4 LINKS"},
      {discoverCostLine(1), "1 credit per scan · project owner pays. Weekly searches use your credits."},
      {discoverCostLine(2), "2 credits per scan · project owner pays. Weekly searches use your credits."},
      {discoverCostBadge(40), "40 CR"},
      {discoverClosestNote(60), "Nothing cleared a 60 match yet · showing the closest matches"},
      {discoverWeightLabel(0.5), "w 0.50"},
      {discoverWeightLabel(0), "w 0.00"},
      {discoverWeightLabel(0.125), "w 0.13"},
      {discoverFiltersLabel(0), "Filters"},
      {discoverFiltersLabel(2), "Filters, 2 on"},
      {discoverEmptyActionLabel(DiscoverEmptyAction::loosen), "Loosen the filters"},
      {discoverEmptyActionLabel(DiscoverEmptyAction::firstScan), "Run the search"},
      {discoverEmptyActionLabel(DiscoverEmptyAction::rescan), "Run it again"},
  };
  // Expected texts hold characters such as · that take several bytes, so they must be decoded as
  // UTF-8. Read as Latin-1 they would not match.
  for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

// Besides the three kinds this fixes the model's defaults: an empty link object reads as "cites",
// and a co-cited link without a count reads as 1.
TEST(DiscoverFormat, LinkKinds) {
  struct Case {
    const char* link;
    const char* want;
  };
  const Case cases[] = {
      {R"({"kind":"cited_by"})", "CITED BY"},
      {R"({"kind":"cites"})", "CITES"},
      {R"({})", "CITES"},
      {R"({"kind":"co_cited","count":3})", "CO-CITED 3× WITH"},
      {R"({"kind":"co_cited"})", "CO-CITED 1× WITH"},
  };
  for (const Case& c : cases) {
    // The link rows are read from a parsed candidate, so each snippet is wrapped in a one-element
    // links array first.
    const Candidate candidate = Candidate::fromJson(Json{{"links", Json::array({Json::parse(c.link)})}});
    EXPECT_EQ(discoverLinkKind(candidate.links().first()), QString::fromUtf8(c.want)) << c.link;
  }
}

// Combines the count, an earlier scan and failure. The last row has 5 found and an earlier date,
// yet expects only the failure sentence, which proves that failure is checked first.
TEST(DiscoverFormat, ScanResultBodies) {
  // Noon UTC keeps the day the same in every zone the tests may run in.
  const QDateTime previous(QDate(2026, 3, 4), QTime(12, 0), QTimeZone::utc());
  // The result is made in the loop: g++ 12 at -O3 takes a table's optional
  // dates for uninitialised.
  struct Case {
    qint64 found;
    bool sincePrevious;
    bool failed;
    const char* want;
  };
  const Case cases[] = {
      {0, false, false, "No new candidates"},
      {1, false, false, "1 new candidate"},
      {3, false, false, "3 new candidates"},
      {3, true, false, "3 new candidates since 4 Mar"},
      {0, true, false, "No new candidates since 4 Mar"},
      {5, true, true, "The scan could not reach its sources. Run it again in a moment."},
  };
  for (const Case& c : cases) {
    DiscoverScanResult result;
    result.found = c.found;
    // Without this flag previous stays unset, which is the case that must leave out " since ".
    if (c.sincePrevious) result.previous = previous;
    result.failed = c.failed;
    EXPECT_EQ(discoverScanResultBody(result), QString::fromUtf8(c.want)) << c.want;
  }
}

// Both lines must skip what is missing without leaving a separator behind, while the citation
// count always stays.
TEST(DiscoverFormat, BylineMetaAndWhyKeepOnlyWhatIsThere) {
  struct Case {
    const char* candidate;
    const char* byline;
    const char* meta;
  };
  // The last row has empty strings for author and venue, which must vanish just like absent
  // fields. It has no cited_by either, so the count reads 0.
  const Case cases[] = {
      {R"({"cited_by":1234})", "1,234 cites", "1,234 citations"},
      {R"({"author_line":"He, Zhang","year":2016,"venue":"CVPR","cited_by":98000})",
       "He, Zhang · 2016 · CVPR · 98,000 cites", "2016 · CVPR · 98,000 citations"},
      {R"({"author_line":"","venue":"","year":1998})", "1998 · 0 cites", "1998 · 0 citations"},
  };
  for (const Case& c : cases) {
    const Candidate candidate = candidateOf(c.candidate);
    EXPECT_EQ(discoverByline(candidate), QString::fromUtf8(c.byline)) << c.candidate;
    EXPECT_EQ(discoverMeta(candidate), QString::fromUtf8(c.meta)) << c.candidate;
  }

  struct Why {
    const char* candidate;
    const char* want;
  };
  // The expected texts keep their outer spaces, because blankness is judged on trimmed text but
  // the original is returned. In the second row the blank reason and the blank first detail are
  // both passed over, leaving "Same benchmark ".
  const Why whys[] = {
      {R"({"why":" Cited by three of your papers "})", " Cited by three of your papers "},
      {R"({"why":"  ","factors":[{"detail":" "},{"detail":"Same benchmark "}]})", "Same benchmark "},
      {R"({"factors":[{"key":"impact"}]})", ""},
      {R"({})", ""},
  };
  for (const Why& w : whys) EXPECT_EQ(discoverWhy(candidateOf(w.candidate)), QString::fromUtf8(w.want));
}

// Chips are compared as whole lists, so their order, their number and the tone and icon of each
// must match.
TEST(DiscoverFormat, ChipsStateFirstThenCoCitationSourceAndAccess) {
  struct Case {
    const char* candidate;
    bool access;
    // A chip written with two values takes the default icon, none. This keeps rows short but still
    // checks that no icon was set.
    QList<DiscoverChip> want;
  };
  // The rows set states against each other. An added candidate that is also in the library reads
  // as added, and one in the library that was dismissed reads "In Reading". The state
  // reference_only also counts as added and, with no folder, gives "Added to the library". A
  // dismissed candidate scoring 90 shows no band, and of the co-cited counts 4 and 9 only the
  // first appears. Access chips need both the flag and a known value, as the last two rows show.
  const Case cases[] = {
      {R"({"score":72,"source_name":"arXiv"})",
       false,
       {{"Strong match", DiscoverChipTone::band, DiscoverSign::none}, {"arXiv", DiscoverChipTone::plain}}},
      {R"({"triage":{"state":"added","folder":{"id":3,"name":"Methods"}},"in_library":{"paper_id":9}})",
       false,
       {{"Added to Methods", DiscoverChipTone::held, DiscoverSign::added}}},
      {R"({"triage":{"state":"reference_only"}})",
       false,
       {{"Added to the library", DiscoverChipTone::held, DiscoverSign::added}}},
      {R"({"in_library":{"paper_id":9,"folder":{"id":4,"name":"Reading"}},"triage":{"state":"dismissed"}})",
       false,
       {{"In Reading", DiscoverChipTone::held, DiscoverSign::paper}}},
      {R"({"triage":{"state":"dismissed"},"score":90,
           "links":[{"kind":"cites"},{"kind":"co_cited","count":4},{"kind":"co_cited","count":9}]})",
       false,
       {{"Dismissed", DiscoverChipTone::dismissed, DiscoverSign::dismiss},
        {"4× co-cited", DiscoverChipTone::band, DiscoverSign::coCited}}},
      {R"({"score":50,"open_access":true})",
       true,
       {{"Weak match", DiscoverChipTone::band}, {"Open access", DiscoverChipTone::open}}},
      {R"({"score":50,"open_access":false})",
       true,
       {{"Weak match", DiscoverChipTone::band}, {"Paywalled", DiscoverChipTone::paywalled}}},
      {R"({"score":50,"open_access":false})", false, {{"Weak match", DiscoverChipTone::band}}},
      {R"({"score":50})", true, {{"Weak match", DiscoverChipTone::band}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(discoverChips(candidateOf(c.candidate), c.access), c.want) << c.candidate;
}

// Only the "seed" key looks at the seed kind, so it gets a row for each kind, while "links",
// "impact" and "recency" must give the same words whatever the seed.
TEST(DiscoverFormat, FactorLabelsByKeyAndSeed) {
  struct Case {
    const char* key;
    const char* kind;
    std::optional<QString> item;
    const char* want;
  };
  // The folder row with QString() has a set but empty name and must read like no name at all. The
  // draft row has a name that must not appear, and the unknown kind "other" shares the wording of
  // "brief".
  const Case cases[] = {
      {"seed", "paper", QString("Deep Residual Learning"), "Overlap with Deep Residual Learning"},
      {"seed", "paper", std::nullopt, "Overlap with this paper"},
      {"seed", "folder", QString("Methods"), "Fit with the Methods folder"},
      {"seed", "folder", QString(), "Fit with this folder"},
      {"seed", "draft", QString("Ch. 2"), "Answers an uncited claim"},
      {"seed", "reading", std::nullopt, "Connected to papers you valued"},
      {"seed", "citing", std::nullopt, "Cites multiple library papers"},
      {"seed", "trending", std::nullopt, "Citation velocity in your areas"},
      {"seed", "words", std::nullopt, "Match to your question"},
      {"seed", "brief", std::nullopt, "Match to your brief"},
      {"seed", "other", std::nullopt, "Match to your brief"},
      {"links", "paper", std::nullopt, "Links into this library"},
      {"impact", "brief", std::nullopt, "Citation impact"},
      {"recency", "brief", std::nullopt, "Recency"},
      {"venue_fit", "brief", std::nullopt, "Own label"},
      {"", "brief", std::nullopt, "Own label"},
  };
  for (const Case& c : cases) {
    // Every factor carries the label "Own label", so a known key that slipped through to the
    // fallback would show it and fail.
    const Candidate candidate =
        Candidate::fromJson(Json{{"factors", Json::array({Json{{"key", c.key}, {"label", "Own label"}}})}});
    EXPECT_EQ(discoverFactorLabel(candidate.factors().first(), c.kind, c.item), QString::fromUtf8(c.want))
        << c.key << " " << c.kind;
  }
}

// Covers a detail that came with the factor, the sentences composed for "impact" and "recency",
// and the empty result for other keys.
TEST(DiscoverFormat, FactorDetails) {
  struct Case {
    const char* candidate;
    const char* want;
  };
  // The years 2017 and 2018 sit on either side of the recency limit. A blank detail on the impact
  // row must not hide the composed text, and a recency factor without a year must say nothing.
  const Case cases[] = {
      {R"({"factors":[{"key":"impact","detail":"Said by the service"}]})", "Said by the service"},
      {R"({"cited_by":12500,"venue":"NeurIPS","year":2017,"factors":[{"key":"impact"}]})",
       "12,500 citations · NeurIPS 2017"},
      {R"({"cited_by":3,"factors":[{"key":"impact","detail":" "}]})", "3 citations"},
      {R"({"year":2017,"factors":[{"key":"recency"}]})",
       "Older work — kept because the lineage matters here."},
      {R"({"year":2018,"factors":[{"key":"recency"}]})", "Recent enough to reflect current practice."},
      {R"({"factors":[{"key":"recency"}]})", ""},
      {R"({"year":2020,"factors":[{"key":"links"}]})", ""},
  };
  for (const Case& c : cases) {
    const Candidate candidate = candidateOf(c.candidate);
    EXPECT_EQ(discoverFactorDetail(candidate.factors().first(), candidate), QString::fromUtf8(c.want))
        << c.candidate;
  }
}

// Follows the item name from a seed id, through the view's lists, to the sub line of an option.
TEST(DiscoverFormat, SeedSubLinesAndItemNames) {
  // The view's own seed is paper 17, which serves as the fallback when a paper seed has no id. The
  // list ids are text while paperId is a number, so every paper match also tests the conversion.
  // The writing w2 has no name on purpose.
  const DiscoverView view = viewOf(R"({"seed":{"kind":"paper","paper_id":17},
    "papers":[{"id":"17","name":"Deep Residual Learning"},{"id":"18","name":"Highway Networks"}],
    "folders":[{"id":"4","name":"Methods"}],
    "writings":[{"id":"w1","name":"Thesis ch. 2"},{"id":"w2"}]})");
  const auto option = [](const char* json) { return SeedOption::fromJson(shareJson(Json::parse(json))); };
  DiscoverSeed paper18 = seedOf("paper");
  paper18.paperId = 18;
  // An id that is not in the view's list, so the lookup finds nothing and the option keeps its
  // standard sub line.
  DiscoverSeed paper99 = seedOf("paper");
  paper99.paperId = 99;
  DiscoverSeed folder4 = seedOf("folder");
  folder4.folderId = 4;
  DiscoverSeed draftW2 = seedOf("draft");
  draftW2.writingId = QString("w2");

  struct Case {
    const char* option;
    DiscoverSeed seed;
    QString question;
    const char* want;
  };
  // In the first row the typed question shows although the seed is a brief; in the second, spaces
  // alone do not count as a question. A folder seed must leave the paper option unchanged, because
  // kinds are compared before names. The draft w2 is found without a name and gives an empty line,
  // while a draft seed with no id finds nothing and keeps "Pick a draft".
  const Case cases[] = {
      {R"({"kind":"words","sub":"Ask in your words"})", seedOf("brief"), "  why residuals?  ",
       "“why residuals?”"},
      {R"({"kind":"words","sub":"Ask in your words"})", seedOf("words"), "   ", "Ask in your words"},
      {R"({"kind":"paper","sub":"Pick a paper"})", paper18, "", "Highway Networks"},
      // No id on the seed: the view's own seed option names the paper.
      {R"({"kind":"paper","sub":"Pick a paper"})", seedOf("paper"), "", "Deep Residual Learning"},
      {R"({"kind":"paper","sub":"Pick a paper"})", paper99, "", "Pick a paper"},
      {R"({"kind":"paper","sub":"Pick a paper"})", folder4, "", "Pick a paper"},
      {R"({"kind":"folder","sub":"Pick a folder"})", folder4, "why?", "Methods"},
      {R"({"kind":"draft","sub":"Pick a draft"})", draftW2, "", ""},
      {R"({"kind":"draft","sub":"Pick a draft"})", seedOf("draft"), "", "Pick a draft"},
      {R"({"sub":"Your brief"})", seedOf("brief"), "question", "Your brief"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(discoverSeedSub(option(c.option), c.seed, view, c.question), QString::fromUtf8(c.want))
        << c.option << " / " << c.seed.seed.toStdString();
  }
  // These two lines separate not found from found without a name: the first is nullopt, the second
  // a set, empty string.
  EXPECT_EQ(discoverSeedItemName(view, seedOf("reading")), std::nullopt);
  EXPECT_EQ(discoverSeedItemName(view, draftW2), QString()) << "a found entry without a name";
}

// Most rows meet more than one condition for an empty state, so they test which one wins and not
// just that each text exists.
TEST(DiscoverFormat, EmptyStatesInTheirOrder) {
  const DiscoverFilters defaults;
  // A threshold of 75 counts as a changed filter, so an empty result list is blamed on the
  // filters.
  const DiscoverFilters strict = defaults.copyWith({.threshold = 75});
  // Differs from the defaults too, but must not count as a changed filter: its row expects
  // "Nothing shortlisted", not the filter text.
  const DiscoverFilters libraryShown = defaults.copyWith({.hideLibrary = false});
  const char* scanned = R"({"seed":{},"scan":{"status":"done"}})";
  const char* failed = R"({"seed":{},"scan":{"status":"failed","error":"  OpenAlex timed out  "}})";
  const char* noScan = R"({"seed":{}})";

  struct Case {
    const char* view;
    DiscoverFilters filters;
    bool empty;
    const char* kind;
    DiscoverTab tab;
    const char* title;  // nullptr: no empty copy
    std::optional<DiscoverEmptyAction> action;
    // The defaults of the last two fields let most rows stop at the action. A row about a user who
    // may not scan has to spell out false.
    bool canAdd = true;
    const char* message = nullptr;  // checked when given
  };
  // Both "Not available yet" rows also have no scan or a failed one, so availability must be
  // checked first. The failed rows pass a bucket that is not empty and still expect the failure.
  // With strict filters the dismissed tab keeps its own text, but the shortlisted tab names the
  // filters. Loosening is offered even with canAdd false, while the first scan and the rescan are
  // not.
  const Case cases[] = {
      // Without the right to add, nothing offers a scan and the first search
      // is someone else's, whatever the seed.
      {noScan, defaults, true, "brief", DiscoverTab::results, "Nothing scanned yet", std::nullopt, false,
       "Someone who can add papers runs the first search for this."},
      {noScan, defaults, true, "words", DiscoverTab::results, "Nothing scanned yet", std::nullopt, false,
       "Someone who can add papers runs the first search for this."},
      {noScan, defaults, true, "brief", DiscoverTab::results, "Nothing scanned yet",
       DiscoverEmptyAction::firstScan, true, "Run the search to find papers for this project."},
      {failed, defaults, false, "brief", DiscoverTab::results, "The last scan failed", std::nullopt, false},
      {scanned, strict, true, "brief", DiscoverTab::results, "No candidate clears these filters",
       DiscoverEmptyAction::loosen, false},
      {R"({"seed":{},"unavailable":"Discover is paused for this project."})", defaults, true, "brief",
       DiscoverTab::results, "Not available yet", std::nullopt},
      {R"({"seed":{},"seeds":[{"kind":"citing","available":false}],"scan":{"status":"failed"}})", defaults,
       false, "citing", DiscoverTab::results, "Not available yet", std::nullopt},
      {noScan, defaults, true, "words", DiscoverTab::results, "Describe what you are looking for",
       std::nullopt},
      {noScan, defaults, true, "brief", DiscoverTab::shortlisted, "Nothing scanned yet",
       DiscoverEmptyAction::firstScan},
      // A failed scan wins over saved items.
      {failed, defaults, false, "brief", DiscoverTab::shortlisted, "The last scan failed",
       DiscoverEmptyAction::rescan},
      {scanned, defaults, false, "brief", DiscoverTab::results, nullptr, std::nullopt},
      {R"({"seed":{},"scan":{}})", defaults, false, "brief", DiscoverTab::results, nullptr, std::nullopt},
      {scanned, strict, true, "brief", DiscoverTab::dismissed, "Nothing dismissed", std::nullopt},
      {scanned, strict, true, "brief", DiscoverTab::shortlisted, "No candidate clears these filters",
       DiscoverEmptyAction::loosen},
      {scanned, libraryShown, true, "brief", DiscoverTab::shortlisted, "Nothing shortlisted", std::nullopt},
      {scanned, defaults, true, "brief", DiscoverTab::added, "Nothing new right now", std::nullopt},
      {scanned, defaults, true, "brief", DiscoverTab::results, "Nothing new right now", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto copy = discoverEmptyFor(c.filters, c.empty, c.kind, c.tab, viewOf(c.view), c.canAdd);
    // A row without a title expects the list itself to be shown, so there is no copy to look into
    // and the loop moves on.
    if (!c.title) {
      EXPECT_FALSE(copy) << c.view;
      continue;
    }
    // ASSERT leaves the test here, because the lines below dereference the optional.
    ASSERT_TRUE(copy) << c.view << " " << c.title;
    EXPECT_EQ(copy->title, QString::fromUtf8(c.title)) << c.view;
    // Compares the optionals themselves, so an action offered where none is expected fails as
    // well.
    EXPECT_EQ(copy->action, c.action) << c.title;
    if (c.message) {
      EXPECT_EQ(copy->message, QString::fromUtf8(c.message)) << c.title;
    }
  }
  // The view marks the seed unavailable without giving a reason, so the message has to come from
  // the wording for the kind "citing".
  const auto reason =
      discoverEmptyFor(defaults, true, "citing", DiscoverTab::results,
                       viewOf(R"({"seed":{},"seeds":[{"kind":"citing","available":false}]})"), true);
  EXPECT_EQ(reason->message,
            "Add at least two papers with OpenAlex records to find work that cites them together.");
  // The scan's error text is padded with spaces in the JSON and must arrive trimmed.
  const auto failure = discoverEmptyFor(defaults, true, "brief", DiscoverTab::results, viewOf(failed), true);
  EXPECT_EQ(failure->message, "OpenAlex timed out");
  EXPECT_EQ(failure->icon, DiscoverSign::alert);
}

// Covers the order of the sources, the escaping of ids and the addresses that must give no link.
TEST(DiscoverFormat, SourceRecordAddressesOpenOnlyTheWeb) {
  struct Case {
    const char* candidate;
    const char* want;  // nullptr: no address
  };
  // The first row has both an address and a DOI, and the address wins; a blank address in the
  // third lets the DOI through. The javascript row has a usable DOI but still expects nothing,
  // because a filled address is never replaced by a fallback. An OpenAlex id works both bare and
  // as a full address, and "httpfoo" shows that the http prefix alone is not enough.
  const Case cases[] = {
      {R"({"source_url":"https://example.org/w/1","doi":"10.1/x"})", "https://example.org/w/1"},
      {R"({"source_url":"http://example.org/a b"})", "http://example.org/a%20b"},
      {R"({"source_url":"  ","doi":"10.48550/arXiv.1512.03385"})",
       "https://doi.org/10.48550%2FarXiv.1512.03385"},
      {R"({"arxiv_id":"1512.03385v1"})", "https://arxiv.org/abs/1512.03385v1"},
      {R"({"arxiv_id":"hep-th/9901001"})", "https://arxiv.org/abs/hep-th%2F9901001"},
      {R"({"openalex_id":"W2194775991"})", "https://openalex.org/W2194775991"},
      {R"({"openalex_id":"https://openalex.org/W2194775991"})", "https://openalex.org/W2194775991"},
      // Identifiers stay one path segment: no other host, path or query.
      {R"({"doi":"10.1/x?next=//evil.example#frag"})",
       "https://doi.org/10.1%2Fx%3Fnext%3D%2F%2Fevil.example%23frag"},
      {R"({"openalex_id":"@evil.example"})", "https://openalex.org/%40evil.example"},
      {R"({"arxiv_id":"../../etc"})", "https://arxiv.org/abs/..%2F..%2Fetc"},
      // Only web addresses reach the browser.
      {R"j({"source_url":"javascript:alert(1)","doi":"10.1/x"})j", nullptr},
      {R"({"source_url":"file:///etc/passwd"})", nullptr},
      {R"({"source_url":"quorvel://open"})", nullptr},
      {R"({"source_url":"not an address"})", nullptr},
      {R"({"openalex_id":"httpfoo"})", nullptr},
      {R"({"openalex_id":"http:///nohost"})", nullptr},
      {R"({"doi":"","arxiv_id":"","openalex_id":""})", nullptr},
      {R"({})", nullptr},
  };
  for (const Case& c : cases) {
    const auto address = discoverSourceUri(candidateOf(c.candidate));
    if (!c.want) {
      // The streamed text is evaluated only when the check fails, which is when address holds a
      // value, so the dereference is valid.
      EXPECT_FALSE(address) << c.candidate << " gave " << address->toString().toStdString();
      continue;
    }
    ASSERT_TRUE(address) << c.candidate;
    // FullyEncoded is needed because the default form of toString decodes some escapes, showing
    // %20 as a space, and the comparison is about the escaped form.
    EXPECT_EQ(address->toString(QUrl::FullyEncoded), QString::fromUtf8(c.want)) << c.candidate;
  }
  // Replaces one host and leaves the others at their defaults, to show that the DOI is resolved on
  // the host passed in.
  DiscoverSourceHosts mirror;
  mirror.doi = "doi.mirror.test";
  EXPECT_EQ(discoverSourceUri(candidateOf(R"({"doi":"10.1/x"})"), mirror)->host(), "doi.mirror.test");
}

}  // namespace
}  // namespace quorvel::mobile
