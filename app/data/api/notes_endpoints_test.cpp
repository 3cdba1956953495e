// The notes endpoints against the scripted service: the request each operation
// sends and what it makes of a realistic answer, the answers that must fail,
// and the extension of a notes export.

#include <gtest/gtest.h>

#include <string>

#include "data/api/endpoint_table_test.h"
#include "models/json_helpers.h"
#include "models/project_note.h"

namespace quorvel {
namespace {

using test::empty;
using test::EndpointCase;
using test::EndpointTable;
using test::FixtureReply;
using test::ok;
using test::str;

// The one answer shared by the note operations below, so their expected text is "n1:Plan@3"
// whatever the request asked for. What tells such cases apart is the request they expect.
const std::string noteJson = R"({"id": "n1", "title": "Plan", "body_md": "# Plan", "version": 3})";

// Condenses a note to "id:title@version" so one string comparison covers all three. The title is
// the displayed one, which need not come from a "title" key, as the second note of the first case
// shows.
std::string noteOf(const ProjectNote& note) {
  return str(note.id()) + ":" + str(note.displayTitle()) + "@" + std::to_string(note.version());
}

// Condenses a template to "id:name,description" with "-" for an absent description. A template
// with nothing in it therefore reads ":,-".
std::string templateOf(const NoteTemplate& t) {
  return str(t.id) + ":" + str(t.name) + "," + str(t.description.value_or("-"));
}

// Each row gives the case name, the method and path the service answers, the answer and the call;
// then the request target as sent, the body as sent ("" for none) and the text the call must
// produce. The first path is written plainly and the target percent-encoded, so "/projects/p
// 1/notes" pairs with "/projects/p%201/notes?...".
const EndpointCase notesCases[] = {
    {"listWithoutSearch", "GET", "/projects/p/notes",
     ok("[" + noteJson + R"(, {"id": "n2", "body_md": "Idea"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The second note has neither title nor version in the answer: its title is then taken from
       // the body, "Idea", and its version reads as 1.
       const auto notes = co_await a.notes.list("p");
       co_return noteOf(notes[0]) + "|" + noteOf(notes[1]);
     },
     "/projects/p/notes?scope=all&limit=200", "", "n1:Plan@3|n2:Idea@1"},
    {"listWithSearch", "GET", "/projects/p 1/notes", ok("[]"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The spaces in the project id and in the search text must both arrive as %20, and "q"
       // appears only when a search is given, as the case above sends none.
       co_return std::to_string((co_await a.notes.list("p 1", QStringLiteral("graph theory"))).size());
     },
     "/projects/p%201/notes?scope=all&q=graph%20theory&limit=200", "", "0"},
    {"get", "GET", "/notes/n1", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> { co_return noteOf(co_await a.notes.get("n1")); },
     "/notes/n1", "", "n1:Plan@3"},
    {"createBare", "POST", "/projects/p/notes", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With no options the title and the paper still go out as explicit nulls, while "folder_id"
       // is left out of the body altogether. The remaining fields are fixed defaults.
       co_return noteOf(co_await a.notes.create("p", "# Plan", std::nullopt));
     },
     "/projects/p/notes",
     R"({"title":null,"body_md":"# Plan","file_id":null,"visibility":"private","is_pinned":false,"citations":[],"tags":[]})",
     "n1:Plan@3"},
    {"createWithEverything", "POST", "/projects/p/notes", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // With all options set, "folder_id" joins the body, and the paper 12 travels under the key
       // "file_id". The tags keep the order in which they were added.
       NewNoteOptions options;
       options.folderId = 4;
       options.tags = QStringList() << "ml"
                                    << "draft";
       options.title = QStringLiteral("Plan");
       co_return noteOf(co_await a.notes.create("p", "body", 12, options));
     },
     "/projects/p/notes",
     R"({"title":"Plan","body_md":"body","file_id":12,"folder_id":4,"visibility":"private","is_pinned":false,"citations":[],"tags":["ml","draft"]})",
     "n1:Plan@3"},
    {"updateTitleOnly", "PATCH", "/notes/n1", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // A field that stays unset must be missing from the body, not null, since a null could be
       // read as a change. The version sent is the caller's 2; the answer brings the new one, 3.
       NoteChanges changes;
       changes.title = QStringLiteral("Plan");
       co_return noteOf(co_await a.notes.update("n1", 2, changes));
     },
     "/notes/n1", R"({"base_version":2,"title":"Plan"})", "n1:Plan@3"},
    {"updateEverything", "PATCH", "/notes/n1", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       NoteChanges changes;
       changes.bodyMd = QStringLiteral("text");
       changes.folderId = 5;
       // An empty list is a given value, not an absent one: it goes out as "tags":[], which asks
       // for no tags, whereas an unset field would leave the tags alone.
       changes.tags = QStringList();
       changes.title = QStringLiteral("T");
       co_return noteOf(co_await a.notes.update("n1", 2, changes));
     },
     "/notes/n1", R"({"base_version":2,"title":"T","body_md":"text","folder_id":5,"tags":[]})", "n1:Plan@3"},
    {"setPinned", "POST", "/notes/n1/pin", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Pinning also carries the base version, so it takes part in version checking like an
       // update.
       co_return noteOf(co_await a.notes.setPinned("n1", 3, true));
     },
     "/notes/n1/pin", R"({"pinned":true,"base_version":3})", "n1:Plan@3"},
    {"deleteSendsTheVersionInTheQuery", "DELETE", "/notes/n1", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The version goes in the query and the body stays empty. The call yields no value, so
       // "done" shows that it ended without throwing.
       co_await a.notes.deleteNote("n1", 3);
       co_return "done";
     },
     "/notes/n1?base_version=3", "", "done"},
    {"appendQuote", "POST", "/papers/12/notes/append", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The arguments are paper 12 and page 4; the paper goes into the path and the page into the
       // body beside the quote.
       co_return noteOf(co_await a.notes.appendQuote(12, 4, "a quoted line"));
     },
     "/papers/12/notes/append", R"({"quote":"a quoted line","page":4})", "n1:Plan@3"},
    {"linkTargets", "GET", "/projects/p/note-link-targets",
     ok(R"([{"kind": "note", "id": "abc", "title": "Plan"}, {"id": 12, "title": "Graphs", "detail": "Ada · 1950"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // Leaving out the limit sends the default of 12. The second target has no "kind", which
       // reads as "paper", and its "id" is a number, which reads as empty text instead of failing.
       const auto targets = co_await a.notes.linkTargets("p", "pl");
       co_return str(targets[0].toWikiLink()) + "|" + str(targets[1].kind) + "," + str(targets[1].id) + "," +
           str(targets[1].detail);
     },
     "/projects/p/note-link-targets?q=pl&limit=12", "", "[[note:abc|Plan]]|paper,,Ada · 1950"},
    {"templates", "GET", "/projects/p/note-templates",
     ok(R"([{"id": "t1", "name": "Reading", "built_in": true}, {"id": "t2", "name": "Mine", "description": "d"}])"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The first template has no description and the second no "built_in" mark; these read as
       // absent and false.
       const auto templates = co_await a.notes.templates("p");
       co_return templateOf(templates[0]) + (templates[0].builtIn ? " built in|" : "|") +
           templateOf(templates[1]);
     },
     "/projects/p/note-templates", "", "t1:Reading,- built in|t2:Mine,d"},
    {"createTemplateWithoutDescription", "POST", "/projects/p/note-templates",
     ok(R"({"id": "t3", "name": "Review", "body_md": "{{title}}"})"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An absent description is sent as null, not dropped, and the placeholder in the body goes
       // out untouched.
       co_return templateOf(co_await a.notes.createTemplate("p", "{{title}}", std::nullopt, "Review"));
     },
     "/projects/p/note-templates", R"({"name":"Review","description":null,"body_md":"{{title}}"})",
     "t3:Review,-"},
    {"updateTemplateAnsweredEmpty", "PATCH", "/note-templates/t3", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An empty answer is accepted here and gives a blank template, hence ":,-". A note answered
       // the same way fails, as the pin request further down shows.
       co_return templateOf(co_await a.notes.updateTemplate("t3", "{{year}}", "yearly", "Review"));
     },
     "/note-templates/t3", R"({"name":"Review","description":"yearly","body_md":"{{year}}"})", ":,-"},
    {"deleteTemplate", "DELETE", "/note-templates/t3", empty(),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       co_await a.notes.deleteTemplate("t3");
       co_return "done";
     },
     "/note-templates/t3", "", "done"},
    {"instantiateTemplate", "POST", "/projects/p/note-templates/t1/instantiate", ok(noteJson),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The paper the note is made for is sent as "file_id", the same key that creating a note
       // uses.
       co_return noteOf(co_await a.notes.instantiateTemplate("p", "t1", 12));
     },
     "/projects/p/note-templates/t1/instantiate", R"({"file_id":12})", "n1:Plan@3"},
    {"exportNotes", "GET", "/projects/p/notes/export", FixtureReply::bytes(200, "# Plan\n", "text/markdown"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // The export is handed back as raw bytes, so the line break at the end must survive.
       co_return (co_await a.notes.exportNotes("p", "markdown")).toStdString();
     },
     "/projects/p/notes/export?format=markdown", "", "# Plan\n"},
    {"exportNotesEmpty", "GET", "/projects/p/notes/export", FixtureReply::bytes(200, "", "text/markdown"),
     [](QuorvelApi& a) -> QCoro::Task<std::string> {
       // An export without content is a valid answer: no bytes, and the extension still follows
       // from the format.
       const QByteArray bytes = co_await a.notes.exportNotes("p", "markdown");
       co_return std::to_string(bytes.size()) + "," + str(noteExportExtension("markdown", bytes));
     },
     "/projects/p/notes/export?format=markdown", "", "0,md"},
};

