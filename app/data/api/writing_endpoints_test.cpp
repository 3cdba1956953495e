// The writing operations against the scripted service: the request each one
// sends and how it reads a realistic answer; the two uploads' forms; and the
// reading of the service's error code out of a failure.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/ask.h"
#include "models/ask_scope.h"
#include "models/json_helpers.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// A JSON answer without a value.
using test::noValue;

// Joins the ids in list order, each followed by a comma, so that count and order are checked too:
// two writings give "w1,w2," and an empty list gives "". It works for the different model lists
// below because it needs only an id() that str() accepts.
template <class T>
std::string idsOf(const QList<T>& values) {
  std::string out;
  for (const T& value : values) out += str(value.id()) + ",";
  return out;
}

using Call = std::function<QCoro::Task<std::string>(QuorvelApi&)>;

// Shared answer of the cases that read a whole writing. Its title and format differ from the
// fallbacks "Untitled writing" and "latex", so "w1:Survey:typst" shows that the fields were read.
// It must stay above writingCases: the table passes it to ok() while it is being initialized, and
// objects at this level are initialized from top to bottom.
const std::string detailJson = R"({"id": "w1", "title": "Survey", "format": "typst"})";

// Flattens a writing to id:title:format, so one string comparison covers all three. An answer with
// no fields comes out as "null:Untitled writing:latex".
std::string detailText(const WritingDetail& detail) {
  return str(detail.id()) + ":" + str(detail.title()) + ":" + str(detail.format().name());
}

