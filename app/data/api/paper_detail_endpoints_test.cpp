// The paper-detail endpoints against the scripted service: the request each
// operation sends and what it makes of a realistic answer, then the answers
// that must fail, the figure-extraction status and the attachment upload form.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/paper_citation.h"
#include "models/paper_files.h"
#include "models/paper_record.h"
#include "models/paper_record_patch.h"
#include "models/paper_references.h"
#include "models/paper_summaries.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// The shared record answer; recordOf() shows it as "On graphs@4".
const std::string recordJson = R"({"title": "On graphs", "sync_version": 4})";

// Condenses a record to "title@version", with "-" for a missing title. A record built from an
// empty answer reads "-@1", as its sync version defaults to 1.
std::string recordOf(const PaperRecord& record) {
  return str(record.title().value_or("-")) + "@" + std::to_string(record.syncVersion());
}

// The result of the calls that yield no value: reaching it proves that the awaited call did not
// throw.
std::string done() { return "done"; }

// Each row gives the case name, the method and path the service answers, the answer and the call,
// followed by the expected request target, the expected body ("" for none) and the text the call
// must produce. The two record updates add a last column, the idempotency key the request must
// carry.
const EndpointCase paperDetailCases[] = {
    {"record", "GET", "/papers/12/record", ok(recordJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return recordOf(co_await a.paperDetail.record(12)); },
     "/papers/12/record", "", "On graphs@4"},
    {"updateRecordReplacesTheBaseVersion", "PATCH", "/papers/12/record", ok(recordJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The patch brings its own version 1 while the call passes 3. The body must hold 3, and the
       // dump of the patch afterwards must still show 1.
       const Json patch = Json::parse(R"({"base_version": 1, "title": "On graphs"})");
       const PaperRecord record = co_await a.paperDetail.updateRecord(12, patch, 3, "key-1");
       // The caller's patch keeps its own version.
       co_return recordOf(record) + "|" + patch.dump();
     },
     "/papers/12/record", R"({"base_version":3,"title":"On graphs"})",
     R"(On graphs@4|{"base_version":1,"title":"On graphs"})", "key-1"},
    {"updateRecordAnsweredEmpty", "PATCH", "/papers/12/record", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The null for "doi" is a real change and must reach the service as null, not be dropped as
       // if it were absent. The patch has no version of its own, so "base_version" is added behind
       // it.
       co_return recordOf(
           co_await a.paperDetail.updateRecord(12, Json::parse(R"({"doi": null})"), 7, "key-2"));
     },
     "/papers/12/record", R"({"doi":null,"base_version":7})", "-@1", "key-2"},
    {"setAuthorsInOrder", "PUT", "/papers/12/authors", ok(R"({"authors": [{"name": "Ada", "position": 1}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       QList<AuthorInput> authors;
       // The values are given by position: name, affiliation, role. Each author lacks one of the
       // optional two, and the missing one must be sent as null.
       authors.append(AuthorInput{"Ada", QStringLiteral("Cambridge"), std::nullopt});
       authors.append(AuthorInput{"Alan", std::nullopt, QStringLiteral("editor")});
       const PaperRecord record = co_await a.paperDetail.setAuthors(12, authors);
       const QList<RecordAuthor> stored = record.authors();
       // The check for an empty list comes first because first() on an empty QList is not allowed;
       // a broken answer then shows as "none" instead of ending the whole test run.
       co_return stored.isEmpty() ? std::string("none") : str(stored.first().name());
     },
     "/papers/12/authors",
     R"({"authors":[{"name":"Ada","affiliation":"Cambridge","role":null},{"name":"Alan","affiliation":null,"role":"editor"}]})",
     "Ada"},
    {"setAuthorsCleaned", "PUT", "/papers/12/authors",
     ok(R"({"authors": [{"name": "Ada Lovelace", "position": 1}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       QList<AuthorInput> authors;
       // Outer spaces go, the inner run of three shrinks to one, the blank affiliation becomes
       // null and the role is trimmed to "editor".
       authors.append(AuthorInput{"  Ada   Lovelace ", QStringLiteral("  "), QStringLiteral(" editor ")});
       // The name is blank, so the entry is dropped although it has an affiliation; the expected
       // body holds one author.
       authors.append(AuthorInput{"   ", QStringLiteral("Nowhere"), std::nullopt});
       const PaperRecord record = co_await a.paperDetail.setAuthors(12, authors);
       const QList<RecordAuthor> stored = record.authors();
       co_return stored.isEmpty() ? std::string("none") : str(stored.first().name());
     },
     "/papers/12/authors", R"({"authors":[{"name":"Ada Lovelace","affiliation":null,"role":"editor"}]})",
     "Ada Lovelace"},
    {"setAuthorsEmpty", "PUT", "/papers/12/authors", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An empty list is still sent, as "authors":[], which is how all authors are removed. The
       // empty answer then gives the default record.
       const QList<AuthorInput> none;
       co_return recordOf(co_await a.paperDetail.setAuthors(12, none));
     },
     "/papers/12/authors", R"({"authors":[]})", "-@1"},
    {"setFunding", "PUT", "/papers/12/funding", ok(recordJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       QList<FundingInput> funding;
       // One row with a grant and one without: the second must send "grant":null and keep the key.
       funding.append(FundingInput{"NSF", QStringLiteral("123")});
       funding.append(FundingInput{"ERC", std::nullopt});
       co_return recordOf(co_await a.paperDetail.setFunding(12, funding));
     },
     "/papers/12/funding", R"({"funding":[{"funder":"NSF","grant":"123"},{"funder":"ERC","grant":null}]})",
     "On graphs@4"},
    {"authorProfile", "GET", "/papers/12/authors/2/profile", ok(R"({"name": "Alan Turing", "h_index": 40})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The position goes into the path unchanged. Counting starts at 1, so 2 asks for the second
       // author.
       const AuthorProfile profile = co_await a.paperDetail.authorProfile(12, 2);
       co_return str(profile.name()) + "," + std::to_string(profile.hIndex().value_or(-1));
     },
     "/papers/12/authors/2/profile", "", "Alan Turing,40"},
    {"references", "GET", "/papers/12/references",
     ok(R"([{"title": "Graphs", "matched_file_id": 8}, {"raw_text": "Smith 2001"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The first reference has a match and the second only its raw text. The match arrives under
       // the key "matched_file_id" and is read through matchedPaperId().
       const auto references = co_await a.paperDetail.references(12);
       co_return std::to_string(references.size()) + "|" + str(references[0].title().value_or("-")) + "," +
           std::to_string(references[0].matchedPaperId().value_or(-1)) + "|" + str(references[1].rawText());
     },
     "/papers/12/references", "", "2|Graphs,8|Smith 2001"},
    {"parseReferences", "POST", "/papers/12/references/parse", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.paperDetail.parseReferences(12);
       co_return done();
     },
     "/papers/12/references/parse", "", "done"},
    {"matchReference", "PUT", "/papers/12/references/5/match",
     ok(R"({"title": "Graphs", "matched_file_id": 9})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The request names the paper "matched_paper_id" while the answer calls it
       // "matched_file_id". The result 9 comes from the answer, so both spellings matter.
       const PaperReference reference = co_await a.paperDetail.matchReference(12, 5, 9);
       co_return std::to_string(reference.matchedPaperId().value_or(-1));
     },
     "/papers/12/references/5/match", R"({"matched_paper_id":9})", "9"},
    {"matchReferenceClearsWithNull", "PUT", "/papers/12/references/5/match", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Clearing sends an explicit null. The service answers with nothing, and the dump "{}"
       // shows that the reference was then built from an empty object.
       const PaperReference reference = co_await a.paperDetail.matchReference(12, 5, std::nullopt);
       co_return (*reference.raw()).dump();
     },
     "/papers/12/references/5/match", R"({"matched_paper_id":null})", "{}"},
    {"citationStats", "GET", "/papers/12/citation-stats", ok(R"({"looked_up": true, "total": 31})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // -1 stands for a missing total, so an unread value cannot pass for a real count.
       const CitationStats stats = co_await a.paperDetail.citationStats(12);
       co_return std::string(stats.lookedUp() ? "looked up," : "not looked up,") +
           std::to_string(stats.total().value_or(-1));
     },
     "/papers/12/citation-stats", "", "looked up,31"},
    {"citation", "GET", "/papers/12/citation",
     ok(R"({"cite_key": "turing1950", "bibtex": "@article{turing1950}"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const PaperCitation citation = co_await a.paperDetail.citation(12);
       co_return str(citation.citeKey()) + "|" + str(citation.bibtex());
     },
     "/papers/12/citation", "", "turing1950|@article{turing1950}"},
    {"summaries", "GET", "/papers/12/summaries",
     ok(R"({"preferred_language": "de", "summaries": [{"language": "en"}, {"language": "de"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The preferred language is a field beside the list and not derived from it; the count
       // shows that both summaries were read.
       const PaperSummaries summaries = co_await a.paperDetail.summaries(12);
       co_return str(summaries.preferredLanguage()) + "," + std::to_string(summaries.summaries().size());
     },
     "/papers/12/summaries", "", "de,2"},
    {"translateSummaryIdIsOneSegment", "POST", "/papers/12/summaries/s/1/translate", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The slash belongs to the id and must be sent as %2F. Unencoded it would split the id into
       // two path segments and address another resource.
       co_await a.paperDetail.translateSummary(12, "s/1");
       co_return done();
     },
     "/papers/12/summaries/s%2F1/translate", "", "done"},
    {"significance", "GET", "/papers/12/significance", ok(R"({"score": 72, "band": "High"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const PaperSignificance significance = co_await a.paperDetail.significance(12);
       co_return std::to_string(significance.score().value_or(-1)) + "," +
           str(significance.band().value_or("-"));
     },
     "/papers/12/significance", "", "72,High"},
    {"exhibits", "GET", "/papers/12/exhibits",
     ok(R"({"extraction_method": "gemini", "tables": [{"rows": [["a", "b"]]}], "equations": [{"latex": "x^2"}, 3]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The list of equations holds an object and the number 3. The number is skipped and not
       // treated as an error, so the count is 1; the list endpoints for templates and notes fail
       // in that situation.
       const PaperExhibits exhibits = co_await a.paperDetail.exhibits(12);
       co_return std::string(exhibits.readFromPdf() ? "pdf," : "text,") +
           std::to_string(exhibits.tables.size()) + "," + std::to_string(exhibits.equations.size());
     },
     "/papers/12/exhibits", "", "pdf,1,1"},
    {"media", "GET", "/papers/12/media", ok(R"([{"id": 7, "page_number": 3, "image_type": "table"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The image type "table" is what makes isTable() true.
       const auto media = co_await a.paperDetail.media(12);
       co_return std::to_string(media[0].id()) + "," + std::to_string(media[0].pageNumber()) + "," +
           (media[0].isTable() ? "table" : "image");
     },
     "/papers/12/media", "", "7,3,table"},
    {"extractMedia", "POST", "/papers/12/media/extract", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.paperDetail.extractMedia(12);
       co_return done();
     },
     "/papers/12/media/extract", "", "done"},
    {"mediaBytes", "GET", "/media/7", FixtureReply::bytes(200, "PNG", "image/png"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Any bytes do for the content, as the call hands them over without decoding an image.
       co_return (co_await a.paperDetail.mediaBytes(7, false)).toStdString();
     },
     "/media/7", "", "PNG"},
    {"mediaThumbnail", "GET", "/media/7/thumbnail", FixtureReply::bytes(200, "small", "image/png"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The flag changes the path alone. The different content proves that the thumbnail answer
       // was the one read.
       co_return (co_await a.paperDetail.mediaBytes(7, true)).toStdString();
     },
     "/media/7/thumbnail", "", "small"},
    {"extractFiguresTablesCompleted", "POST", "/papers/12/figures-tables", ok(R"({"status": "completed"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Checks the status text and completed() together; the statuses that do not count as
       // completed are tested separately below.
       const FiguresTablesResult result = co_await a.paperDetail.extractFiguresTables(12);
       co_return str(result.status) + (result.completed() ? ",completed" : ",waiting");
     },
     "/papers/12/figures-tables", "", "completed,completed"},
    {"attachments", "GET", "/papers/12/attachments",
     ok(R"({"main": {"name": "paper.pdf"}, "attachments": [{"id": "a1", "role": "poster"}, {"id": "a2"}, 3]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Of the three entries the number 3 is skipped, which leaves two. The poster is found by
       // its role, and the main file stands outside the list. Both may be missing, so the pointers
       // are tested before use.
       const PaperAttachments files = co_await a.paperDetail.attachments(12);
       co_return str(files.main() ? files.main()->name() : "-") + "," +
           std::to_string(files.attachments().size()) + "," +
           str(files.poster() ? files.poster()->id() : "-");
     },
     "/papers/12/attachments", "", "paper.pdf,2,a1"},
    {"attachmentBytes", "GET", "/papers/12/attachments/a 1/file",
     FixtureReply::bytes(200, "%PDF-1.7", "application/pdf"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The space in the attachment id must become %20, and the query must ask for the file as a
       // download.
       co_return (co_await a.paperDetail.attachmentBytes(12, "a 1")).toStdString();
     },
     "/papers/12/attachments/a%201/file?download=true", "", "%PDF-1.7"},
    {"setMainAttachment", "POST", "/papers/12/attachments/a2/main",
     ok(R"({"main": {"name": "v2.pdf"}, "attachments": [], "reprocess_suggested": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer is read twice over: as the new set of attachments and as the hint whether
       // processing the paper again is suggested.
       const SetMainResult result = co_await a.paperDetail.setMainAttachment(12, "a2");
       co_return str(result.attachments.main() ? result.attachments.main()->name() : "-") +
           (result.reprocessSuggested ? ",reprocess" : ",keep");
     },
     "/papers/12/attachments/a2/main", "{}", "v2.pdf,reprocess"},
    {"setMainAttachmentAnsweredEmpty", "POST", "/papers/12/attachments/a2/main", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With an empty answer there is no main file and no suggestion to process again. The body
       // "{}" is sent in both cases.
       const SetMainResult result = co_await a.paperDetail.setMainAttachment(12, "a2");
       co_return std::string(result.attachments.main() ? "main" : "no main") +
           (result.reprocessSuggested ? ",reprocess" : ",keep");
     },
     "/papers/12/attachments/a2/main", "{}", "no main,keep"},
    {"deleteAttachment", "DELETE", "/papers/12/attachments/a2", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.paperDetail.deleteAttachment(12, "a2");
       co_return done();
     },
     "/papers/12/attachments/a2", "", "done"},
    {"queue", "GET", "/papers/12/queue", ok(R"({"queued": true, "reason": "credits"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The reason is optional and would show as "-" if it were not read.
       const PaperQueue queue = co_await a.paperDetail.queue(12);
       co_return std::string(queue.queued() ? "queued," : "idle,") + str(queue.reason().value_or("-"));
     },
     "/papers/12/queue", "", "queued,credits"},
    {"notes", "GET", "/papers/12/notes", ok(R"([{"excerpt": "Key idea", "source": "reader"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const auto notes = co_await a.paperDetail.notes(12);
       co_return str(notes[0].excerpt()) + "," + str(notes[0].source());
     },
     "/papers/12/notes", "", "Key idea,reader"},
    {"setMethodologies", "PUT", "/papers/12/methodologies", ok(R"({"id": 12, "title": "On graphs"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Labels are sent in the given order and spaces inside a label stay as they are.
       const Paper paper = co_await a.paperDetail.setMethodologies(12, QStringList() << "survey"
                                                                                     << "case study");
       co_return std::to_string(paper.id()) + ":" + str(paper.title());
     },
     "/papers/12/methodologies", R"({"labels":["survey","case study"]})", "12:On graphs"},
    {"setMethodologiesAnsweredEmpty", "PUT", "/papers/12/methodologies", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An empty list of labels is sent as such. The empty answer gives a default paper, with id
       // 0 and the placeholder title, and does not throw.
       const Paper paper = co_await a.paperDetail.setMethodologies(12, QStringList());
       co_return std::to_string(paper.id()) + ":" + str(paper.title());
     },
     "/papers/12/methodologies", R"({"labels":[]})", "0:Untitled paper"},
    {"unlinkVersion", "DELETE", "/papers/12/versions", ok(R"({"id": 12, "title": "On graphs"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Sends no body. What happens when this request is answered with nothing is tested on its
       // own below, as the call must then fail.
       const Paper paper = co_await a.paperDetail.unlinkVersion(12);
       co_return std::to_string(paper.id()) + ":" + str(paper.title());
     },
     "/papers/12/versions", "", "12:On graphs"},
};

