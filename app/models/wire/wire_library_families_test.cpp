// Realistic answers of the library's service calls, read through their wire
// records as the domain values read them: nested records, lists of records,
// maps of records and the leniency of every getter on real-looking data.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/wire/wire_fixture.h"
#include "models/wire/wire_records.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::answer;
using test::answerList;
using test::collect;
using wire::describe;

using test::json;

TEST(WireFamilies, PapersPageReadsWholePapersAndSkipsBrokenEntries) {
  const auto fixture = test::wireFixture("papers.json");
  const auto page = answer<PaperPageWire>(fixture, "page");

  // The text and the null in the list are not papers and are dropped.
  const auto papers = page.papers();
  ASSERT_TRUE(papers);
  ASSERT_EQ(collect(papers, &PaperWire::id), json("[101, 102, 188]"));
  // The paging object is handed over as the service's own object.
  ASSERT_TRUE(page.pagination());
  EXPECT_EQ(page.pagination()->get(), &fixture->at("page").at("pagination"));
  EXPECT_EQ(page.pagination()->get()->at("total"), 3);

  const PaperWire& full = papers->at(0);
  EXPECT_EQ(full.title(), QStringLiteral("Attention Is All You Need"));
  EXPECT_EQ(collect(full.authors(), &AuthorWire::fullName),
            json(R"(["Ashish Vaswani", null, "Niki Parmar"])"));
  EXPECT_EQ(collect(full.authors(), &AuthorWire::lastName), json(R"(["Vaswani", "Shazeer", null])"));
  ASSERT_TRUE(full.venue() && full.addedBy());
  EXPECT_EQ(full.venue()->name(), QStringLiteral("Advances in Neural Information Processing Systems"));
  EXPECT_EQ(full.addedBy()->name(), QStringLiteral("Mira Okafor"));
  EXPECT_EQ(describe(full.folderIds()), json("[12, 14]"));
  EXPECT_EQ(collect(full.tags(), &TagWire::name), json(R"(["transformers", "to-cite"])"));
  EXPECT_EQ(collect(full.tags(), &TagWire::color), json(R"(["#7C3AED", null])"));
  EXPECT_EQ(collect(full.tagSuggestions(), &TagSuggestionWire::kind), json(R"(["new", "existing"])"));
  EXPECT_EQ(describe(full.methodologies()), json(R"(["Experimental", "Benchmark evaluation"])"));

  // Three levels of the topic hierarchy under one topic.
  const auto topics = full.topics();
  ASSERT_TRUE(topics && topics->size() == 1);
  EXPECT_EQ(topics->at(0).name(), QStringLiteral("Topic Modeling"));
  ASSERT_TRUE(topics->at(0).domain() && topics->at(0).field() && topics->at(0).subfield());
  EXPECT_EQ(topics->at(0).domain()->name(), QStringLiteral("Physical Sciences"));
  EXPECT_EQ(topics->at(0).field()->id(), QStringLiteral("F17"));
  EXPECT_EQ(topics->at(0).subfield()->name(), QStringLiteral("Artificial Intelligence"));

  EXPECT_EQ(collect(full.versions(), &PaperVersionWire::paperId), json("[101, 188]"));
  EXPECT_EQ(collect(full.versions(), &PaperVersionWire::isPrimary), json("[true, false]"));
  EXPECT_EQ(full.versionCount(), 2);
  EXPECT_EQ(full.relevance(), 87);  // 87.9, truncated
  EXPECT_EQ(full.citationsCount(), 98213);
  EXPECT_EQ(full.createdAt(), QStringLiteral("2024-03-01T12:00:00Z"));  // times stay text
  EXPECT_EQ(full.archivedAt(), std::nullopt);                           // sent as null
  EXPECT_EQ(full.isStarred(), true);

  // A paper still processing, with several fields of the wrong type.
  const PaperWire& sparse = papers->at(1);
  EXPECT_EQ(sparse.title(), std::nullopt);    // a number
  EXPECT_EQ(sparse.year(), std::nullopt);     // numeric text
  EXPECT_EQ(sparse.hasFile(), std::nullopt);  // the text "true"
  EXPECT_EQ(sparse.tags(), std::nullopt);     // an object, not a list
  EXPECT_EQ(sparse.venue(), std::nullopt);    // a text, not an object
  EXPECT_EQ(sparse.pageCount(), std::nullopt);
  EXPECT_EQ(describe(sparse.folderIds()), json("[3, 5]"));
  // The two author objects are kept (whether they name anyone is the domain's call).
  EXPECT_EQ(collect(sparse.authors(), &AuthorWire::fullName), json(R"(["  ", null])"));
  EXPECT_EQ(sparse.summarizationProgress(), 42);
  EXPECT_EQ(sparse.parsingStatus(), QStringLiteral("processing"));

  // An empty title is a title; empty lists are present, not absent.
  const PaperWire& archived = papers->at(2);
  EXPECT_EQ(archived.title(), QString());
  EXPECT_EQ(describe(archived.authors()), json("[]"));
  EXPECT_EQ(describe(archived.versions()), json("[]"));
  EXPECT_EQ(archived.archivedAt(), QStringLiteral("2024-04-02T09:30:00+02:00"));
  EXPECT_EQ(archived.pdfUnavailableReason(), QStringLiteral("publisher_paywall"));

  // The same paper record nested in other answers of the library.
  const auto pairs = answer<DuplicatePaperPageWire>(fixture, "duplicates").pairs();
  ASSERT_TRUE(pairs && pairs->size() == 1);
  EXPECT_EQ(collect(pairs->at(0).papers(), &PaperWire::versionLabel),
            json(R"(["NeurIPS camera-ready", "arXiv v1"])"));
  EXPECT_EQ(pairs->at(0).recommendedPaperId(), 101);
  EXPECT_EQ(pairs->at(0).versionCandidate(), true);

  const auto bulk = answer<BulkResultWire>(fixture, "bulk");
  EXPECT_EQ(bulk.done(), 4);
  EXPECT_EQ(collect(bulk.failed(), &BulkFailureWire::paperId), json("[188, null]"));  // "190" is text
  EXPECT_EQ(collect(bulk.failed(), &BulkFailureWire::reason),
            json(R"(["The paper is in the bin", "Not found"])"));

  const auto linked = answer<LinkPaperVersionsResponseWire>(fixture, "link_versions");
  EXPECT_EQ(linked.primaryPaperId(), 101);
  ASSERT_TRUE(linked.paper());
  EXPECT_EQ(linked.paper()->versionCount(), 2);
}

void collectTree(const FolderNodeWire& node, int depth, QStringList& out) {
  out.append(QString(depth * 2, u' ') + node.name().value_or(QStringLiteral("?")));
  for (const auto& child : node.children().value_or(QList<FolderNodeWire>()))
    collectTree(child, depth + 1, out);
}

TEST(WireFamilies, FoldersCountsAndSearchNavigateTheirNesting) {
  const auto fixture = test::wireFixture("folders.json");

  // The folder tree nests the same record at every depth.
  const auto roots = answerList<FolderNodeWire>(fixture, "tree");
  QStringList outline;
  for (const auto& root : roots) collectTree(root, 0, outline);
  ASSERT_THAT(outline, ::testing::ElementsAre("Reading group", "  Week 1", "  Week 2", "    Optional reading",
                                              "Thesis"));
  const auto week2 = roots.at(0).children()->at(1);
  EXPECT_EQ(week2.parentId(), 12);
  EXPECT_EQ(week2.paperCount(), std::nullopt);  // sent as text
  EXPECT_EQ(roots.at(0).parentId(), std::nullopt);
  EXPECT_EQ(roots.at(1).children(), std::nullopt);  // null, unlike the empty list of a leaf
  EXPECT_EQ(describe(roots.at(0).children()->at(0).children()), json("[]"));

  // Folder counts are a map keyed by folder id; the bare number for "13" is dropped.
  const auto counts = answer<LibraryCountsWire>(fixture, "counts");
  EXPECT_EQ(counts.all(), 128);
  EXPECT_EQ(counts.unfiled(), 41);
  const auto folders = counts.folders();
  ASSERT_TRUE(folders);
  ASSERT_THAT(folders->keys(), ::testing::ElementsAre("12", "14", "21"));
  EXPECT_EQ(folders->find(QStringLiteral("12"))->total(), 9);
  EXPECT_EQ(folders->find(QStringLiteral("12"))->direct(), 3);
  EXPECT_EQ(folders->find(QStringLiteral("21"))->total(), 2);  // 2.0
  EXPECT_FALSE(folders->contains(QStringLiteral("13")));
  EXPECT_EQ(collect(counts.tags(), &TagCountWire::count), json("[12, 3]"));
  // A topic level is a name; the numeric level of the last topic reads absent.
  EXPECT_EQ(collect(counts.topics(), &LibraryTopicCountWire::level), json(R"(["topic", "field", null])"));
  EXPECT_EQ(collect(counts.languages(), &LanguageCountWire::code), json(R"(["en", "de"])"));
  EXPECT_EQ(collect(counts.methodologies(), &LibraryMethodologyCountWire::count), json("[30, 4]"));

  // A smart folder's filter tree and sort are kept as the service's objects.
  const auto smart = answer<SmartFolderWire>(fixture, "smart_folder");
  ASSERT_TRUE(smart.filter() && smart.sort());
  EXPECT_EQ((*smart.filter())->at("rules").size(), 2U);
  EXPECT_EQ(smart.sort()->json(), json(R"({"field": "added", "direction": "desc"})"));

  const auto search = answer<AdvancedSearchResponseWire>(fixture, "search");
  EXPECT_EQ(search.matchTotal(), 7);
  const auto results = search.results();
  ASSERT_TRUE(results && results->size() == 2);
  EXPECT_EQ(describe(results->at(0).authors()), json(R"(["Ashish Vaswani", "Noam Shazeer", "Niki Parmar"])"));
  const auto hits = results->at(0).hits();
  ASSERT_TRUE(hits && hits->size() == 2);
  EXPECT_EQ(hits->at(0).section(), QStringLiteral("3.2 Attention"));
  // Highlight ranges are lists of integer pairs; a non-list row and non-numbers are dropped.
  EXPECT_EQ(describe(hits->at(0).marks()), json("[[3, 12], [40, 45]]"));
  EXPECT_EQ(describe(hits->at(1).marks()), json("[[0, 9], [10, 12]]"));
  EXPECT_EQ(hits->at(1).page(), std::nullopt);
  EXPECT_EQ(describe(results->at(1).hits()), json("[]"));
  ASSERT_TRUE(search.facets());
  EXPECT_EQ(collect(search.facets()->tags(), &AdvancedSearchTagWire::name),
            json(R"(["transformers", "to-cite"])"));
}

TEST(WireFamilies, AnnotationsCarryRepliesAndKeepTheirGeometryWhole) {
  const auto fixture = test::wireFixture("annotations.json");
  const auto annotations = answerList<AnnotationWire>(fixture, "annotations");
  ASSERT_EQ(annotations.size(), 2);

  const auto& highlight = annotations.at(0);
  EXPECT_EQ(highlight.kind(), QStringLiteral("highlight"));
  EXPECT_EQ(highlight.page(), 4);
  EXPECT_EQ(highlight.isMine(), true);
  EXPECT_EQ(describe(highlight.tags()), json(R"(["definition", "core"])"));
  // The geometry record has no getters: it is the service's object, shared.
  ASSERT_TRUE(highlight.geometry());
  EXPECT_EQ(&highlight.geometry()->json(), &fixture->at("annotations").at(0).at("geometry"));
  EXPECT_EQ(highlight.geometry()->json().at("rects").size(), 2U);
  ASSERT_EQ(collect(highlight.replies(), &ReplyWire::authorName), json(R"(["Tomás Ruiz", "Mira Okafor"])"));
  EXPECT_EQ(highlight.replies()->at(1).body(), QStringLiteral("Agreed 👍"));
  EXPECT_EQ(highlight.resolvedAt(), std::nullopt);

  const auto& note = annotations.at(1);
  EXPECT_EQ(note.page(), 7);                 // "7", as older clients wrote it
  EXPECT_EQ(note.geometry(), std::nullopt);  // a list
  EXPECT_EQ(note.replies(), std::nullopt);
  EXPECT_EQ(note.clientId(), std::nullopt);
  EXPECT_EQ(note.resolvedAt(), QStringLiteral("2024-03-05T10:00:00Z"));

  const auto devices = answerList<DeviceWire>(fixture, "devices");
  EXPECT_EQ(collect(devices, &DeviceWire::current), json("[true, null]"));
  EXPECT_EQ(collect(devices, &DeviceWire::kind), json(R"(["desktop", "tablet"])"));
}

TEST(WireFamilies, PaperRecordReadsProvenanceMapAndNestedLinks) {
  const auto fixture = test::wireFixture("paper_record.json");
  const auto record = answer<PaperRecordWire>(fixture, "record");

  // The record's own version is an opaque text; the sync version is a number.
  EXPECT_EQ(record.version(), QStringLiteral("3f2a9c1e"));
  EXPECT_EQ(record.syncVersion(), 14);
  EXPECT_EQ(record.citeKey(), QStringLiteral("vaswani2017attention"));
  // The venue is plain text here, unlike the venue object of the library listing.
  EXPECT_EQ(record.venue(), QStringLiteral("Advances in Neural Information Processing Systems"));

  EXPECT_EQ(collect(record.authors(), &RecordAuthorWire::name),
            json(R"(["Ashish Vaswani", "Noam Shazeer", "Łukasz Kaiser"])"));
  EXPECT_EQ(collect(record.authors(), &RecordAuthorWire::position), json("[1, 2, 5]"));
  EXPECT_EQ(collect(record.authors(), &RecordAuthorWire::orcid), json("[null, null, null]"));
  EXPECT_EQ(collect(record.funding(), &RecordFundingWire::grant), json(R"(["ERC-2019-STG 850529", null])"));
  EXPECT_EQ(describe(record.keywords()), json(R"(["attention", "transformer", "machine translation"])"));

  // Two levels down: links, then the stored PDF.
  ASSERT_TRUE(record.links());
  EXPECT_EQ(record.links()->doiUrl(), QStringLiteral("https://doi.org/10.48550/arXiv.1706.03762"));
  ASSERT_TRUE(record.links()->pdf());
  EXPECT_EQ(record.links()->pdf()->filename(), QStringLiteral("vaswani2017.pdf"));
  EXPECT_EQ(record.links()->pdf()->size(), 2215936);
  ASSERT_TRUE(record.stats());
  EXPECT_EQ(record.stats()->references(), 40);

  // Provenance maps field names to records, in the service's order; the entry
  // that is a bare text is dropped.
  const auto provenance = record.provenance();
  ASSERT_TRUE(provenance);
  EXPECT_THAT(provenance->keys(), ::testing::ElementsAre("title", "doi", "year"));
  const FieldProvenanceWire* doi = provenance->find(QStringLiteral("doi"));
  ASSERT_NE(doi, nullptr);
  EXPECT_EQ(doi->source(), QStringLiteral("manual"));
  EXPECT_EQ(doi->editedByName(), QStringLiteral("Mira Okafor"));
  EXPECT_EQ(provenance->find(QStringLiteral("title"))->editedAt(), std::nullopt);
  EXPECT_EQ(provenance->find(QStringLiteral("venue")), nullptr);

  EXPECT_EQ(record.isbn(), std::nullopt);
  EXPECT_EQ(record.conferenceLocation(), QStringLiteral("Long Beach, CA, USA"));
}

TEST(WireFamilies, PaperDetailResourcesReadTheirListsAndTables) {
  const auto fixture = test::wireFixture("paper_detail.json");

  const auto collection = answer<PaperSummaryCollectionWire>(fixture, "summaries");
  EXPECT_EQ(collection.preferredLanguage(), QStringLiteral("de"));
  EXPECT_EQ(collect(collection.jobs(), &PaperSummaryJobWire::language), json(R"(["de"])"));
  const auto summaries = collection.summaries();
  ASSERT_TRUE(summaries && summaries->size() == 1);
  const SummaryWire& summary = summaries->at(0);
  EXPECT_EQ(summary.languageName(), QStringLiteral("English"));
  EXPECT_EQ(describe(summary.keyFindings()).size(), 2U);
  EXPECT_EQ(describe(summary.weaknesses()), json(R"(["Little analysis of attention heads"])"));
  EXPECT_EQ(describe(summary.futureWork()), json("[]"));
  // A result value sent as a number is not text.
  EXPECT_EQ(collect(summary.reportedResults(), &ReportedResultWire::value), json(R"(["28.4", null])"));
  EXPECT_EQ(summary.isStale(), false);

  const auto files = answer<PaperAttachmentsWire>(fixture, "attachments");
  ASSERT_TRUE(files.main());
  EXPECT_EQ(files.main()->sizeBytes(), 2215936);
  EXPECT_EQ(files.main()->indexed(), true);
  EXPECT_EQ(collect(files.attachments(), &AttachmentWire::sizeBytes), json("[1048576, null]"));
  EXPECT_EQ(collect(files.attachments(), &AttachmentWire::addedByMe), json("[true, false]"));

  const auto exhibits = answer<PaperExhibitsWire>(fixture, "exhibits");
  EXPECT_EQ(exhibits.extractionMethod(), QStringLiteral("grobid"));
  EXPECT_EQ(collect(exhibits.equations(), &PaperEquationWire::labels), json(R"j([["(1)"]])j"));
  const auto tables = exhibits.tables();
  ASSERT_TRUE(tables && tables->size() == 1);
  // Table rows are lists of cell texts: the row sent as one text and the
  // numeric cell are dropped.
  EXPECT_EQ(describe(tables->at(0).rows()), json(R"j([["Model", "BLEU EN-DE", "BLEU EN-FR"],
                                                        ["Transformer (big)", "28.4", "41.8"],
                                                        ["ByteNet"]])j"));
  EXPECT_EQ(tables->at(0).pageEnd(), 8);

  EXPECT_EQ(collect(answerList<PaperImageWire>(fixture, "images"), &PaperImageWire::pageNumber),
            json("[3, 4]"));

  const auto significance = answer<SignificanceWire>(fixture, "significance");
  EXPECT_EQ(significance.band(), QStringLiteral("high"));
  const auto factors = significance.factors();
  ASSERT_TRUE(factors && factors->size() == 2);
  // Weights are real numbers even when sent as a whole number.
  EXPECT_EQ(collect(factors, &SignificanceFactorWire::weight), json("[1.0, 0.5]"));
  EXPECT_TRUE(collect(factors, &SignificanceFactorWire::weight).at(0).is_number_float());
  EXPECT_EQ(collect(factors, &SignificanceFactorWire::value), json("[98213, null]"));

  const auto quote = answer<PaperTranslationQuoteWire>(fixture, "translation_quote");
  EXPECT_EQ(quote.credits(), 12);
  EXPECT_DOUBLE_EQ(quote.estimatedCostUsd().value_or(0), 0.37);
  EXPECT_EQ(quote.estimatedOutputTokens(), 21000);

  const auto notes = answerList<PaperNoteWire>(fixture, "notes");
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(describe(notes.at(0).pages()), json("[4, 5]"));
}

TEST(WireFamilies, ReferencesCitationStatsAndStyledCitationsNest) {
  const auto fixture = test::wireFixture("references.json");

  const auto references = answerList<StoredReferenceWire>(fixture, "references");
  ASSERT_EQ(collect(references, &StoredReferenceWire::inLibrary), json("[true, false]"));
  EXPECT_EQ(collect(references, &StoredReferenceWire::matchedFileId), json("[140, null]"));
  EXPECT_EQ(collect(references, &StoredReferenceWire::matchConfidence), json("[0.97, 1.0]"));
  EXPECT_EQ(collect(references, &StoredReferenceWire::year), json("[2014, null]"));  // "2016"
  EXPECT_EQ(describe(references.at(0).authors()), json(R"(["D. Bahdanau", "K. Cho", "Y. Bengio"])"));

  const auto stats = answer<CitationStatsWire>(fixture, "citation_stats");
  EXPECT_EQ(stats.total(), 98213);
  EXPECT_EQ(collect(stats.perYear(), &YearCountWire::year), json("[2018, 2019, 2020]"));
  EXPECT_EQ(collect(stats.perYear(), &YearCountWire::count), json("[1500, 6200, 14800]"));
  EXPECT_EQ(collect(stats.top(), &CitingWorkWire::inLibraryPaperId), json("[152, null]"));
  EXPECT_EQ(collect(stats.top(), &CitingWorkWire::authorsShort),
            json(R"(["Devlin et al.", "Beltagy et al."])"));

  const auto profile = answer<AuthorProfileWire>(fixture, "author_profile");
  EXPECT_EQ(profile.hIndex(), 32);
  EXPECT_EQ(profile.orcid(), std::nullopt);
  EXPECT_EQ(describe(profile.interests()), json(R"(["Deep learning", "Machine translation"])"));
  EXPECT_EQ(collect(profile.works(), &AuthorWorkWire::inProjectPaperId), json("[101, null]"));

  const auto citation = answer<PaperCitationWire>(fixture, "citation");
  EXPECT_EQ(citation.provisional(), false);
  EXPECT_EQ(describe(citation.missing()), json(R"(["pages"])"));
  const auto styles = citation.styles();
  ASSERT_TRUE(styles && styles->size() == 2);
  // The formatted runs put together give the plain text; one run is italic.
  const StyledCitationWire& apa = styles->at(0);
  QString joined;
  for (const auto& run : apa.runs().value_or(QList<TextRunWire>())) joined += run.text().value_or(QString());
  EXPECT_EQ(joined, apa.text());
  EXPECT_EQ(collect(apa.runs(), &TextRunWire::italic), json("[false, true, false]"));
  EXPECT_EQ(collect(apa.inText(), &InTextFormWire::text),
            json(R"j(["(Vaswani et al., 2017)", "Vaswani et al. (2017)"])j"));
  // The IEEE style sent its runs as one text: no runs, the rest still reads.
  EXPECT_EQ(styles->at(1).runs(), std::nullopt);
  EXPECT_EQ(collect(styles->at(1).inText(), &InTextFormWire::label), json(R"(["Numeric"])"));
}

}  // namespace
}  // namespace quorvel