// Turns every row of the table into a test of its own, so one failing endpoint does not hide the
// others.
INSTANTIATE_TEST_SUITE_P(Notes, EndpointTable, ::testing::ValuesIn(notesCases), test::CaseName());

class NotesService : public test::ServiceTest {
 protected:
  // Built on the `client` of the base class, which is constructed before this member.
  QuorvelApi quorvel{client};
};

// A note is nothing without its id, so an answer that names none fails rather
// than giving a note that cannot be saved or deleted.
TEST_F(NotesService, AnswersWithoutANoteIdFail) {
  // The first element is valid, but the numeric id of the second must fail the whole list; the bad
  // entry is not skipped.
  service.on("GET", api("/projects/p/notes"), FixtureReply::json(200, R"([{"id": "n1"}, {"id": 7}])"));
  service.on("POST", api("/notes/n1/pin"), FixtureReply::text(204, ""));
  service.on("GET", api("/notes/n2"), FixtureReply::json(200, R"({"title": "x"})"));
  EXPECT_THROW((void)test::await(quorvel.notes.list("p")), JsonTypeError);
  EXPECT_THROW((void)test::await(quorvel.notes.setPinned("n1", 1, false)), JsonTypeError);
  EXPECT_THROW((void)test::await(quorvel.notes.get("n2")), JsonTypeError);
}