// A row holds the name, the method and unencoded path to script, the answer, the call, then the
// expected target, body and result text. The unencoded path "/writings/w 1" pairs with the sent
// target "/writings/w%201"; an empty body string goes with requests that send none. The lambdas
// capture nothing, and should stay so: a coroutine reaches captures through its closure object,
// which would then have to outlive the suspended task.
const EndpointCase writingCases[] = {
    // ---- writings
    {"list", "GET", "/projects/p1/writings", ok(R"([{"id": "w1", "title": "A"}, {"id": "w2"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return idsOf(co_await a.writing.list("p1")); },
     "/projects/p1/writings", "", "w1,w2,"},
    {"listOfNoJsonValue", "GET", "/projects/p1/writings", noValue(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return idsOf(co_await a.writing.list("p1")); },
     "/projects/p1/writings", "", ""},
    {"get", "GET", "/writings/w 1", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return detailText(co_await a.writing.get("w 1")); },
     "/writings/w%201", "", "w1:Survey:typst"},
    {"createSendsEveryKey", "POST", "/projects/p1/writings", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The padded audience is expected as "examiners" and the blank goal as null. The goal's key
       // is still sent, because create includes the context keys even when they have no value.
       WritingContext context;
       context.documentType = QStringLiteral("thesis");
       context.audience = QStringLiteral("  examiners ");
       context.goal = QStringLiteral("   ");
       co_return detailText(
           co_await a.writing.create("p1", context, WritingFormat::typst, true, "imrad", "Survey"));
     },
     "/projects/p1/writings",
     R"({"title":"Survey","format":"typst","structure":"imrad","link_library":true,
         "document_type":"thesis","audience":"examiners","goal":null})",
     "w1:Survey:typst"},
    {"createWithEmptyContext", "POST", "/projects/p1/writings", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An unset context still sends its three keys, as null, while the empty structure goes out
       // as "". Since the answer has no content, the result consists of fallbacks: the requested
       // title "T" and the plain format are not carried over into the returned writing.
       co_return detailText(
           co_await a.writing.create("p1", WritingContext(), WritingFormat::plain, false, "", "T"));
     },
     "/projects/p1/writings",
     R"({"title":"T","format":"plain","structure":"","link_library":false,
         "document_type":null,"audience":null,"goal":null})",
     "null:Untitled writing:latex"},
    {"updateTitleOnly", "PATCH", "/writings/w1", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Arguments that are not given leave no key behind, so the body holds the title alone. This
       // differs from create, where missing context values are sent as null.
       co_return detailText(co_await a.writing.update("w1", QStringLiteral("Survey")));
     },
     "/writings/w1", R"({"title":"Survey"})", "w1:Survey:typst"},
    {"updateMainFileAndContext", "PATCH", "/writings/w1", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Once a context is passed to update, its three keys are all sent: the unset document type
       // and the blank audience become null, and " Publish " is trimmed. A caller who wants to
       // change one of these values must therefore fill in the others too, or null is sent for
       // them. The title, passed as nullopt, is left out.
       WritingContext context;
       context.audience = QStringLiteral(" \t ");
       context.goal = QStringLiteral(" Publish ");
       co_return detailText(co_await a.writing.update("w1", std::nullopt, QStringLiteral("f9"), context));
     },
     "/writings/w1", R"({"main_file_id":"f9","document_type":null,"audience":null,"goal":"Publish"})",
     "w1:Survey:typst"},
    {"updateNothing", "PATCH", "/writings/w1", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return detailText(co_await a.writing.update("w1")); },
     "/writings/w1", "{}", "w1:Survey:typst"},
    {"delete", "DELETE", "/writings/w1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // There is no value to compare, so "done" only shows that the await came back without
       // throwing on an answer with no content.
       co_await a.writing.deleteWriting("w1");
       co_return "done";
     },
     "/writings/w1", "", "done"},
    {"restore", "POST", "/writings/w1/restore", ok(detailJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An operation that takes no further input still posts the body {}, not an empty one. The
       // duplicate, compile, dismiss and stop cases expect the same.
       co_return detailText(co_await a.writing.restore("w1"));
     },
     "/writings/w1/restore", "{}", "w1:Survey:typst"},
    {"duplicate", "POST", "/writings/w1/duplicate", ok(R"({"id": "w2", "title": "Survey copy"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The answer leaves out the format, so the copy's text ends in the fallback "latex"
       // although its id and title are read from the answer.
       co_return detailText(co_await a.writing.duplicate("w1"));
     },
     "/writings/w1/duplicate", "{}", "w2:Survey copy:latex"},
    {"saveState", "PUT", "/writings/w1/state", ok(R"({"saved": true})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The folders keep their order in the JSON array. In the next case neither argument is
       // given, so the body shrinks to {}, and the answer without content reads as an empty object
       // instead of failing.
       co_return (co_await a.writing.saveState("w1", QStringLiteral("f1"),
                                               QStringList() << "figs"
                                                             << "ch"))
           .dump();
     },
     "/writings/w1/state", R"({"last_file_id":"f1","expanded_folders":["figs","ch"]})", R"({"saved":true})"},
    {"saveStateNothing", "PUT", "/writings/w1/state", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.writing.saveState("w1")).dump(); },
     "/writings/w1/state", "{}", "{}"},
    {"exportOneFile", "GET", "/writings/w1/export", FixtureReply::bytes(200, "%PDF-1.7", "application/pdf"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The space in the file id becomes %20 in the query, and format comes before file_id. The
       // answer is handed back as raw bytes, with no JSON reading in between.
       co_return (co_await a.writing.exportWriting("w1", QStringLiteral("f 2"), "pdf")).toStdString();
     },
     "/writings/w1/export?format=pdf&file_id=f%202", "", "%PDF-1.7"},
    {"exportWhole", "GET", "/writings/w1/export", FixtureReply::bytes(200, "PK", "application/zip"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Without a file id the file_id parameter is dropped altogether, not sent with an empty
       // value.
       co_return (co_await a.writing.exportWriting("w1", std::nullopt, "zip")).toStdString();
     },
     "/writings/w1/export?format=zip", "", "PK"},
    {"outline", "GET", "/writings/w1/outline",
     ok(R"({"sections": [{"title": "Intro", "level": 1}], "word_count": 812, "cited_count": 4})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const WritingOutline outline = co_await a.writing.outline("w1");
       co_return str(outline.sections().at(0).title()) + "|" + std::to_string(outline.wordCount()) + "|" +
           std::to_string(outline.citedCount());
     },
     "/writings/w1/outline", "", "Intro|812|4"},
    {"uncitedClaims", "GET", "/projects/p1/discover",
     ok(R"({"claims": [{"file_path": "main.tex"}, 3, {"file_path": "ch1.tex"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The bare 3 among the claims is skipped and the entries on both sides of it are kept, so
       // one malformed element does not lose the list. The seed=draft parameter comes from the
       // method, not from the caller.
       std::string out;
       for (const auto& claim : co_await a.writing.uncitedClaims("p1", "w 1"))
         out += str(claim.filePath()) + ",";
       co_return out;
     },
     "/projects/p1/discover?seed=draft&writing_id=w%201", "", "main.tex,ch1.tex,"},
    {"uncitedClaimsAbsent", "GET", "/projects/p1/discover", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An object without a "claims" key counts as no claims, giving size 0 and no exception.
       co_return std::to_string((co_await a.writing.uncitedClaims("p1", "w1")).size());
     },
     "/projects/p1/discover?seed=draft&writing_id=w1", "", "0"},
    {"insert", "POST", "/writings/w1/insert", ok(R"({"cited": [3, 4]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The call names no position; the method itself adds "position":"end". The paper ids stay
       // JSON numbers in the order given.
       co_return (co_await a.writing.insert("w1", QList<qint64>() << 3 << 4, "As shown")).dump();
     },
     "/writings/w1/insert", R"({"text":"As shown","paper_ids":[3,4],"position":"end"})",
     R"({"cited":[3,4]})"},
    {"libraryTags", "GET", "/writings/w1/library-tags", ok(R"([{"name": "ml"}, {"name": "nlp"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return std::to_string((co_await a.writing.libraryTags("w1")).size());
     },
     "/writings/w1/library-tags", "", "2"},

    // ---- files
    {"file", "GET", "/writings/w1/files/f/1", ok(R"({"content": "\\section{A}", "version": 7})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The slash in the id "f/1" must be sent as %2F, or the id would split into two path
       // segments. Inside the raw string, \\section is JSON's escape for one backslash, which is
       // what the ordinary literal "\\section{A}" in the expected result also holds.
       const WritingFileContent content = co_await a.writing.file("w1", "f/1");
       co_return str(content.content()) + "|" + std::to_string(content.version());
     },
     "/writings/w1/files/f%2F1", "", "\\section{A}|7"},
    {"rawFile", "GET", "/writings/w1/files/f1/raw", FixtureReply::bytes(200, "\x89PNG", "image/png"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The byte 0x89 is not valid UTF-8 on its own, so this case fails if the content passes
       // through a text conversion on the way. The hex escape ends before the P because P is not a
       // hex digit.
       co_return (co_await a.writing.rawFile("w1", "f1")).toStdString();
     },
     "/writings/w1/files/f1/raw", "", "\x89PNG"},
    {"createFolder", "POST", "/writings/w1/files", ok(R"({"id": "d1", "path": "figs", "kind": "folder"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The result depends on the kind in the answer, not on the one requested: isFolder() is
       // asked of the returned node.
       const WritingFileNode node = co_await a.writing.createFile("w1", "figs", WritingFileKind::folder);
       co_return str(node.id()) + ":" + (node.isFolder() ? "folder" : "file");
     },
     "/writings/w1/files", R"({"path":"figs","kind":"folder"})", "d1:folder"},
    {"createBinaryIsSentAsText", "POST", "/writings/w1/files", ok(R"({"id": "f3", "path": "a.bib"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Asking for a binary file puts "kind":"text" in the request, whereas a folder keeps its
       // own kind. The expected body fixes this mapping.
       co_return str((co_await a.writing.createFile("w1", "a.bib", WritingFileKind::binary)).path());
     },
     "/writings/w1/files", R"({"path":"a.bib","kind":"text"})", "a.bib"},
    {"moveFile", "PATCH", "/writings/w1/files/f1", ok(R"({"id": "f1", "path": "ch/one.tex"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.writing.moveFile("w1", "f1", "ch/one.tex")).path());
     },
     "/writings/w1/files/f1", R"({"path":"ch/one.tex"})", "ch/one.tex"},
    {"replaceFile", "PUT", "/writings/w1/files/f1", ok(R"({"version": 8})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The last argument goes out as base_version next to the new text: the edit is based on
       // version 7, and the answer reports 8. The answer comes back as plain JSON, not as a model.
       co_return (co_await a.writing.replaceFile("w1", "f1", "new text", 7)).dump();
     },
     "/writings/w1/files/f1", R"({"content":"new text","base_version":7})", R"({"version":8})"},

    // ---- compiles
    {"compile", "POST", "/writings/w1/compile", ok(R"({"id": "c1", "status": "running"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The status is taken straight from the answer to the POST. It is still "running" here, so
       // compile returns without waiting for the build to end.
       const CompileStatus status = co_await a.writing.compile("w1");
       co_return str(status.id()) + ":" + str(status.status());
     },
     "/writings/w1/compile", "{}", "c1:running"},
    {"latestCompile", "GET", "/writings/w1/compiles/latest", ok(R"({"id": "c1", "status": "succeeded"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The optional is kept in a local because it is tested and then dereferenced. An answer
       // without a JSON value gives an empty optional, as the next case shows.
       const auto status = co_await a.writing.latestCompile("w1");
       co_return status ? str(status->id()) : "absent";
     },
     "/writings/w1/compiles/latest", "", "c1"},
    {"latestCompileOfNoJsonValue", "GET", "/writings/w1/compiles/latest", noValue(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.writing.latestCompile("w1")) ? "present" : "absent";
     },
     "/writings/w1/compiles/latest", "", "absent"},
    {"latestCompileOfAList", "GET", "/writings/w1/compiles/latest", ok(R"([{"id": "c1"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A list where an object belongs also reads as absent here. openAsk is stricter: a value of
       // the wrong type makes it throw JsonTypeError, as GetsOfTheWrongShapeFail checks.
       co_return (co_await a.writing.latestCompile("w1")) ? "present" : "absent";
     },
     "/writings/w1/compiles/latest", "", "absent"},
    {"compilePdf", "GET", "/writings/w1/compiles/c1/pdf",
     FixtureReply::bytes(200, "%PDF-", "application/pdf"),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return (co_await a.writing.compilePdf("w1", "c1")).toStdString(); },
     "/writings/w1/compiles/c1/pdf", "", "%PDF-"},

    // ---- versions and checkpoints
    {"versions", "GET", "/writings/w1/files/f1/versions", ok(R"([{"id": "v1"}, {"id": "v2"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return idsOf(co_await a.writing.versions("w1", "f1"));
     },
     "/writings/w1/files/f1/versions", "", "v1,v2,"},
    {"deletedVersions", "GET", "/writings/w1/versions", ok(R"([{"id": "v9"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // This path has no file segment, since it covers the writing as a whole; versions, above,
       // asks for the history of one file.
       co_return idsOf(co_await a.writing.deletedVersions("w1"));
     },
     "/writings/w1/versions", "", "v9,"},
    {"versionContent", "GET", "/writings/w1/versions/v1", ok(R"({"content": "old text"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str(co_await a.writing.versionContent("w1", "v1"));
     },
     "/writings/w1/versions/v1", "", "old text"},
    {"versionContentNotText", "GET", "/writings/w1/versions/v1", ok(R"({"content": 42})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The brackets make an empty string visible in the expected text. The number 42 is not
       // turned into "42": content that is not a string reads as empty, and so does missing
       // content in the next case.
       co_return "[" + str(co_await a.writing.versionContent("w1", "v1")) + "]";
     },
     "/writings/w1/versions/v1", "", "[]"},
    {"versionContentMissing", "GET", "/writings/w1/versions/v1", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return "[" + str(co_await a.writing.versionContent("w1", "v1")) + "]";
     },
     "/writings/w1/versions/v1", "", "[]"},
    {"nameVersion", "POST", "/writings/w1/files/f1/versions", ok(R"({"id": "v3", "name": "Submitted"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Naming a version posts to the same path that versions reads with GET, so the method alone
       // tells the two requests apart.
       co_return str((co_await a.writing.nameVersion("w1", "f1", "Submitted")).id());
     },
     "/writings/w1/files/f1/versions", R"({"name":"Submitted"})", "v3"},
    {"restoreVersionWithoutPathPostsEmptyObject", "POST", "/writings/w1/versions/v1/restore",
     ok(R"({"id": "f7"})"),
     [](QuorvelApi& a) -> QCoro::
                           Task<std::string> {
                             // With no path given the key is left out and the body is {}. Compare
                             // applySuggestion, which sends an explicit null for a choice that was
                             // not made.
                             co_return str(
                                 (co_await a.writing.restoreVersion("w1", "v1")).value_or("absent"));
                           },
     "/writings/w1/versions/v1/restore", "{}", "f7"},
    {"restoreVersionToPath", "POST", "/writings/w1/versions/v1/restore", ok(R"({"id": 7})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The id in this answer is the number 7, not a string. It is not converted, so the optional
       // stays empty and value_or supplies "absent".
       co_return str(
           (co_await a.writing.restoreVersion("w1", "v1", QStringLiteral("old.tex"))).value_or("absent"));
     },
     "/writings/w1/versions/v1/restore", R"({"path":"old.tex"})", "absent"},
    {"checkpoints", "GET", "/writings/w1/checkpoints", ok(R"([{"id": "k1", "name": "Draft 1"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return idsOf(co_await a.writing.checkpoints("w1")); },
     "/writings/w1/checkpoints", "", "k1,"},
    {"createCheckpoint", "POST", "/writings/w1/checkpoints", ok(R"({"id": "k2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return str((co_await a.writing.createCheckpoint("w1", "Before edits")).id());
     },
     "/writings/w1/checkpoints", R"({"name":"Before edits"})", "k2"},
    {"restoreCheckpoint", "POST", "/writings/w1/checkpoints/k1/restore", ok(R"({"restored": 3})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.writing.restoreCheckpoint("w1", "k1")).dump();
     },
     "/writings/w1/checkpoints/k1/restore", "{}", R"({"restored":3})"},

    // ---- live co-editing transport
    {"collaborationAfterWithoutEpochSendsNoQuery", "GET", "/writings/w1/files/f1/collaboration",
     ok(R"({"initialized": true, "epoch": "e1", "head_seq": 9})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The sequence number 5 is passed but no query is sent: "after" goes out only together with
       // an epoch. The fallbacks "-" and -1 would show up in the result if either field of the
       // answer were not read.
       const CollaborationState state = co_await a.writing.collaboration("w1", "f1", 5);
       co_return str(state.epoch().value_or("-")) + "|" + std::to_string(state.headSeq().value_or(-1));
     },
     "/writings/w1/files/f1/collaboration", "", "e1|9"},
    {"collaborationEpochOnly", "GET", "/writings/w1/files/f1/collaboration", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The epoch may be sent alone, in contrast to "after". An empty object reads as a state
       // that is not initialized.
       const CollaborationState state =
           co_await a.writing.collaboration("w1", "f1", std::nullopt, QStringLiteral("e1"));
       co_return state.initialized() ? "initialized" : "new";
     },
     "/writings/w1/files/f1/collaboration?epoch=e1", "", "new"},
    {"collaborationAfterAndEpoch", "GET", "/writings/w1/files/f1/collaboration", ok("{}"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       (void)co_await a.writing.collaboration("w1", "f1", 5, QStringLiteral("e 1"));
       // Only the request matters here. With both values present the query carries after first and
       // then the epoch, whose space becomes %20.
       co_return "done";
     },
     "/writings/w1/files/f1/collaboration?after=5&epoch=e%201", "", "done"},
    {"postCollaboration", "POST", "/writings/w1/files/f1/collaboration", ok(R"({"seq": 10})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The caller builds this body and the method sends it unchanged, without adding or dropping
       // keys. The payload is opaque text to this test.
       const Json body = Json::parse(R"({"action": "update", "epoch": "e1", "payload": "AAE="})");
       co_return (co_await a.writing.postCollaboration("w1", "f1", body)).raw()->dump();
     },
     "/writings/w1/files/f1/collaboration", R"({"action":"update","epoch":"e1","payload":"AAE="})",
     R"({"seq":10})"},

    // ---- citations
    {"cite", "POST", "/writings/w1/cite",
     ok(R"({"text": "\\cite{smith20}", "bibliography": {"added_keys": ["smith20"]}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // addedKeys() comes from added_keys inside the nested "bibliography" object, while text()
       // is read from the top level, so the result covers both depths of the answer.
       const CiteResult result = co_await a.writing.cite("w1", QList<qint64>() << 3, QStringLiteral("Graphs"),
                                                         QStringLiteral("apa"));
       co_return str(result.text()) + "|" + str(result.addedKeys().join(","));
     },
     "/writings/w1/cite", R"({"paper_ids":[3],"text":"Graphs","style":"apa"})", "\\cite{smith20}|smith20"},
    {"citeIdsOnly", "POST", "/writings/w1/cite", empty(),
     [](QuorvelApi& a) -> QCoro::
                           Task<std::string> {
                             // The omitted text and style leave no keys in the body, not nulls. An
                             // answer without content gives an empty citation text.
                             co_return str((co_await a.writing.cite("w1", QList<qint64>() << 3 << 4)).text());
                           },
     "/writings/w1/cite", R"({"paper_ids":[3,4]})", ""},
    {"citeSearchDefaultsSendOnlyTheLimit", "GET", "/writings/w1/cite-search", ok("[]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The limit of 12 is the method's default and is sent even when the caller passes nothing
       // but the writing.
       co_return std::to_string((co_await a.writing.citeSearch("w1")).size());
     },
     "/writings/w1/cite-search?limit=12", "", "0"},
    {"citeSearchBlankQueryIsNotSent", "GET", "/writings/w1/cite-search", ok("[]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A query of spaces alone is treated like no query, so the q parameter disappears and only
       // the default limit remains.
       co_return std::to_string((co_await a.writing.citeSearch("w1", QStringLiteral("   "))).size());
     },
     "/writings/w1/cite-search?limit=12", "", "0"},
    {"citeSearchKeepsBlanksAndRepeatsIds", "GET", "/writings/w1/cite-search",
     ok(R"([{"title": "On graphs", "year": 2020}])"),
     [](QuorvelApi& a) -> QCoro::
                           Task<std::string> {
                             // A query with visible characters keeps its outer spaces, so " graph
                             // " is sent as %20graph%20: blanks decide whether q is sent but are
                             // not trimmed from it. Each id gets a paper_ids parameter of its own,
                             // in order, instead of one joined value.
                             const auto found = co_await a.writing.citeSearch(
                                 "w1", QStringLiteral(" graph "), QList<qint64>() << 1 << 2 << 3, 5);
                             co_return str(found.at(0).title()) + "|" +
                                 std::to_string(found.at(0).year().value_or(0));
                           },
     "/writings/w1/cite-search?q=%20graph%20&paper_ids=1&paper_ids=2&paper_ids=3&limit=5", "",
     "On graphs|2020"},

    // ---- assistant
    {"assistantQuote", "GET", "/writings/w1/assistant/quote", ok(R"({"credits": 3})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return (co_await a.writing.assistantQuote("w1")).raw()->dump();
     },
     "/writings/w1/assistant/quote", "", R"({"credits":3})"},
    {"suggestionsFromItems", "GET", "/writings/w1/suggestions",
     ok(R"({"items": [{"id": "s1"}, 2, {"id": "s2"}]})"),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return idsOf(co_await a.writing.suggestions("w1", "f1")); },
     "/writings/w1/suggestions?file_id=f1", "", "s1,s2,"},
    {"suggestionsFromABareList", "GET", "/writings/w1/suggestions",
     ok(R"([{"id": "s1"}, "x", {"id": "s2"}])"),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return idsOf(co_await a.writing.suggestions("w1", "f1")); },
     "/writings/w1/suggestions?file_id=f1", "", "s1,s2,"},
    {"suggestionsFromAString", "GET", "/writings/w1/suggestions", ok(R"("busy")"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A JSON string yields no suggestions and no error. The two cases above show the accepted
       // forms, an object with "items" and a bare list, with elements that are not objects skipped
       // in both.
       co_return idsOf(co_await a.writing.suggestions("w1", "f1"));
     },
     "/writings/w1/suggestions?file_id=f1", "", ""},
    {"suggestInOrder", "POST", "/writings/w1/suggest",
     ok(R"({"ghost": " and more", "suggestions": [{"id": "s1"}]})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The text before the cursor comes ahead of the full content in the argument list. Both are
       // text, so swapping them would still compile; the two different strings here make a swap
       // show in the expected body.
       const SuggestPass pass =
           co_await a.writing.suggest("w1", QStringLiteral("We show"), "We show it", "f1", 12, 4);
       co_return str(pass.ghost()) + "|" + idsOf(pass.suggestions());
     },
     "/writings/w1/suggest",
     R"({"file_id":"f1","line":12,"content":"We show it","before_cursor":"We show","quoted_credits":4})",
     " and more|s1,"},
    {"suggestWithoutOptionals", "POST", "/writings/w1/suggest", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A missing cursor text and a missing quote leave out before_cursor and quoted_credits. The
       // answer without content gives a pass with no suggestions.
       co_return idsOf((co_await a.writing.suggest("w1", std::nullopt, "text", "f1", 1)).suggestions());
     },
     "/writings/w1/suggest", R"({"file_id":"f1","line":1,"content":"text"})", ""},
    {"rewrite", "POST", "/writings/w1/rewrite", ok(R"({"suggestion": {"id": "s4"}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The quoted credits come first among the arguments after the writing, before the
       // suggestion id and the text. The returned suggestion is optional and has to be tested
       // before it is dereferenced.
       const RewriteResult result = co_await a.writing.rewrite("w1", 2, "s3", "Shorter");
       co_return result.suggestion() ? str(result.suggestion()->id()) : "none";
     },
     "/writings/w1/rewrite", R"({"text":"Shorter","suggestion_id":"s3","quoted_credits":2})", "s4"},
    {"rewriteUnquoted", "POST", "/writings/w1/rewrite", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Without a quote the quoted_credits key is absent, not null or 0. An answer without
       // content yields a result holding no suggestion.
       const RewriteResult result = co_await a.writing.rewrite("w1", std::nullopt, "s3", "Shorter");
       co_return result.suggestion() ? "some" : "none";
     },
     "/writings/w1/rewrite", R"({"text":"Shorter","suggestion_id":"s3"})", "none"},
    {"dismissSuggestion", "POST", "/writing-suggestions/s1/dismiss", ok(R"({"status": "dismissed"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Suggestions are addressed by their own id under /writing-suggestions, so neither
       // dismissing nor applying one needs the writing's id.
       co_return (co_await a.writing.dismissSuggestion("s1")).dump();
     },
     "/writing-suggestions/s1/dismiss", "{}", R"({"status":"dismissed"})"},
    {"applySuggestionWithoutChoiceSendsNull", "POST", "/writing-suggestions/s1/apply", ok(R"({"files": []})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A choice that was not made is sent as an explicit null, unlike most optional arguments in
       // this table, which are left out.
       co_return std::to_string((co_await a.writing.applySuggestion("s1")).files().size());
     },
     "/writing-suggestions/s1/apply", R"({"choice":null})", "0"},
    {"applySuggestionChoice", "POST", "/writing-suggestions/s1/apply", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_return std::to_string(
           (co_await a.writing.applySuggestion("s1", QStringLiteral("b"))).files().size());
     },
     "/writing-suggestions/s1/apply", R"({"choice":"b"})", "0"},
    {"estimateDraftHasNoQuotedCredits", "POST", "/writings/w1/drafts/estimate", ok(R"({"credits": 12})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Only the paper ids are set, so the rest of the expected body pins the defaults of
       // DraftRequest, including null for the unset steer and file_id. Changing a default breaks
       // this case and the next. The estimate carries no quoted_credits key.
       DraftRequest request;
       request.paperIds = {5};
       co_return std::to_string((co_await a.writing.estimateDraft("w1", request)).credits());
     },
     "/writings/w1/drafts/estimate",
     R"({"target":"related_work","folder_ids":[],"tags":[],"paper_ids":[5],"length":"standard",
         "citation_style":"numeric","cite_only_project":true,"match_voice":false,"steer":null,"file_id":null})",
     "12"},
    {"draftWithQuotedCredits", "POST", "/writings/w1/drafts", ok(R"({"id": "d1", "title": "Related work"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The quote of 12 is an argument of draft and not part of the request object, so the same
       // DraftRequest can serve for the estimate and then for the draft. Here file_id has a value
       // and takes the place of the null above.
       DraftRequest request;
       request.fileId = QStringLiteral("f1");
       co_return str((co_await a.writing.draft("w1", request, 12)).id());
     },
     "/writings/w1/drafts",
     R"({"target":"related_work","folder_ids":[],"tags":[],"paper_ids":[],"length":"standard",
         "citation_style":"numeric","cite_only_project":true,"match_voice":false,"steer":null,"file_id":"f1",
         "quoted_credits":12})",
     "d1"},

    // ---- Ask inside a writing
    {"openAsk", "GET", "/writings/w1/ask", ok(R"({"id": "t1", "title": "Questions"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       const auto conversation = co_await a.writing.openAsk("w1");
       co_return conversation ? str(conversation->id()) + ":" + str(conversation->title()) : "absent";
     },
     "/writings/w1/ask", "", "t1:Questions"},
    {"openAskOfNoJsonValue", "GET", "/writings/w1/ask", noValue(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // No JSON value means that there is no conversation yet to return, and a literal null in
       // the next case reads the same way. Other values that are not objects make openAsk throw.
       co_return (co_await a.writing.openAsk("w1")) ? "present" : "absent";
     },
     "/writings/w1/ask", "", "absent"},
    {"openAskOfNull", "GET", "/writings/w1/ask", ok("null"),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return (co_await a.writing.openAsk("w1")) ? "present" : "absent"; },
     "/writings/w1/ask", "", "absent"},
    {"ask", "POST", "/writings/w1/ask", ok(R"({"answer_id": "a1", "question": {"id": "q1"}})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The paper ids of the scope travel under the key file_ids, and the scope object keeps its
       // unused folder_id as null. The context is passed before the question.
       const Json answer = co_await a.writing.ask("w1", QStringLiteral("ch. 2"), "Why?", 3,
                                                  AskScope::papers(QList<qint64>() << 8));
       co_return answer["answer_id"].get<std::string>();
     },
     "/writings/w1/ask",
     R"({"question":"Why?","scope":{"kind":"papers","folder_id":null,"include_subfolders":false,"file_ids":[8]},
         "context":"ch. 2","quoted_credits":3})",
     "a1"},
    {"askWithoutOptionals", "POST", "/writings/w1/ask", ok(R"({"answer_id": "a2"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The two nullopt arguments remove the context and quoted_credits keys. The scope keeps its
       // full set of keys even so, with an empty file_ids list for a folder.
       const Json answer =
           co_await a.writing.ask("w1", std::nullopt, "Why?", std::nullopt, AskScope::folder(4, false));
       co_return answer["answer_id"].get<std::string>();
     },
     "/writings/w1/ask",
     R"({"question":"Why?","scope":{"kind":"folder","folder_id":4,"include_subfolders":false,"file_ids":[]}})",
     "a2"},
    {"answer", "GET", "/ask/answers/a1", ok(R"({"id": "a1", "status": "done"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return (co_await a.writing.answer("a1")).dump(); },
     "/ask/answers/a1", "", R"({"id":"a1","status":"done"})"},
    {"stopAnswer", "POST", "/ask/answers/a1/stop", empty(),
     [](QuorvelApi& a)
         -> QCoro::Task<std::string> { co_return (co_await a.writing.stopAnswer("a1")).dump(); },
     "/ask/answers/a1/stop", "{}", "{}"},
};

