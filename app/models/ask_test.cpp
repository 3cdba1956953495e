/*
 * Pins how the Ask models read JSON: scopes, threads, questions, answers, citations, retrieval
 * logs, scope options and quotes. Most tests parse a literal, then compare getters, and many
 * literals hold missing or wrongly typed members on purpose to fix the defaults and the skipping
 * rules. The table-driven suites hand test::CaseName() to gtest as the name generator. kThread is
 * shared by two tests, so an edit to it has to suit both.
 */
#include "models/ask.h"

#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/json_helpers.h"
#include "models/skipped_element.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

// --- AskScope -----------------------------------------------------------------------

struct ScopeJsonCase {
  const char* name;
  AskScope scope;
  // Compared character for character with dump(), so it must stay compact and in member order.
  const char* json;
};

class AskScopeJsonTest : public ::testing::TestWithParam<ScopeJsonCase> {};

TEST_P(AskScopeJsonTest, SendsAllFourMembersInOrderAndReadsBack) {
  // Comparing text and not parsed values pins the member order too. It needs a Json that keeps
  // insertion order: sorted keys would put "file_ids" first.
  EXPECT_EQ(GetParam().scope.toJson().dump(), GetParam().json);
  const auto back = AskScope::fromJson(Json::parse(GetParam().json));
  // Equality ignores the order of the ids, so this check alone would pass if reading shuffled
  // them.
  EXPECT_EQ(back, GetParam().scope);
  EXPECT_EQ(back.fileIds(), GetParam().scope.fileIds());  // order kept through the round trip
}

// The Papers case repeats 3 to show that ids are neither sorted nor stripped of repeats on the way
// out or back.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AskScopeJsonTest,
    ::testing::Values(
        ScopeJsonCase{"Library", AskScope(),
                      R"({"kind":"library","folder_id":null,"include_subfolders":false,"file_ids":[]})"},
        ScopeJsonCase{"FolderWithSubfolders", AskScope::folder(12),
                      R"({"kind":"folder","folder_id":12,"include_subfolders":true,"file_ids":[]})"},
        ScopeJsonCase{"FolderOnly", AskScope::folder(12, false),
                      R"({"kind":"folder","folder_id":12,"include_subfolders":false,"file_ids":[]})"},
        ScopeJsonCase{"Paper", AskScope::paper(5),
                      R"({"kind":"paper","folder_id":null,"include_subfolders":false,"file_ids":[5]})"},
        ScopeJsonCase{"Papers", AskScope::papers({3, 1, 3}),
                      R"({"kind":"papers","folder_id":null,"include_subfolders":false,"file_ids":[3,1,3]})"}),
    test::CaseName());

// An empty object must equal the default scope member by member, and wrongly typed members must
// not make the whole read fail.
TEST(AskScope, ReadsLenientlyAndKeepsUnknownKinds) {
  const auto empty = AskScope::fromJson(Json::object());
  EXPECT_EQ(empty.kind(), "library");
  EXPECT_EQ(empty.folderId(), std::nullopt);
  EXPECT_FALSE(empty.includeSubfolders());
  EXPECT_TRUE(empty.fileIds().isEmpty());

  // Each member is loose in its own way: the kind is unknown but kept, the flag is the text "true"
  // and so not true, the id "2" is text and skipped, and 3.7 is cut to 3.
  const auto loose = AskScope::fromJson(
      Json::parse(R"({"kind": "tag", "include_subfolders": "true", "file_ids": [1, "2", 3.7]})"));
  EXPECT_EQ(loose.kind(), "tag");
  EXPECT_FALSE(loose.includeSubfolders());
  EXPECT_THAT(loose.fileIds(), ElementsAre(1, 3));
}

struct ScopeEqualityCase {
  const char* name;
  AskScope a;
  AskScope b;
  // The answer expected from a == b and also from b == a.
  bool equal;
};

class AskScopeEqualityTest : public ::testing::TestWithParam<ScopeEqualityCase> {};

// Hashes are compared for equal pairs alone, because unequal scopes may collide: {1, 1, 2} and {1,
// 2, 2} have the same kind and the same number of ids, so they hash alike.
TEST_P(AskScopeEqualityTest, IsSymmetricAndHashesConsistently) {
  const auto& [name, a, b, equal] = GetParam();
  EXPECT_EQ(a == b, equal);
  EXPECT_EQ(b == a, equal);
  if (equal) {
    EXPECT_EQ(qHash(a), qHash(b));
  }
}