// The text "t2" stands where an object belongs, and the valid template before it does not save the
// list.
TEST_F(NotesService, ListsWithNonObjectElementsFail) {
  service.on("GET", api("/projects/p/note-templates"), FixtureReply::json(200, R"([{"id": "t1"}, "t2"])"));
  EXPECT_THROW((void)test::await(quorvel.notes.templates("p")), JsonTypeError);
}

// "docx" and "obsidian" settle the extension whatever the bytes are, even none. For "markdown" the
// bytes decide: the four bytes PK\x03\x04 at the start mean "zip", and the three-byte case shows
// that a shorter start still means "md".
TEST(NoteExportExtension, FollowsTheFormatThenTheBytes) {
  struct Case {
    const char* format;
    QByteArray bytes;
    const char* extension;
  };
  const Case cases[] = {
      {"docx", QByteArray("PK\x03\x04rest", 8), "docx"},
      {"docx", QByteArray(), "docx"},
      {"obsidian", QByteArray("# x"), "zip"},
      {"markdown", QByteArray("PK\x03\x04rest", 8), "zip"},
      {"markdown", QByteArray("PK\x03\x04", 4), "zip"},
      {"markdown", QByteArray("PK\x03", 3), "md"},
      {"markdown", QByteArray("# Notes"), "md"},
      {"markdown", QByteArray(), "md"},
  };
  for (const Case& c : cases) {
    // The bytes are printed as hex because some of them are control characters that would be
    // unreadable in a failure message.
    EXPECT_EQ(str(noteExportExtension(QString::fromLatin1(c.format), c.bytes)), c.extension)
        << c.format << " " << c.bytes.toHex().toStdString();
  }
}

}  // namespace
}  // namespace quorvel