// Makes each row a separate test, named through test::CaseName.
INSTANTIATE_TEST_SUITE_P(PaperDetail, EndpointTable, ::testing::ValuesIn(paperDetailCases), test::CaseName());

// Fixture for what the table cannot express: answers that must throw, several answers for one
// path, and uploads that need a real file on disk.
class PaperDetailService : public test::ServiceTest {
 protected:
  // Writes a file into the fixture's temporary directory and returns its full path. The QFile
  // closes when the function returns, so the content is complete on disk before an upload opens
  // it.
  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = _dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // Uses the `client` of the base class, which exists before this member is built.
  QuorvelApi quorvel{client};

 private:
  // Removed with everything in it when the fixture is destroyed, so each test starts with an empty
  // directory.
  QTemporaryDir _dir;
};

// The opposite of setMethodologies, where the same empty answer gives a default paper.
TEST_F(PaperDetailService, StrictAnswersFailWithoutAnObject) {
  service.on("DELETE", api("/papers/12/versions"), FixtureReply::text(204, ""));
  EXPECT_THROW((void)test::await(quorvel.paperDetail.unlinkVersion(12)), JsonTypeError);
}

// Runs the answers that do not mean completion. An empty body and an empty object both leave the
// default "queued", and a number is turned into its text, so 3 reads as "3".
TEST_F(PaperDetailService, FigureExtractionReadsItsStatus) {
  struct Case {
    FixtureReply reply;
    std::string status;
  };
  const Case cases[] = {
      {FixtureReply::json(200, ""), "queued"},
      {FixtureReply::json(200, "{}"), "queued"},
      {FixtureReply::json(200, R"({"status": "running"})"), "running"},
      {FixtureReply::json(200, R"({"status": 3})"), "3"},
  };
  for (const Case& c : cases) {
    // Set again for each case on the same path; the newest answer has to replace the one before.
    service.on("POST", api("/papers/12/figures-tables"), c.reply);
    const FiguresTablesResult result = test::await(quorvel.paperDetail.extractFiguresTables(12));
    EXPECT_EQ(str(result.status), c.status);
    // Holds for every case because only the exact text "completed" counts as completed.
    EXPECT_FALSE(result.completed());
  }
}