// Each unequal pair isolates one reason: the length, the repeats, the kind, the subfolder flag or
// the folder id. PaperAgainstPapers holds the same id list on both sides, so the kind alone
// decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, AskScopeEqualityTest,
    ::testing::Values(
        ScopeEqualityCase{"OrderDoesNotMatter", AskScope::papers({1, 2}), AskScope::papers({2, 1}), true},
        ScopeEqualityCase{"LongerList", AskScope::papers({1, 2}), AskScope::papers({1, 2, 3}), false},
        // Same length, every id of the second in the first, but not the reverse:
        // a plain "contains" check answers differently each way round.
        ScopeEqualityCase{"RepeatsAgainstDistinct", AskScope::papers({1, 1, 2}), AskScope::papers({1, 2, 3}),
                          false},
        ScopeEqualityCase{"DifferentRepeats", AskScope::papers({1, 1, 2}), AskScope::papers({1, 2, 2}),
                          false},
        ScopeEqualityCase{"SameRepeats", AskScope::papers({2, 1, 1}), AskScope::papers({1, 2, 1}), true},
        ScopeEqualityCase{"PaperAgainstPapers", AskScope::paper(5), AskScope::papers({5}), false},
        ScopeEqualityCase{"SubfolderFlag", AskScope::folder(4), AskScope::folder(4, false), false},
        ScopeEqualityCase{"FolderId", AskScope::folder(4), AskScope::folder(5), false},
        ScopeEqualityCase{"LibraryFromJson", AskScope(), AskScope::fromJson(Json::object()), true}),
    test::CaseName());

TEST(AskScope, ScopesDifferingInOrderShareASetEntry) {
  // The set needs both halves of the contract: the first two scopes must hash alike to meet, then
  // compare equal to merge. With the folder that leaves two entries.
  QSet<AskScope> scopes{AskScope::papers({1, 2}), AskScope::papers({2, 1}), AskScope::folder(3)};
  EXPECT_EQ(scopes.size(), 2);
}

// --- threads ------------------------------------------------------------------------

// A thread as the service opens it.
const char* const kThread = R"({
  "id": "t-1", "title": "", "scope": {"kind": "folder", "folder_id": 8, "include_subfolders": true},
  "scope_label": "Folder: RL", "pinned": true, "credits_spent": 14, "question_count": 2,
  "scope_summary": {"label": "RL", "folder_name": "RL", "total": 31, "papers": [{"title": "A"}, {"title": 2}, 5]},
  "can_continue": false, "cannot_continue_reason": "The thread is archived.",
  "questions": [
    {"id": "q-1", "ordinal": 1, "text": "What works?",
     "answer": {"id": "a-1", "status": "complete", "text": "Policy gradients [1].\n\nNo evidence [No source].",
                "citations": [{"marker": 1, "paper_title": "PG", "quote": "We show", "page": 3, "score": 0.82,
                               "is_abstract": true, "first_author": "Sutton", "year": 1999, "passage_id": 77}],
                "follow_ups": ["Why?", 3], "retrieved_count": 12, "credits_charged": 7}},
    {"ordinal": 2, "text": "A question without an id"},
    {"id": "q-3", "ordinal": 3, "text": "Narrower", "scope": {"kind": "paper", "file_ids": [5]}}
  ]
})";

