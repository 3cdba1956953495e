// The Ask and comparison operations against the scripted service: the
// request each one sends and how it reads a realistic answer, then the
// answers they refuse.

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// The answer shared by the cases that return a whole thread. It must stay above askCases, whose
// initialiser reads it while the file's globals are set up in order of definition.
const std::string threadJson =
    R"({"id": "t1", "title": "Graphs", "scope": {"kind": "folder", "folder_id": 4, "include_subfolders": true,
        "file_ids": []}, "questions": [{"id": "q1", "text": "Why?"}]})";

// Condenses a thread to id, title, scope kind and number of questions, so threadJson reads as
// "t1:Graphs:folder:1". Comparing one string checks all four reads at once.
std::string threadOf(const Conversation& thread) {
  return str(thread.id()) + ":" + str(thread.title()) + ":" + str(thread.scope().kind()) + ":" +
         std::to_string(thread.questions().size());
}

// No ids give an empty string, which is how a case expects an empty result.
std::string joinedIds(const QStringList& ids) { return str(ids.join(QLatin1Char(','))); }

// Each row holds a name, the verb and decoded path that the service answers, the scripted reply
// and the call to make. After these come the expected request target in encoded form, the expected
// body, empty when none is sent, and the text the call must produce. The lambdas boil their result
// down to a string so that one table can hold operations with different return types.
const EndpointCase askCases[] = {
    {"threadsWithDefaults", "GET", "/projects/p 1/ask/conversations",
     ok(R"({"data": [{"id": "t1", "title": "A"}, 7, {"title": "no id"}, {"id": "t2"}], "total": 12.9})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The reply mixes good and bad elements: 7 is not an object and one thread has no id, so
       // both are dropped, while t2 stays and gets the default title. The total 12.9 is read as 12
       // and is not lowered to the two threads kept.
       const ConversationPage page = co_await a.ask.threads("p 1");
       std::string out = std::to_string(page.total);
       for (const auto& thread : page.threads)
         out.append("|").append(str(thread.id())).append(",").append(str(thread.title()));
       co_return out;
     },
     "/projects/p%201/ask/conversations?page=1&page_size=200", "", "12|t1,A|t2,Untitled thread"},
    {"threadsWithViewAndQuery", "GET", "/projects/p/ask/conversations", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An answer without members must read as an empty page. The expected target also fixes the
       // order of the query and the encoding of the space as %20.
       const ConversationPage page =
           co_await a.ask.threads("p", QStringLiteral("graph theory"), QStringLiteral("archived"), 3);
       co_return std::to_string(page.threads.size()) + "," + std::to_string(page.total);
     },
     "/projects/p/ask/conversations?view=archived&query=graph%20theory&page=3&page_size=200", "", "0,0"},
    {"thread", "GET", "/ask/conversations/t1", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return threadOf(co_await a.ask.thread("t1")); },
     "/ask/conversations/t1", "", "t1:Graphs:folder:1"},
    {"createThreadSendsTheWholeScope", "POST", "/projects/p/ask/conversations", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The body must spell out the null folder and the false flag. The scripted thread has a
       // folder scope although papers were sent, so the result shows that the answer is read and
       // the request is not echoed.
       co_return threadOf(co_await a.ask.createThread("p", AskScope::papers(QList<qint64>() << 3 << 7)));
     },
     "/projects/p/ask/conversations",
     R"({"project_id":"p","scope":{"kind":"papers","folder_id":null,"include_subfolders":false,"file_ids":[3,7]}})",
     "t1:Graphs:folder:1"},
    {"updateThreadPinnedOnly", "PATCH", "/ask/conversations/t1", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // False is a given value and must be sent; only the members left as nullopt stay out of the
       // body.
       co_return threadOf(co_await a.ask.updateThread("t1", std::nullopt, false));
     },
     "/ask/conversations/t1", R"({"pinned":false})", "t1:Graphs:folder:1"},
    {"updateThreadAllInOrder", "PATCH", "/ask/conversations/t1", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The arguments run archived, pinned, title, while the expected body runs title, pinned,
       // archived.
       co_return threadOf(co_await a.ask.updateThread("t1", true, true, QStringLiteral("New")));
     },
     "/ask/conversations/t1", R"({"title":"New","pinned":true,"archived":true})", "t1:Graphs:folder:1"},
    {"updateThreadNothing", "PATCH", "/ask/conversations/t1", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return threadOf(co_await a.ask.updateThread("t1")); },
     "/ask/conversations/t1", "{}", "t1:Graphs:folder:1"},
    {"deleteThread", "DELETE", "/ask/conversations/t/1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The slash in the id must arrive as %2F, since a bare one would split the id into two path
       // segments.
       co_await a.ask.deleteThread("t/1");
       co_return "done";
     },
     "/ask/conversations/t%2F1", "", "done"},
    {"restoreThread", "POST", "/ask/conversations/t1/restore", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A POST with nothing to say still carries {}, where the GET and DELETE rows expect no
       // body.
       co_return threadOf(co_await a.ask.restoreThread("t1"));
     },
     "/ask/conversations/t1/restore", "{}", "t1:Graphs:folder:1"},
    {"duplicateThread", "POST", "/ask/conversations/t1/duplicate", ok(R"({"id": "t9"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An answer with nothing but an id shows the defaults of a thread: the title "Untitled
       // thread", the library scope and no questions.
       co_return threadOf(co_await a.ask.duplicateThread("t1"));
     },
     "/ask/conversations/t1/duplicate", "{}", "t9:Untitled thread:library:0"},
    {"exportThread", "GET", "/ask/conversations/t1/export",
     FixtureReply::bytes(200, "# Graphs\n", "text/markdown"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The bytes come back unchanged, including the final newline, although the reply is not
       // JSON.
       co_return (co_await a.ask.exportThread("t1")).toStdString();
     },
     "/ask/conversations/t1/export", "", "# Graphs\n"},
    {"saveAsNotesWithoutIds", "POST", "/ask/conversations/t1/notes",
     ok(R"({"notes": [{"id": 5}, {"title": "no id"}, {"id": "n2"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return joinedIds(co_await a.ask.saveAsNotes("t1")); },
     "/ask/conversations/t1/notes", "{}", "5,n2"},
    {"saveAsNotesWithIds", "POST", "/ask/conversations/t1/notes", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The empty reply is accepted and reads as no notes, so the joined ids are an empty string.
       co_return joinedIds(co_await a.ask.saveAsNotes("t1", QStringList() << "a1"
                                                                          << "a2"));
     },
     "/ask/conversations/t1/notes", R"({"answer_ids":["a1","a2"]})", ""},
    {"setThreadScope", "PUT", "/ask/conversations/t1/scope", ok(threadJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The body expects include_subfolders false while the scripted answer says true, so a
       // request built from the wrong scope would show.
       co_return threadOf(co_await a.ask.setThreadScope("t1", AskScope::folder(4, false)));
     },
     "/ask/conversations/t1/scope",
     R"({"scope":{"kind":"folder","folder_id":4,"include_subfolders":false,"file_ids":[]}})",
     "t1:Graphs:folder:1"},
    {"scopeOptions", "GET", "/projects/p/ask/scopes",
     ok(R"({"papers": 30, "passages": 900, "folders": [{"id": 4, "name": "Graphs"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const ScopeOptions options = co_await a.ask.scopeOptions("p");
       const auto folders = options.folders();
       // The check for an empty list lets a failed read show up as "-" in the comparison instead
       // of indexing past the end.
       co_return std::to_string(options.papers()) + "," + std::to_string(options.passages()) + "," +
           (folders.isEmpty() ? "-" : str(folders[0].name()));
     },
     "/projects/p/ask/scopes", "", "30,900,Graphs"},
    {"previewScopeOfFolder", "GET", "/projects/p/ask/scope", ok(R"({"label": "Graphs", "total": 8})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A folder scope has no files, so file_ids must be missing from the query and not appear
       // with an empty value.
       const ScopeSummary summary = co_await a.ask.previewScope("p", AskScope::folder(4, true));
       co_return str(summary.label()) + "," + std::to_string(summary.total());
     },
     "/projects/p/ask/scope?kind=folder&folder_id=4&include_subfolders=true", "", "Graphs,8"},
    {"previewScopeOfPapersJoinsTheIds", "GET", "/projects/p/ask/scope", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The ids 3 and 7 are joined to "3,7" and the comma is encoded as %2C. The folder is absent
       // and so leaves no folder_id. The empty answer gives a total of 0.
       const ScopeSummary summary =
           co_await a.ask.previewScope("p", AskScope::papers(QList<qint64>() << 3 << 7));
       co_return std::to_string(summary.total());
     },
     "/projects/p/ask/scope?kind=papers&include_subfolders=false&file_ids=3%2C7", "", "0"},
    {"previewScopeOfLibrary", "GET", "/projects/p/ask/scope", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The kind in the result comes from the default scope of an empty answer; that the request
       // asked for the library is checked by the expected target.
       co_return str((co_await a.ask.previewScope("p", AskScope())).scope().kind());
     },
     "/projects/p/ask/scope?kind=library&include_subfolders=false", "", "library"},
    {"quote", "GET", "/projects/p/ask/quote", ok(R"({"credits": 3, "balance": 40})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The two numbers differ, so exchanging credits and balance would fail the case.
       const AskQuote quote = co_await a.ask.quote("p");
       co_return std::to_string(quote.credits()) + "," + std::to_string(quote.balance());
     },
     "/projects/p/ask/quote", "", "3,40"},
    {"askWithQuotedCredits", "POST", "/ask/conversations/t1/questions",
     ok(R"({"answer_id": "a1", "conversation_id": "t1", "question": {"id": "q2", "text": "How?"}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The quote must be sent as the number 3, and all three parts of the answer must reach the
       // result, the question with both its id and its text.
       const PostedQuestion posted = co_await a.ask.ask("t1", "How?", 3);
       co_return str(posted.answerId) + "," + str(posted.threadId) + "," + str(posted.question.id()) + "," +
           str(posted.question.text());
     },
     "/ask/conversations/t1/questions", R"({"question":"How?","quoted_credits":3})", "a1,t1,q2,How?"},
    {"askWithoutQuote", "POST", "/ask/conversations/t1/questions",
     ok(R"({"answer_id": "a1", "conversation_id": "t2", "question": {"id": "q2"}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The question goes to t1 but the answer names t2, and the result must follow the answer.
       co_return str((co_await a.ask.ask("t1", "How?")).threadId);
     },
     "/ask/conversations/t1/questions", R"({"question":"How?"})", "t2"},
    {"answer", "GET", "/ask/answers/a1",
     ok(R"({"id": "a1", "status": "complete", "text": "Yes [1].", "citations": [{"marker": 1}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The citation has only a marker and must still be counted.
       const Answer answer = co_await a.ask.answer("a1");
       co_return str(answer.id()) + "," + str(answer.status()) + "," +
           std::to_string(answer.citations().size());
     },
     "/ask/answers/a1", "", "a1,complete,1"},
    {"citation", "GET", "/ask/answers/a1/citations/2",
     ok(R"({"answer_id": "a1", "marker": 2, "hit": "the passage"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The citation number becomes the last path segment as plain digits.
       const CitationDetail detail = co_await a.ask.citation("a1", 2);
       co_return std::to_string(detail.marker()) + "," + str(detail.hit());
     },
     "/ask/answers/a1/citations/2", "", "2,the passage"},
    {"retrieval", "GET", "/ask/answers/a1/retrieval",
     ok(R"({"answer_id": "a1", "rows": [{}, {}], "cited": 1})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Two empty rows still count as rows, and the cited count is read from its own member
       // instead of being derived from them.
       const RetrievalLog log = co_await a.ask.retrieval("a1");
       co_return std::to_string(log.rows().size()) + "," + std::to_string(log.cited());
     },
     "/ask/answers/a1/retrieval", "", "2,1"},
    {"regenerate", "POST", "/ask/answers/a1/regenerate", ok(R"({"answer_id": "a2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return str(co_await a.ask.regenerate("a1")); },
     "/ask/answers/a1/regenerate", "{}", "a2"},
    {"answerVersions", "GET", "/ask/questions/q1/answers",
     ok(R"([{"id": "a1"}, {"id": "a2", "version": 2}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Each entry is the id followed directly by the version, so "a11;" is a1 in version 1, the
       // default when the answer gives none, and "a22;" is a2 in version 2.
       std::string out;
       for (const Answer& answer : co_await a.ask.answerVersions("q1")) {
         out += str(answer.id()) + std::to_string(answer.version()) + ";";
       }
       co_return out;
     },
     "/ask/questions/q1/answers", "", "a11;a22;"},
};