// Two kinds of failure: a JSON answer that is an array, and an empty answer that is not marked as
// JSON. The second differs from the accepted empty case above only in how the reply is made,
// through text() and not json().
TEST_F(PaperDetailService, FigureExtractionRefusesAnAnswerThatIsNoObject) {
  service.on("POST", api("/papers/12/figures-tables"), FixtureReply::json(200, "[]"));
  EXPECT_THROW((void)test::await(quorvel.paperDetail.extractFiguresTables(12)), JsonTypeError);
  service.on("POST", api("/papers/12/figures-tables"), FixtureReply::text(200, ""));
  EXPECT_THROW((void)test::await(quorvel.paperDetail.extractFiguresTables(12)), JsonTypeError);
}

// Runs one upload per file name and checks the form the service received, the content type chosen
// for the file and the progress reports.
TEST_F(PaperDetailService, UploadSendsTheRoleAndTheFileUnderItsName) {
  struct Case {
    QString fileName;
    std::string contentType;
  };
  // The name decides the content type: ".pdf" gives the PDF type, and a name without an extension
  // falls back to the general binary type. The content is the same plain text in both cases, so it
  // cannot be what decides.
  const Case cases[] = {
      {QStringLiteral("poster.pdf"), "application/pdf"},
      {QStringLiteral("README"), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    const QString path = writeFile(c.fileName, QByteArrayLiteral("file body"));
    service.on("POST", api("/papers/12/attachments"),
               FixtureReply::json(201, R"({"id": "a9", "role": "poster"})"));
    qint64 lastSent = 0;
    qint64 lastTotal = 0;
    // The callback writes to local variables by reference. That holds because await() finishes the
    // upload before they go out of scope.
    const PaperAttachment attachment = test::await(quorvel.paperDetail.uploadAttachment(
        12, path,
        [&](qint64 sent, qint64 total) {
          lastSent = sent;
          lastTotal = total;
        },
        QStringLiteral("poster")));

    EXPECT_EQ(str(attachment.id()), "a9");
    const auto sent = service.lastRequest();
    EXPECT_EQ(sent.method, "POST");
    // Stops the test here if the count is wrong, since the checks below index both parts.
    ASSERT_EQ(sent.parts.size(), 2u);
    EXPECT_EQ(sent.parts[0].name, "role");
    EXPECT_EQ(sent.parts[0].content, "poster");
    EXPECT_EQ(sent.parts[1].name, "file");
    // Only the bare name may be sent, not the path of the temporary directory.
    EXPECT_EQ(sent.parts[1].filename, str(c.fileName));
    EXPECT_EQ(sent.parts[1].contentType, c.contentType);
    EXPECT_EQ(sent.parts[1].content, "file body");
    // The total must be known and not zero; without this check the next one would also pass if the
    // callback had never run, with 0 equal to 0.
    EXPECT_GT(lastTotal, 0);
    EXPECT_EQ(lastSent, lastTotal);
  }
}

// The file is sent in full, yet an answer without an attachment must fail, because there would be
// no id to work with. The progress callback is left empty here, so an upload without one must work
// too.
TEST_F(PaperDetailService, UploadRefusesAnEmptyAnswer) {
  const QString path = writeFile(QStringLiteral("poster.pdf"), QByteArrayLiteral("%PDF-"));
  service.on("POST", api("/papers/12/attachments"), FixtureReply::text(204, ""));
  EXPECT_THROW(
      (void)test::await(quorvel.paperDetail.uploadAttachment(12, path, {}, QStringLiteral("poster"))),
      JsonTypeError);
}

// An attachment may be large and the line slow: a stalled upload is not cut
// off by the client's send time-out.
TEST_F(PaperDetailService, UploadHasNoSendTimeOut) {
  using namespace std::chrono_literals;
  // A service that accepts the request but neither reads its body nor answers until it is
  // released, so the sender gets stuck once the buffers in between are full.
  FixtureReply unread = FixtureReply::json(201, R"({"id": "a1"})");
  unread.readBody = false;
  unread.stallBeforeHeaders = true;
  service.on("POST", api("/papers/12/attachments"), unread);
  // Created empty and then enlarged in the block below; the block closes the file before the
  // upload opens it.
  const QString path = writeFile(QStringLiteral("poster.pdf"), QByteArray());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 64 << 20 is 67108864 bytes, 64 MiB, meant to be far more than the connection can buffer, so
    // that part of the file is still unsent when the sending stalls.
    ASSERT_TRUE(file.resize(qint64(64) << 20));  // sparse: costs no disk space
  }
  // Declared before the task, whose callback refers to it, so it is still alive for as long as
  // progress can be reported.
  qint64 sent = 0;
  auto task = quorvel.paperDetail.uploadAttachment(
      12, path, [&](qint64 bytes, qint64) { sent = bytes; }, QStringLiteral("poster"));
  // Moving the test clock is a stall however fast the bytes flowed before: no
  // progress can arrive while it moves.
  ASSERT_TRUE(test::waitUntil([&] { return sent > 0; }));
  // Makes sure the stall falls in the middle of sending. If the whole file had gone out already, a
  // send time-out could not strike and the test would prove nothing.
  EXPECT_LT(sent, qint64(64) << 20);
  // Ten minutes pass at once on the test clock, without waiting in real time.
  clock.advance(600s);
  // A send time-out would have ended the task with an error by now; a task still running shows
  // that none applies.
  EXPECT_FALSE(test::finished(task));
  // Let the service answer so the request ends before the test does. The
  // rest of the file still crosses the wire first, which takes many seconds
  // on a loaded machine: the deadline only stops a test that hangs.
  service.release();
  // Waits for the end with a longer limit than the default, as the request still uses the
  // fixture's service and client, which must not go away under it.
  ASSERT_TRUE(test::waitUntil([&] { return test::finished(task); }, 180000));
}

}  // namespace
}  // namespace quorvel