// Walks the whole tree once, from the thread through its summary and questions down to one
// citation. The stray values in kThread (a number among papers, follow-ups of mixed type, a
// question without an id) must cost no more than themselves.
TEST(Conversation, ReadsARealisticThread) {
  const auto thread = Conversation::fromJson(object(kThread));
  EXPECT_EQ(thread.id(), "t-1");
  EXPECT_EQ(thread.title(), "");  // an empty title is kept
  EXPECT_EQ(thread.scope(), AskScope::folder(8, true));
  EXPECT_EQ(thread.scopeLabel(), "Folder: RL");
  EXPECT_TRUE(thread.pinned());
  EXPECT_EQ(thread.creditsSpent(), 14);
  EXPECT_FALSE(thread.canContinue());
  EXPECT_EQ(thread.cannotContinueReason(), "The thread is archived.");

  const auto summary = thread.scopeSummary();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->total(), 31);
  EXPECT_EQ(summary->folderName(), "RL");
  // Of three entries the bare 5 is no object and is dropped, while {"title": 2} stays as a paper
  // with an empty title.
  ASSERT_EQ(summary->papers().size(), 2);
  EXPECT_EQ(summary->papers()[1].title(), "");
  // The summary carries no scope of its own and reads as the whole library. It does not inherit
  // folder 8 from the thread.
  EXPECT_EQ(summary->scope(), AskScope());

  // The question without a text id is left out; the others survive.
  ASSERT_EQ(thread.questions().size(), 2);
  const auto& first = thread.questions()[0];
  // A question without a scope gives none, not the whole library, so a caller can tell that it
  // named no scope of its own.
  EXPECT_EQ(first.scope(), std::nullopt);
  ASSERT_TRUE(first.answer().has_value());
  const auto& answer = *first.answer();
  EXPECT_TRUE(answer.isComplete());
  // The 3 in the list is not text and is left out.
  EXPECT_THAT(answer.followUps(), ElementsAre("Why?"));
  EXPECT_EQ(answer.retrievedCount(), 12);
  // The JSON names neither version nor versions; both default to 1, not 0.
  EXPECT_EQ(answer.version(), 1);
  EXPECT_EQ(answer.versions(), 1);
  // The blank line in the answer's text separates the two paragraphs.
  ASSERT_EQ(answer.paragraphs().size(), 2);
  // "Policy gradients [1]." splits into the words before the marker, at index 0, and the citation
  // at index 1, which carries marker 1 and no text.
  EXPECT_EQ(answer.paragraphs()[0][1], (AnswerSegment{AnswerSegment::Kind::citation, {}, 1}));
  const auto citation = answer.citation(1);
  ASSERT_TRUE(citation.has_value());
  EXPECT_EQ(citation->paperTitle(), "PG");
  EXPECT_EQ(citation->page(), 3);
  // The score is optional; value_or(0) turns a missing one into a failed comparison instead of a
  // read of an empty optional.
  EXPECT_DOUBLE_EQ(citation->score().value_or(0), 0.82);
  EXPECT_TRUE(citation->isAbstract());
  EXPECT_EQ(citation->passageId(), 77);
  // Lookup goes by marker, and a marker with no citation gives none.
  EXPECT_EQ(answer.citation(2), std::nullopt);
  // Index 1 is q-3, because the question without an id has already gone. Its scope omits the
  // folder and the flag and still equals a paper scope.
  EXPECT_EQ(thread.questions()[1].scope(), AskScope::paper(5));
}

// A missing title becomes "Untitled thread", unlike the empty one in kThread, which is kept. A
// scope summary that is an array counts as absent, and a thread may be continued unless told
// otherwise.
TEST(Conversation, DefaultsOverAMinimalThread) {
  const auto thread = Conversation::fromJson(object(R"({"id": "t-2", "scope_summary": [1]})"));
  EXPECT_EQ(thread.title(), "Untitled thread");
  EXPECT_EQ(thread.scope(), AskScope());
  EXPECT_EQ(thread.scopeSummary(), std::nullopt);
  EXPECT_TRUE(thread.canContinue());
  EXPECT_FALSE(thread.pinned());
  EXPECT_TRUE(thread.questions().isEmpty());
}

// The arguments are the pinned flag, the title and, optionally, the credits spent.
TEST(Conversation, WithChangesCopiesRawAndLeavesTheOriginal) {
  const auto thread = Conversation::fromJson(object(kThread));
  const auto renamed = thread.withChanges(false, QStringLiteral("Renamed"));
  EXPECT_EQ(renamed.title(), "Renamed");
  EXPECT_FALSE(renamed.pinned());
  EXPECT_EQ(renamed.creditsSpent(), 14);  // no credits given: left as it was
  EXPECT_EQ(renamed.questions().size(), thread.questions().size());
  EXPECT_EQ(thread.title(), "");
  EXPECT_TRUE(thread.pinned());
  // The raw object is checked as well as the getters: a copy that wrote into the original's JSON
  // would show here.
  EXPECT_EQ((*thread.raw())["title"], "");

  EXPECT_EQ(thread.withChanges(true, QStringLiteral("T"), 20).creditsSpent(), 20);

  const auto emptied = thread.copyWithQuestions({});
  // The count in the raw JSON follows the new list, so an empty list sets it to 0 while the
  // original keeps its 2.
  EXPECT_EQ((*emptied.raw())["question_count"], 0);
  EXPECT_TRUE(emptied.questions().isEmpty());
  EXPECT_EQ(emptied.title(), thread.title());
  EXPECT_EQ((*thread.raw())["question_count"], 2);
}