// Runs the shared endpoint test once for each row of the table. GoogleTest requires the generated
// names to be unique within the suite and built from letters, digits and underscores, which limits
// what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Writing, EndpointTable, ::testing::ValuesIn(writingCases), test::CaseName());

// The function only builds a path and sends nothing. The slashes in "a/../b" become %2F, so the
// dots stay part of a single segment and cannot be resolved as a step up to another path.
TEST(WritingPaths, AnswerEventsPathPlacesTheIdAsOneSegment) {
  EXPECT_EQ(WritingApi::answerEventsPath("a1"), "/ask/answers/a1/events");
  EXPECT_EQ(WritingApi::answerEventsPath("a/../b"), "/ask/answers/a%2F..%2Fb/events");
}

// ---- results that must be objects or lists -----------------------------------------

class WritingAnswers : public test::ServiceTest {
 protected:
  // Built from the fixture's client, which exists by then because base classes are constructed
  // before the members of a derived class.
  WritingApi writing{client};
};

// These answers are valid JSON of the wrong shape: a list for an object, text for a conversation,
// a list with a stray number, and an object for a list. Each must surface as JsonTypeError instead
// of turning into an empty model.
TEST_F(WritingAnswers, GetsOfTheWrongShapeFail) {
  service.on("GET", api("/writings/w1"), ok("[1]"));
  service.on("GET", api("/writings/w1/ask"), ok(R"("none")"));
  // One element that is not an object is enough to fail the whole list of checkpoints, whereas
  // suggestions and uncitedClaims skip such elements.
  service.on("GET", api("/writings/w1/checkpoints"), ok(R"([{"id": "k1"}, 2])"));
  service.on("GET", api("/projects/p1/writings"), ok(R"({"writings": []})"));

  EXPECT_THROW(test::await(writing.get("w1")), JsonTypeError);
  EXPECT_THROW(test::await(writing.openAsk("w1")), JsonTypeError);
  EXPECT_THROW(test::await(writing.checkpoints("w1")), JsonTypeError);
  EXPECT_THROW(test::await(writing.list("p1")), JsonTypeError);
}