// Runs each row as a test of its own. GoogleTest needs the names from the generator to be unique
// within the suite and made of letters, digits and underscores, which limits how a new row can be
// named.
INSTANTIATE_TEST_SUITE_P(Ask, EndpointTable, ::testing::ValuesIn(askCases), test::CaseName());

// Two papers and one analysis, so that workspaceOf gives "c1:Methods:2:1" and the two counts
// cannot be mistaken for each other.
const std::string workspaceJson =
    R"({"id": "c1", "title": "Methods", "papers": [{"paper_id": 3}, {"paper_id": 4}], "analyses": [{"id": "an1"}]})";

std::string workspaceOf(const ComparisonWorkspace& workspace) {
  return str(workspace.id()) + ":" + str(workspace.title()) + ":" +
         std::to_string(workspace.papers().size()) + ":" + std::to_string(workspace.analyses().size());
}

// For analysisJson this gives "an1:table:running", the result expected by the run, rerun and cell
// rows.
std::string analysisOf(const ComparativeAnalysis& analysis) {
  return str(analysis.id()) + ":" + str(analysis.kind()) + ":" + str(analysis.status());
}

const std::string analysisJson = R"({"id": "an1", "kind": "table", "status": "running"})";

// The columns are those of askCases. The fixtures read here have to be defined above the table for
// the same reason as threadJson.
const EndpointCase compareCases[] = {
    {"list", "GET", "/projects/p/comparisons", ok(R"([{"id": "c1", "title": "Methods"}, {"id": "c2"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       std::string out;
       // The semicolon after each id shows both the number of entries and their order. The second
       // entry has no title and must still be listed.
       for (const ComparisonSummary& summary : co_await a.compare.list("p")) out += str(summary.id()) + ";";
       co_return out;
     },
     "/projects/p/comparisons", "", "c1;c2;"},
    {"listOfAView", "GET", "/projects/p/comparisons", FixtureReply::json(200, ""),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A successful reply with an empty body reads as an empty list rather than as a failure.
       co_return std::to_string((co_await a.compare.list("p", QStringLiteral("archived"))).size());
     },
     "/projects/p/comparisons?view=archived", "", "0"},
    {"get", "GET", "/comparisons/c1", ok(workspaceJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return workspaceOf(co_await a.compare.get("c1")); },
     "/comparisons/c1", "", "c1:Methods:2:1"},
    {"createWithoutTitleSendsNull", "POST", "/projects/p/comparisons", ok(workspaceJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Creating writes the absent title as null, whereas an update leaves absent members out.
       co_return workspaceOf(co_await a.compare.create("p", QList<qint64>() << 3 << 4));
     },
     "/projects/p/comparisons", R"({"paper_ids":[3,4],"title":null})", "c1:Methods:2:1"},
    {"createWithTitle", "POST", "/projects/p/comparisons", ok(workspaceJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return workspaceOf(co_await a.compare.create("p", QList<qint64>() << 3, QStringLiteral("Methods")));
     },
     "/projects/p/comparisons", R"({"paper_ids":[3],"title":"Methods"})", "c1:Methods:2:1"},
    {"updateInOrder", "PATCH", "/comparisons/c1", ok(workspaceJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The title is passed before the papers but follows them in the body. Pinned is false and
       // archived true, so exchanging the two flags would be noticed.
       co_return workspaceOf(
           co_await a.compare.update("c1", QStringLiteral("T"), QList<qint64>() << 5, false, true));
     },
     "/comparisons/c1", R"({"paper_ids":[5],"title":"T","pinned":false,"archived":true})", "c1:Methods:2:1"},
    {"updateNothing", "PATCH", "/comparisons/c1", ok(workspaceJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With no changes given the request is still sent, with {} as its body.
       co_return workspaceOf(co_await a.compare.update("c1"));
     },
     "/comparisons/c1", "{}", "c1:Methods:2:1"},
    {"delete", "DELETE", "/comparisons/c1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.compare.deleteComparison("c1");
       co_return "done";
     },
     "/comparisons/c1", "", "done"},
    {"quoteWithDefaults", "POST", "/comparisons/c1/analyses/quote",
     ok(R"({"credits": 12, "analysis_credits": 8, "summary_credits": 4, "missing_summary_paper_ids": [3]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The defaults are written out: the body holds empty parameters and force false even though
       // the call names neither. The total of 12 credits and the 8 for the analysis are read from
       // separate members, and one paper is listed as lacking a summary.
       const AnalysisQuote quote = co_await a.compare.quote("c1", "table");
       co_return std::to_string(quote.credits()) + "," + std::to_string(quote.analysisCredits()) + "," +
           std::to_string(quote.missingSummaryPaperIds().size());
     },
     "/comparisons/c1/analyses/quote", R"({"kind":"table","parameters":{},"force":false})", "12,8,1"},
    {"quoteForced", "POST", "/comparisons/c1/analyses/quote", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The parameters must arrive nested and unchanged under their own member. The empty reply
       // is read as a quote of 0 credits.
       const AnalysisQuote quote =
           co_await a.compare.quote("c1", "gaps", Json::parse(R"({"depth": 2})"), true);
       co_return std::to_string(quote.credits());
     },
     "/comparisons/c1/analyses/quote", R"({"kind":"gaps","parameters":{"depth":2},"force":true})", "0"},
    {"run", "POST", "/comparisons/c1/analyses", ok(analysisJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The quoted credits go out as a number next to the kind, and the parameters left out
       // become an empty object.
       co_return analysisOf(co_await a.compare.run("c1", "table", 12));
     },
     "/comparisons/c1/analyses", R"({"kind":"table","parameters":{},"quoted_credits":12})",
     "an1:table:running"},
    {"rerun", "POST", "/analyses/an1/rerun", ok(analysisJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The path starts at the analysis itself, so neither the workspace nor the kind is passed
       // again.
       co_return analysisOf(co_await a.compare.rerun("an1", 7));
     },
     "/analyses/an1/rerun", R"({"quoted_credits":7})", "an1:table:running"},
    {"updateCellEncodesTheColumnKey", "PATCH", "/analyses/an1/cells/3/sample size", ok(analysisJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The column key is a path segment, so its space must be encoded. The value 120 stays text
       // in the body because it is passed as a string.
       co_return analysisOf(co_await a.compare.updateCell("an1", 3, "sample size", "120"));
     },
     "/analyses/an1/cells/3/sample%20size", R"({"value":"120"})", "an1:table:running"},
    {"exportBytes", "GET", "/analyses/an1/export", FixtureReply::bytes(200, "paper,n\n", "text/csv"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The format goes into the query and not the path, and the file's bytes come back
       // untouched.
       co_return (co_await a.compare.exportBytes("an1", "csv")).toStdString();
     },
     "/analyses/an1/export?format=csv", "", "paper,n\n"},
};