struct RequiredIdCase {
  const char* name;
  // Runs one reader on the object. The value read is thrown away, since the test asks only whether
  // reading throws.
  std::function<void(JsonPtr)> build;
};

class AskRequiredIdTest : public ::testing::TestWithParam<RequiredIdCase> {};

// The inputs carry both "id" and "answer_id", so the same objects serve readers keyed by either. A
// missing id and a numeric id throw, but an empty text passes: the rule is that the id is text,
// not that it is non-empty.
TEST_P(AskRequiredIdTest, RefusesAnObjectWithoutItsTextId) {
  EXPECT_THROW(GetParam().build(object(R"({"title": "x"})")), JsonTypeError);
  EXPECT_THROW(GetParam().build(object(R"({"id": 4, "answer_id": 4})")), JsonTypeError);
  EXPECT_NO_THROW(GetParam().build(object(R"({"id": "", "answer_id": ""})")));
}

INSTANTIATE_TEST_SUITE_P(
    Values, AskRequiredIdTest,
    ::testing::Values(RequiredIdCase{"Summary", [](JsonPtr j) { (void)ConversationSummary::fromJson(j); }},
                      RequiredIdCase{"Conversation", [](JsonPtr j) { (void)Conversation::fromJson(j); }},
                      RequiredIdCase{"Question", [](JsonPtr j) { (void)AskQuestion::fromJson(j); }},
                      RequiredIdCase{"Answer", [](JsonPtr j) { (void)Answer::fromJson(j); }},
                      RequiredIdCase{"CitationDetail", [](JsonPtr j) { (void)CitationDetail::fromJson(j); }},
                      RequiredIdCase{"RetrievalLog", [](JsonPtr j) { (void)RetrievalLog::fromJson(j); }}),
    test::CaseName());

// An answer object is read strictly, and its error passes up through the question. An answer that
// is no object at all, such as the text "pending", reads as no answer yet.
TEST(AskQuestion, AnAnswerWithoutIdFailsItsQuestion) {
  EXPECT_THROW(AskQuestion::fromJson(object(R"({"id": "q", "answer": {"status": "complete"}})")),
               JsonTypeError);
  EXPECT_EQ(AskQuestion::fromJson(object(R"({"id": "q", "answer": "pending"})")).answer(), std::nullopt);
}

// Records what list readers leave out while it lives.
struct SkippedElementLog {
  SkippedElementLog() {
    // The reporter captures this object's address, so the log must stay in place while it is
    // installed.
    setSkippedElementReporter([this](const SkippedElement& skipped) { reports.append(skipped); });
  }
  // Puts an empty reporter in place, so that nothing calls into a destroyed log. It does not
  // restore a reporter that was set earlier, so two logs should not overlap.
  ~SkippedElementLog() { setSkippedElementReporter({}); }
  // The positions in the source list of the elements left out, in the order they were reported.
  [[nodiscard]] QList<qsizetype> places() const {
    QList<qsizetype> out;
    for (const auto& report : reports) out.append(report.index);
    return out;
  }
  QList<SkippedElement> reports;
};

