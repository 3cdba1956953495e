/*
 * Exercises PaperNoteActions against a fixture service that answers with set replies and records
 * the requests it gets. Each test sets the replies it needs, awaits an action, then checks three
 * things as needed: the answer, the requests sent, and the messages collected by MessageHost. The
 * fixture signs in and registers the template list before each of its tests. The title rule is
 * tested alone, without the service.
 */
#include "features/paper/paper_note_actions.h"

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/link_target.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Sorts messages into two lists by their error option, so a test can check both the text and the
// kind. The other calls do nothing, and saveFile answers none.
class MessageHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  void openWeb(const QUrl&) override {}
  void showMessage(const QString& text, const MessageOptions& options) override {
    (options.error ? errors : messages).append(text);
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList messages;
  QStringList errors;
};

// Tests rely on the order: index 0 is built in and cannot be deleted, while index 1 leaves
// built_in out and serves as the project's own.
const char* const kTemplates = R"([
    {"id":"t-reading","name":"Reading notes","body_md":"# {{title}}","built_in":true},
    {"id":"t-mine","name":"Mine","body_md":"## Notes","description":"Short"}])";

class PaperNoteActionsTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Base classes are constructed in the order they are listed, so ServiceTest comes before
  // AppStack, which takes the service, client and clock.
  PaperNoteActionsTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    service.on("GET", api("/projects/p1/note-templates"), FixtureReply::json(200, kTemplates));
  }
  std::size_t listings() const {
    std::size_t n = 0;
    for (const auto& request : service.requestsTo(api("/projects/p1/note-templates")))
      n += request.method == "GET";
    return n;
  }
  // The body of the only request to `path`, once it has arrived.
  Json bodyOf(const std::string& method, const std::string& path) {
    EXPECT_TRUE(test::waitUntil([&] {
      for (const auto& request : service.requests())
        if (request.method == method && request.path == api(path) && !request.body.empty()) return true;
      return false;
    }));
    // The first match wins: if a test sent the same method and path twice, this would return the
    // earlier body.
    for (const auto& request : service.requests())
      if (request.method == method && request.path == api(path)) return Json::parse(request.body);
    return Json();
  }

  QuorvelApi quorvelApi{client};
  MessageHost host;
  // Declared last because it holds references to the two members above; it is therefore also
  // destroyed first. The 7 is the pane's paper id that later tests look for.
  PaperNoteActions actions{quorvelApi.notes, host, QStringLiteral("p1"), 7};
};

TEST_F(PaperNoteActionsTest, AQuietLoadHappensOnceAndAnOpenDialogsLoadShowsItsFailure) {
  test::await(actions.loadTemplates());
  test::await(actions.loadTemplates());
  EXPECT_EQ(listings(), 1U) << "a loaded list is not fetched again";
  ASSERT_EQ(actions.templates().size(), 2);
  EXPECT_TRUE(actions.templates()[0].builtIn);
  EXPECT_FALSE(actions.templatesLoading());

  // From here on the listing fails, so both loads below need refresh to get past the earlier
  // success.
  service.on("GET", api("/projects/p1/note-templates"),
             FixtureReply::json(500, R"({"error":{"message":"Templates are resting"}})"));
  test::await(actions.loadTemplates(true, true));
  EXPECT_TRUE(host.errors.isEmpty()) << "the tab's quiet load says nothing";
  EXPECT_EQ(actions.templates().size(), 2) << "a failed load keeps the list";
  test::await(actions.loadTemplates(false, true));
  EXPECT_EQ(host.errors, QStringList{"Templates are resting"});
  EXPECT_FALSE(actions.templatesLoading());
}