// Both tables feed the same EndpointTable suite, and the prefix keeps the test names of the two
// apart.
INSTANTIATE_TEST_SUITE_P(Compare, EndpointTable, ::testing::ValuesIn(compareCases), test::CaseName());

// Answers that the Ask operations refuse rather than read as defaults.
class AskAnswers : public test::ServiceTest {};

// The answers fail in turn because the question is missing, the question is text and not an
// object, the answer id is a number, the conversation id is missing, and the whole answer is a
// list.
TEST_F(AskAnswers, PostedQuestionNeedsAllThreeMembers) {
  const char* answers[] = {
      R"({"answer_id": "a1", "conversation_id": "t1"})",
      R"({"answer_id": "a1", "conversation_id": "t1", "question": "How?"})",
      R"({"answer_id": 5, "conversation_id": "t1", "question": {"id": "q"}})",
      R"({"answer_id": "a1", "question": {"id": "q"}})",
      "[]",
  };
  QuorvelApi quorvel(client);
  for (const char* answer : answers) {
    // The answer has to be scripted before the call that will receive it.
    service.on("POST", api("/ask/conversations/t1/questions"), test::ok(answer));
    // The cast discards the result on purpose, and the streamed text tells which of the answers
    // failed to throw.
    EXPECT_THROW((void)test::await(quorvel.ask.ask("t1", "How?")), JsonTypeError) << answer;
  }
}