// Elements 0 and 3 are readable, 1 lacks its id and 2 is plain text. Threads 0 and 1 of the result
// therefore come from positions 0 and 3.
TEST(ConversationSummary, ReadsListedThreadsAndSkipsBrokenOnes) {
  // Must exist before the list is read, or the losses would go unrecorded.
  const SkippedElementLog skipped;
  const auto list = shareJson(Json::parse(R"([
    {"id": "t-1", "title": "First", "scope_label": "Whole library", "is_mine": false, "question_count": 3.2,
     "last_used_at": "2024-02-01T10:00:00Z", "created_at": "2024-01-01T10:00:00Z"},
    {"title": "No id"},
    "junk",
    {"id": "t-3", "scope_short": "RL", "archived_at": "2024-03-01", "last_used_at": "soon",
     "created_at": "2024-01-05T00:00:00Z"}
  ])"));
  const auto threads = ConversationSummary::listFromJson(list);
  ASSERT_EQ(threads.size(), 2);
  EXPECT_EQ(threads[0].title(), "First");
  EXPECT_EQ(threads[0].scopeShort(), "Whole library");  // falls back to the label
  EXPECT_FALSE(threads[0].isMine());
  // A count of 3.2 is cut to a whole number.
  EXPECT_EQ(threads[0].questionCount(), 3);
  // The last use wins over the earlier creation time. Both sides are compared in UTC, so the
  // machine's time zone does not matter.
  EXPECT_EQ(threads[0].sortTime().toUTC(), QDateTime(QDate(2024, 2, 1), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(threads[1].title(), "Untitled thread");
  EXPECT_EQ(threads[1].scopeShort(), "RL");
  // A thread that does not say whose it is counts as the user's own.
  EXPECT_TRUE(threads[1].isMine());
  // A date without a time is enough to mark the thread archived.
  EXPECT_TRUE(threads[1].archivedAt().has_value());
  // An unparsable last use falls back to the creation time.
  EXPECT_EQ(threads[1].sortTime().toUTC(), QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC));
  // A thread without an id cannot be opened: left out, and each loss reported.
  EXPECT_EQ(skipped.places(), (QList<qsizetype>{1, 2}));
  EXPECT_EQ(skipped.reports[0].list, "Ask threads");
  EXPECT_EQ(skipped.reports[0].reason, "its \"id\" is missing or not text");
  EXPECT_EQ(skipped.reports[1].reason, "it is not an object");
  // An object where a list belongs gives no threads, and adds the third report counted on the next
  // line.
  EXPECT_TRUE(ConversationSummary::listFromJson(shareJson(Json::object())).isEmpty());
  EXPECT_EQ(skipped.places().size(), 3);
}

// With neither a last use nor a creation time the sort time is still a valid moment, the epoch,
// expressed in local time.
TEST(ConversationSummary, SortTimeDefaultsToTheEpoch) {
  const auto summary = ConversationSummary::fromJson(object(R"({"id": "t"})"));
  EXPECT_EQ(summary.sortTime().toMSecsSinceEpoch(), 0);
  EXPECT_EQ(summary.sortTime().timeSpec(), Qt::LocalTime);
}

struct AnswerStatusCase {
  const char* name;
  const char* json;
  // The expected answers of the four status getters, in the order the test checks them. At most
  // one is true in each case.
  bool writing, complete, stopped, failed;
};

class AnswerStatusTest : public ::testing::TestWithParam<AnswerStatusCase> {};

TEST_P(AnswerStatusTest, ComparesStatusExactly) {
  const auto answer = Answer::fromJson(object(GetParam().json));
  EXPECT_EQ(answer.isWriting(), GetParam().writing);
  EXPECT_EQ(answer.isComplete(), GetParam().complete);
  EXPECT_EQ(answer.isStopped(), GetParam().stopped);
  EXPECT_EQ(answer.isFailed(), GetParam().failed);
}

// A missing status counts as still writing. "Complete" with a capital matches none of the four, so
// code that branches on these getters has to cope with an answer that is in no known state.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerStatusTest,
    ::testing::Values(
        AnswerStatusCase{"Missing", R"({"id": "a"})", true, false, false, false},
        AnswerStatusCase{"Complete", R"({"id": "a", "status": "complete"})", false, true, false, false},
        AnswerStatusCase{"CapitalComplete", R"({"id": "a", "status": "Complete"})", false, false, false,
                         false},
        AnswerStatusCase{"Stopped", R"({"id": "a", "status": "stopped"})", false, false, true, false},
        AnswerStatusCase{"Failed", R"({"id": "a", "status": "failed", "error": "x"})", false, false, false,
                         true}),
    test::CaseName());

// --- citation detail and retrieval --------------------------------------------------