// Follows an error from the scripted 409 answer through the real call to the helpers that
// interpret it, whereas the WritingErrorCode cases below build their exceptions by hand.
TEST_F(WritingAnswers, FailuresReachTheCallerWithTheServiceCode) {
  service.on(
      "POST", api("/writings/w1/files/f1/collaboration"),
      FixtureReply::json(409, R"({"error": {"code": "conflict", "message": "Someone seeded first"}})"));

  // Held as an exception_ptr because that is what failureStatus and apiCodeOf take; the test
  // therefore does not depend on which exception type the call throws.
  std::exception_ptr failure;
  try {
    (void)test::await(writing.postCollaboration("w1", "f1", Json::parse(R"({"action": "seed"})")));
  } catch (...) {
    failure = std::current_exception();
  }
  // Stops the test when the call did not throw, so that the checks below are not run on a null
  // pointer.
  ASSERT_TRUE(failure);
  EXPECT_EQ(failureStatus(failure), 409);
  EXPECT_EQ(apiCodeOf(failure), "conflict");
}

// ---- uploads ------------------------------------------------------------------------

class WritingUploads : public test::ServiceTest {
 protected:
  // Writes a real file for the uploads to read. If an ASSERT fails here, GoogleTest skips the test
  // body. The QFile closes when it goes out of scope at the end, which puts the bytes on disk
  // before the test starts.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The space in the name is deliberate test data: it has to arrive unchanged in the filename of
    // the uploaded part. localPath() repeats this name, so the two must be changed together.
    QFile file(folder.filePath("figure one.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG-bytes");
  }