TEST_F(AskAnswers, RegenerateNeedsATextAnswerId) {
  QuorvelApi quorvel(client);
  // A numeric id is refused here, although saveAsNotes turns the numeric id of a note into text.
  for (const char* answer : {R"({"answer_id": 9})", "{}"}) {
    service.on("POST", api("/ask/answers/a1/regenerate"), test::ok(answer));
    EXPECT_THROW((void)test::await(quorvel.ask.regenerate("a1")), JsonTypeError) << answer;
  }
}

TEST_F(AskAnswers, SavedNotesMustBeAListOfObjects) {
  QuorvelApi quorvel(client);
  // The first answer has an object where the list belongs. In the second a valid note comes before
  // the 2, and the call must throw all the same instead of returning the one id it could read.
  for (const char* answer : {R"({"notes": {"id": 1}})", R"({"notes": [{"id": 1}, 2]})"}) {
    service.on("POST", api("/ask/conversations/t1/notes"), test::ok(answer));
    EXPECT_THROW((void)test::await(quorvel.ask.saveAsNotes("t1")), JsonTypeError) << answer;
  }
  // A missing list is the lenient case: it means that no notes were made.
  service.on("POST", api("/ask/conversations/t1/notes"), test::ok("{}"));
  EXPECT_TRUE(test::await(quorvel.ask.saveAsNotes("t1")).isEmpty());
}