TEST(CitationDetail, ReadsDetailAndDefaultsItsLocus) {
  // The first object mixes good and bad elements in its lists: the folder 1 is not text and the
  // last entry of "also" is no object, so one of each survives. The second has just its id.
  const auto detail = CitationDetail::fromJson(object(R"({
    "answer_id": "a-1", "marker": 2, "paper_title": "PG", "hit": "the passage", "before": "b", "after": "a",
    "locus": {"page": 4, "section": "Results", "is_abstract": false}, "in_library": false,
    "folders": ["RL", 1], "authors": ["Sutton", "Barto"], "cite_key": "sutton1999", "paper_id": 7,
    "also": [{"text": "another", "score": 1, "locus": {"page": 5}}, 3]})"));
  EXPECT_EQ(detail.marker(), 2);
  EXPECT_EQ(detail.locus(), (AskLocus{4, QStringLiteral("Results"), false}));
  EXPECT_EQ(detail.hit(), "the passage");
  EXPECT_FALSE(detail.inLibrary());
  EXPECT_THAT(detail.folders(), ElementsAre("RL"));
  EXPECT_EQ(detail.citeKey(), "sutton1999");
  ASSERT_EQ(detail.also().size(), 1);
  EXPECT_EQ(detail.also()[0].locus().page, 5);
  // A whole number in the JSON is accepted as a score.
  EXPECT_DOUBLE_EQ(detail.also()[0].score().value_or(0), 1.0);

  const auto bare = CitationDetail::fromJson(object(R"({"answer_id": "a-1"})"));
  // A missing locus reads as a default one, not as an absent value, and a paper counts as in the
  // library unless the JSON says false.
  EXPECT_EQ(bare.locus(), AskLocus());
  EXPECT_TRUE(bare.inLibrary());
}

// The row with rank 2 comes first and must stay first: rows follow the JSON and are not sorted by
// rank.
TEST(RetrievalLog, ReadsRowsInOrder) {
  const auto log = RetrievalLog::fromJson(object(R"({
    "answer_id": "a-1", "scope_label": "Whole library", "papers_in_scope": 40, "passages_indexed": 900,
    "read": 25, "papers_read": 8, "cited": 3,
    "rows": [{"paper_title": "B", "rank": 2, "text": "t2", "cited": true, "passage_id": 11, "score": 0.4},
             {"paper_title": "A", "rank": 1, "locus": "p. 2"}]})"));
  EXPECT_EQ(log.papersInScope(), 40);
  EXPECT_EQ(log.read(), 25);
  EXPECT_EQ(log.cited(), 3);
  ASSERT_EQ(log.rows().size(), 2);
  EXPECT_EQ(log.rows()[0].paperTitle(), "B");
  EXPECT_TRUE(log.rows()[0].cited());
  EXPECT_EQ(log.rows()[0].passageId(), 11);
  // This locus is the text "p. 2" and not an object, so it reads as the default locus while its
  // row is kept.
  EXPECT_EQ(log.rows()[1].locus(), AskLocus());
  EXPECT_FALSE(log.rows()[1].cited());
}

// --- options and quote --------------------------------------------------------------

TEST(ScopeOptions, ReadsChoices) {
  const auto options = ScopeOptions::fromJson(object(R"({
    "papers": 40, "passages": 1200,
    "folders": [{"id": 3, "name": "RL", "path": "ML/RL", "papers": 9}, {"name": 4}],
    "paper_options": [{"id": 7.0, "title": "PG", "cite_key": "s99"}]})"));
  EXPECT_EQ(options.papers(), 40);
  // Unlike a thread, a folder choice without an id is not dropped; it stays with id 0, and its
  // numeric name reads as empty.
  ASSERT_EQ(options.folders().size(), 2);
  EXPECT_EQ(options.folders()[0].name(), "RL");
  EXPECT_EQ(options.folders()[1].id(), 0);
  EXPECT_EQ(options.folders()[1].name(), "");
  ASSERT_EQ(options.paperOptions().size(), 1);
  // 7.0 has no fraction and reads as the id 7.
  EXPECT_EQ(options.paperOptions()[0].id(), 7);
}

// Only a real false closes a flag: the text "no" and a missing member both leave it open. A
// missing reason gives none, while an empty reason stays an empty text.
TEST(AskQuote, FlagsAreTrueUnlessFalse) {
  const auto open = AskQuote::fromJson(object(R"({"credits": 2, "balance": 10, "can_spend": "no"})"));
  EXPECT_TRUE(open.canAfford());
  EXPECT_TRUE(open.canSpend());
  EXPECT_EQ(open.reason(), std::nullopt);
  const auto closed = AskQuote::fromJson(
      object(R"({"can_afford": false, "can_spend": false, "reason": "", "payer_name": "Lab"})"));
  EXPECT_FALSE(closed.canAfford());
  EXPECT_FALSE(closed.canSpend());
  EXPECT_EQ(closed.reason(), "");  // Ask texts keep the empty text
  EXPECT_EQ(closed.payerName(), "Lab");
}

}  // namespace
}  // namespace quorvel