  [[nodiscard]] QString localPath() const { return folder.filePath("figure one.png"); }

  // Flattens the form into name[filename]=content; for each part, in the order sent. A plain field
  // has no brackets, so a file plus a folder reads "file[fig1.png]=...;folder=figs;", and an
  // unexpected extra field shows up as well.
  static std::string partsText(const test::RecordedRequest& request) {
    std::string out;
    for (const auto& part : request.parts) {
      out += part.name + (part.filename.empty() ? "" : "[" + part.filename + "]") + "=" + part.content + ";";
    }
    return out;
  }

  // Deletes the directory and its file when the fixture is destroyed. Being declared before the
  // API object, it is destroyed after it.
  QTemporaryDir folder;
  WritingApi writing{client};
};

// With no name given, the part takes the file name from the local path, without its directories.
// The empty folder and the default for replace add no parts to the form.
TEST_F(WritingUploads, UploadSendsTheFileUnderItsOwnNameWithoutEmptyFields) {
  service.on("POST", api("/writings/w1/files/upload"), ok(R"({"id": "f5", "path": "figure one.png"})"));

  const WritingFileNode node = test::await(writing.uploadFile("w1", localPath(), ""));

  EXPECT_EQ(node.id(), "f5");
  const auto sent = service.lastRequest();
  EXPECT_EQ(sent.target, api("/writings/w1/files/upload"));
  EXPECT_EQ(partsText(sent), "file[figure one.png]=\x89PNG-bytes;");
}