// Both helpers are strict about the shape. The quote gets a list where one object belongs, and in
// the list of versions the stray 3 fails the read even though a1 before it is valid.
TEST_F(AskAnswers, ObjectReadsFailOnAnAnswerThatIsNotAnObject) {
  service.on("GET", api("/projects/p/ask/quote"), test::ok("[1]"));
  service.on("GET", api("/ask/questions/q1/answers"), test::ok(R"([{"id": "a1"}, 3])"));
  QuorvelApi quorvel(client);
  EXPECT_THROW((void)test::await(quorvel.ask.quote("p")), JsonTypeError);
  EXPECT_THROW((void)test::await(quorvel.ask.answerVersions("q1")), JsonTypeError);
}

// The path is built without a client or a request. The second id shows that a slash inside it
// cannot add a segment.
TEST(AskPaths, AnswerEventsPathPlacesTheIdAsOneSegment) {
  EXPECT_EQ(AskApi::answerEventsPath("a1"), QStringLiteral("/ask/answers/a1/events"));
  EXPECT_EQ(AskApi::answerEventsPath("a/1"), QStringLiteral("/ask/answers/a%2F1/events"));
}

TEST(AskConversationPage, EmptyObjectHasNoThreads) {
  const ConversationPage page = ConversationPage::fromJson(Json::object());
  EXPECT_TRUE(page.threads.isEmpty());
  EXPECT_EQ(page.total, 0);
  // The 3 is passed over and t1 is kept, so a bad element at the front does not stop the ones
  // after it.
  const ConversationPage mixed = ConversationPage::fromJson(Json::parse(R"({"data": [3, {"id": "t1"}]})"));
  // ASSERT ends the test on a wrong size, so the next line does not index an empty list.
  ASSERT_EQ(mixed.threads.size(), 1);
  EXPECT_EQ(mixed.threads[0].id(), QStringLiteral("t1"));
}

}  // namespace
}  // namespace quorvel