TEST_F(PaperNoteActionsTest, WritesSendTheTemplateToastAndLoadTheListAgain) {
  service.on("POST", api("/projects/p1/note-templates"),
             FixtureReply::json(201, R"({"id":"t-new","name":"Claims","body_md":"# {{title}}\n"})"));
  service.on("PATCH", api("/note-templates/t-mine"),
             FixtureReply::json(200, R"({"id":"t-mine","name":"Mine, renamed","body_md":"x"})"));
  service.on("DELETE", api("/note-templates/t-mine"), FixtureReply::json(204, ""));
  test::await(actions.loadTemplates());
  // A copy, not a reference: each successful write reloads the list and replaces the element this
  // came from.
  const NoteTemplate mine = actions.templates()[1];

  EXPECT_TRUE(test::await(actions.createTemplate("Claims", std::nullopt, "# {{title}}\n")));
  EXPECT_EQ(bodyOf("POST", "/projects/p1/note-templates"),
            Json::parse(R"({"name":"Claims","description":null,"body_md":"# {{title}}\n"})"));
  EXPECT_EQ(listings(), 2U) << "the list is fetched again after a save";
  EXPECT_TRUE(test::await(actions.updateTemplate(mine, "Mine, renamed", "", "x")));
  EXPECT_EQ(bodyOf("PATCH", "/note-templates/t-mine"),
            Json::parse(R"({"name":"Mine, renamed","description":"","body_md":"x"})"))
      << "an empty description clears it";
  EXPECT_TRUE(test::await(actions.deleteTemplate(mine)));
  // One first load and one reload for each of the three writes make 4.
  EXPECT_EQ(listings(), 4U);
  EXPECT_EQ(host.messages, (QStringList{"Template saved", "Template updated", "Template deleted"}));
  EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(PaperNoteActionsTest, ARefusedWriteShowsTheServicesMessageAndABuiltInOneIsNeverDeleted) {
  service.on("POST", api("/projects/p1/note-templates"),
             FixtureReply::json(422, R"({"error":{"message":"A template needs a name"}})"));
  test::await(actions.loadTemplates());
  EXPECT_FALSE(test::await(actions.createTemplate(" ", std::nullopt, "")));
  EXPECT_EQ(host.errors, QStringList{"A template needs a name"});
  EXPECT_TRUE(host.messages.isEmpty());
  // finishWrite returns before its reload when the write is refused, so only the first load is
  // counted.
  EXPECT_EQ(listings(), 1U) << "nothing changed, nothing to reload";

  EXPECT_FALSE(test::await(actions.deleteTemplate(actions.templates()[0])));
  // The built-in check comes before the request, so the service never hears of the attempt.
  EXPECT_TRUE(service.requestsTo(api("/note-templates/t-reading")).empty());
}

TEST(NoteTitleFor, TakesTheTitleUpToItsFirstColon) {
  const struct {
    const char* title;
    QString expected;
  } cases[] = {
      {"Attention: all you need", "Notes on Attention"},
      {"  Plain title  ", "Notes on Plain title"},
      {": nothing before", "Notes on : nothing before"},
      {"", "Notes on "},
  };
  for (const auto& c : cases) EXPECT_EQ(noteTitleFor(QString::fromUtf8(c.title)), c.expected) << c.title;
  // Nine characters of prefix and 400 of title would make 409; the result is cut to 240.
  EXPECT_EQ(noteTitleFor(QString(400, u'a')).size(), 240);
}

TEST_F(PaperNoteActionsTest, ANewNoteIsTitledAfterThePaperAndPutInTheChosenFolder) {
  service.on("POST", api("/projects/p1/notes"),
             FixtureReply::json(201, R"({"id":"n1","body_md":"","version":1,"folder_id":5})"));
  EXPECT_EQ(test::await(actions.newLinkedNote(5, "Attention: all you need")), "n1");
  const Json body = bodyOf("POST", "/projects/p1/notes");
  EXPECT_EQ(body["title"], "Notes on Attention");
  EXPECT_EQ(body["folder_id"], 5);
  // The paper id travels as "file_id", here the 7 given to the fixture's actions.
  EXPECT_EQ(body["file_id"], 7);
}

// The first reply names no folder, so the note counts as being outside folder 5 and a PATCH
// follows, carrying version 3 from that reply as its base. The service refuses it with 409, yet
// the id still comes back and the error list explains where the note is. The 42 passed in takes
// the place of the pane's paper 7.
TEST_F(PaperNoteActionsTest, ANoteFromATemplateIsMovedIntoTheFolderAndARefusedMoveKeepsTheNote) {
  const NoteTemplate mine{.id = "t-mine", .name = "Mine"};
  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"n2","body_md":"x","version":3})"));
  service.on("PATCH", api("/notes/n2"),
             FixtureReply::json(409, R"({"error":{"message":"Moved meanwhile"}})"));
  EXPECT_EQ(test::await(actions.useTemplate(mine, 5, 42)), "n2") << "the note stays where it was made";
  EXPECT_EQ(bodyOf("POST", "/projects/p1/note-templates/t-mine/instantiate"),
            Json::parse(R"({"file_id":42})"));
  EXPECT_EQ(bodyOf("PATCH", "/notes/n2"), Json::parse(R"({"base_version":3,"folder_id":5})"));
  EXPECT_EQ(host.errors,
            QStringList{"The note is at the library root. Move it from the folder menu at its top."});
  // The busy flag must be cleared after a refused move too, or the second useTemplate below would
  // answer none.
  EXPECT_FALSE(actions.busy());

  service.on("POST", api("/projects/p1/note-templates/t-mine/instantiate"),
             FixtureReply::json(201, R"({"id":"n3","body_md":"x","version":1,"folder_id":5})"));
  EXPECT_EQ(test::await(actions.useTemplate(mine, 5, 42)), "n3");
  EXPECT_TRUE(service.requestsTo(api("/notes/n3")).empty()) << "already in the folder: no move";
}

TEST_F(PaperNoteActionsTest, FindingPapersKeepsOnlyPapersAndAsksWithTheTrimmedText) {
  // The reply mixes a paper and a note, which shows that the filtering by kind happens in
  // findPapers and not in the service.
  service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, R"([
      {"kind":"paper","id":"1","title":"Alpha"},{"kind":"note","id":"n","title":"A note"}])"));
  const QList<NoteLinkTarget> found = test::await(actions.findPapers("  alp "));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].title, "Alpha");
  const auto asked = service.requestsTo(api("/projects/p1/note-link-targets"));
  ASSERT_EQ(asked.size(), 1U);
  const auto q = asked[0].params.find("q");
  ASSERT_NE(q, asked[0].params.end());
  EXPECT_EQ(q->second, "alp");
}

}  // namespace
}  // namespace quorvel