// The given name replaces the local one in the part, while the content still comes from "figure
// one.png". The flag is sent as the text "true", after the folder.
TEST_F(WritingUploads, UploadWithNameFolderAndReplace) {
  service.on("POST", api("/writings/w1/files/upload"), ok(R"({"id": "f5"})"));

  (void)test::await(writing.uploadFile("w1", localPath(), "figs", QStringLiteral("fig1.png"), true));

  EXPECT_EQ(partsText(service.lastRequest()), "file[fig1.png]=\x89PNG-bytes;folder=figs;replace=true;");
}

// Both uploads need an object in the answer. Neither a missing JSON value nor an empty list may
// pass for an empty result, although other calls accept a missing value as an empty list or an
// absent object.
TEST_F(WritingUploads, AnswersThatAreNotObjectsFailBothUploads) {
  service.on("POST", api("/writings/w1/files/upload"), noValue());
  service.on("POST", api("/writings/w1/files/import"), ok("[]"));

  EXPECT_THROW(test::await(writing.uploadFile("w1", localPath(), "")), JsonTypeError);
  EXPECT_THROW(test::await(writing.importZip("w1", localPath(), "")), JsonTypeError);
}

// The local file holds the image bytes from SetUp, not an archive, and is sent all the same:
// importZip does not inspect the content. What the service left out is reported through skipped().
TEST_F(WritingUploads, ImportZipSendsTheArchiveAndTheFolder) {
  service.on("POST", api("/writings/w1/files/import"),
             ok(R"({"skipped": [{"path": "a.exe", "reason": "not allowed"}]})"));

  const WritingZipImport imported = test::await(writing.importZip("w1", localPath(), "src"));

  // Must be fatal, because the next line indexes the list and would read out of range if it were
  // empty.
  ASSERT_EQ(imported.skipped().size(), 1);
  EXPECT_EQ(imported.skipped()[0].path, "a.exe");
  EXPECT_EQ(partsText(service.lastRequest()), "file[figure one.png]=\x89PNG-bytes;folder=src;");
}

// ---- error codes ------------------------------------------------------------------

struct CodeCase {
  std::string name;
  // A function and not a ready exception, so the failure is built inside the running test and not
  // while the table is initialized.
  std::function<std::exception_ptr()> failure;
  // The expected code; nullopt means that no code can be read from the failure.
  std::optional<QString> code;
};

// Wraps a body in a 409 exception that also carries a code of its own, "own". No case expects that
// value, so a reader that fell back on it when the body has no usable code would be caught.
std::exception_ptr serviceFailure(const std::string& body) {
  return std::make_exception_ptr(ApiException(
      QStringLiteral("Refused"), 409, ResponseBody::fromJson(Json::parse(body)), QStringLiteral("own")));
}

class WritingErrorCode : public ::testing::TestWithParam<CodeCase> {};

// Compares the optionals as a whole, so a missing code must be nullopt; an empty string would not
// pass for it.
TEST_P(WritingErrorCode, ReadsTheServiceCode) { EXPECT_EQ(apiCodeOf(GetParam().failure()), GetParam().code); }

// The code is looked up under error.code. A number there becomes text, so 402 gives "402"; a
// top-level code, a null code or an "error" that is plain text gives nothing. Unrelated exceptions
// and a null exception_ptr also give nothing and must not make the reader throw.
const CodeCase codeCases[] = {
    {"NestedCode", [] { return serviceFailure(R"({"error": {"code": "conflict"}})"); },
     QStringLiteral("conflict")},
    {"NumericCode", [] { return serviceFailure(R"({"error": {"code": 402}})"); }, QStringLiteral("402")},
    {"TopLevelCodeOnly", [] { return serviceFailure(R"({"code": "conflict"})"); }, std::nullopt},
    {"NullCode", [] { return serviceFailure(R"({"error": {"code": null}})"); }, std::nullopt},
    {"ErrorIsText", [] { return serviceFailure(R"({"error": "conflict"})"); }, std::nullopt},
    {"OwnCodeIsNotConsulted",
     [] { return std::make_exception_ptr(ApiException("Refused", 403, {}, QStringLiteral("gate"))); },
     std::nullopt},
    {"WrappedInARequestFailure",
     [] {
       // The request failure is built with no response of its own, so the code can be found only
       // by looking into the wrapped ApiException.
       auto inner = std::make_shared<const ApiException>(
           "Out of credits", 402,
           ResponseBody::fromJson(Json::parse(R"({"error": {"code": "insufficient_credits"}})")));
       return std::make_exception_ptr(RequestFailure(FailureKind::badResponse, {}, std::nullopt, {}, inner));
     },
     QStringLiteral("insufficient_credits")},
    {"RequestFailureWithOnlyAResponse",
     [] {
       // The reverse of the case above: there is no wrapped exception, so the code has to come
       // from the body of the attached response.
       ApiResponse response;
       response.statusCode = 402;
       response.body = ResponseBody::fromJson(Json::parse(R"({"error": {"code": "payment_required"}})"));
       return std::make_exception_ptr(RequestFailure(FailureKind::badResponse, {}, response, {}, nullptr));
     },
     QStringLiteral("payment_required")},
    {"StateError", [] { return std::make_exception_ptr(std::logic_error("broken")); }, std::nullopt},
    {"Nothing", [] { return std::exception_ptr(); }, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(WritingCodes, WritingErrorCode, ::testing::ValuesIn(codeCases), test::CaseName());

}  // namespace
}  // namespace quorvel
