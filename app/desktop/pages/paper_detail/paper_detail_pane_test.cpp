/*
 * Drives a real PaperDetailPane against scripted service replies and checks what it draws, sends
 * and keeps. A test registers its replies on `service`, builds the pane, waits until the editor or
 * row it needs exists, acts through keys, clicks or setText(), then reads back widgets, recorded
 * requests, toasts or the outbox. The fixture's session, library and pane are shared by its
 * helpers, and the metadata tab is looked up afresh because the pane may replace it. A reply has
 * to be in place before the action that asks for it, and settle() lets exchanges end before the
 * next step or the teardown.
 */
#include "desktop/pages/paper_detail/paper_detail_pane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "data/pdf/pdf_fixture.h"
#include "data/store/local_store.h"
#include "design/assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/author_profile_dialog.h"
#include "desktop/pages/paper_detail/paper_authors_editor.h"
#include "desktop/pages/paper_detail/paper_content_tabs.h"
#include "desktop/pages/paper_detail/paper_header.h"
#include "desktop/pages/paper_detail/paper_metadata_tab.h"
#include "desktop/pages/paper_detail/paper_original_tab.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/pages/paper_detail/paper_record_lists.h"
#include "desktop/pages/paper_detail/paper_significance.h"
#include "desktop/pages/paper_detail/paper_tags_row.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "features/paper/paper_detail_controller.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using test::RecordedRequest;

// Default record for paper 7. Its sync_version of 4 is what saves are expected to send back as
// base_version, its three funding entries give a middle one to remove, and its stats feed the
// footer's words and pages.
const char* kRecord = R"({"id":7,"title":"Attention","sync_version":4,"doi":"10.1/old",
  "funding":[{"id":"a","funder":"Alpha"},{"id":"b","funder":"Beta"},{"id":"c","funder":"Gamma"}],
  "stats":{"words":9999,"pages":12}})";

// Owns the objects a pane is built from. The project's owner role gives the edit rights most tests
// below rely on; the rights test swaps the project to take them away.
class PaperDetailPaneTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    signIn();
    session = std::make_unique<ProjectSession>(
        quorvelApi, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "owner"}}), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    // A test that needs another record registers the same route again before it opens the pane,
    // and that later reply is the one served.
    service.on("GET", api("/papers/7/record"), FixtureReply::json(200, kRecord));
  }
  // The pane goes first because it was handed references to both the library and the session; the
  // library, built on the session, is disposed before it.
  void TearDown() override {
    pane.reset();
    library->dispose();
    session->dispose();
  }
  // Builds, sizes and shows a pane in one go, so factories and replies that must be there at the
  // first show cannot be added after it. To open a second pane, call pane.reset() first: the
  // assignment below builds the new pane before it destroys the old one, and the two would
  // overlap.
  PaperDetailPane& open(PaperTab tab,
                        Json paper = Json{{"id", 7}, {"title", "Attention"}, {"citations_count", 9999}}) {
    PaperDetailInputs inputs{.paper = Paper::fromJson(std::move(paper)), .tab = tab};
    // The choice is recorded and not fed back through update(), so clicking a tab here leaves the
    // pane's own inputs as they were.
    inputs.onTab = [this](PaperTab asked) { askedTabs.append(asked); };
    pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(inputs));
    locator->provideTo(pane.get());
    pane->resize(900, 800);
    pane->show();
    return *pane;
  }
  // Null until the tab has been built, which is why callers wait on it. After a rebuild it returns
  // a different object, so a plain pointer taken earlier may dangle.
  PaperMetadataTab* metadata() const { return pane->findChild<PaperMetadataTab*>(); }
  // Waits until the client has no exchange in flight. The ASSERT returns from this helper alone:
  // on a timeout the calling test is marked failed but carries on.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  // Declaration order matters if TearDown() has not emptied these: members are destroyed in
  // reverse, so the pane goes before the library and the library before the session.
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailPane> pane;
  // Tabs asked for through onTab, oldest first. Opening another pane does not clear the list.
  QList<PaperTab> askedTabs;
};

// Follows one field from Return to the stored reply. The record was read at version 4, so the
// PATCH has to name 4 as its base even though the reply then moves the record to 5.
TEST_F(PaperDetailPaneTest, ADoiEditSavesOnTheRecordsVersionWithAnIdempotencyKey) {
  service.on("PATCH", api("/papers/7/record"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention","sync_version":5,"doi":"10.1/new"})"));
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("doi"); }));
  RecordInput* doi = metadata()->editorFor("doi");
  EXPECT_EQ(doi->text(), "10.1/old");
  doi->setText("10.1/new");
  test::key(doi->editor(), Qt::Key_Return);
  // Read with no wait after the key press, so the field has to enter its saving state inside the
  // key handler, before the reply can be delivered.
  EXPECT_EQ(doi->statusText(), "Saving…");
  ASSERT_TRUE(test::waitUntil([&] { return doi->status() == RecordInput::Status::saved; }));
  EXPECT_EQ(doi->statusText(), "Saved");
  // Keeps a copy of the last PATCH found; if none was sent the optional stays empty and the ASSERT
  // stops the test before the body is parsed.
  std::optional<RecordedRequest> patch;
  for (const auto& request : service.requests())
    if (request.method == "PATCH") patch = request;
  ASSERT_TRUE(patch);
  const Json body = Json::parse(patch->body);
  EXPECT_EQ(body["doi"], "10.1/new");
  EXPECT_EQ(body["base_version"], 4);
  // The header is looked up by its lower-case name. 36 is the length of a UUID's text form, 32 hex
  // digits and 4 hyphens; the value itself is not compared.
  const auto key = patch->headers.find("idempotency-key");
  ASSERT_NE(key, patch->headers.end());
  EXPECT_EQ(key->second.size(), 36u) << "a UUID";
  settle();
}

// The record shows an edit at once and takes it back when the service
// refuses it; those redraws reach the tab turns after the save has ended.
// Every field keeps what was typed, the refused one with its error and the
// service's reason.
TEST_F(PaperDetailPaneTest, ARefusedSaveKeepsEveryTypedFieldAndSaysWhy) {
  service.on("PATCH", api("/papers/7/record"),
             FixtureReply::json(422, R"({"error":{"code":"invalid","message":"That DOI is not valid."}})"));
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("doi"); }));
  // Lets the redraws caused by loading the record run out before anything is typed, so that a
  // later change of the tab or its editors can be put down to the save.
  settle();
  QCoreApplication::sendPostedEvents();
  // A QPointer turns null when its object is destroyed, so the comparison further down notices a
  // replaced tab even if the new one were to land at the same address.
  const QPointer<PaperMetadataTab> tab = metadata();
  struct Typed {
    const char* key;
    const char* text;
  };
  // Three fields are typed into but just "doi" is saved. The other two show that a refusal on one
  // field leaves its neighbours' unsaved text alone.
  const Typed typed[] = {{"doi", "10.1/bad"}, {"title", "Attention, typed"}, {"venue", "Typed venue"}};
  for (const Typed& t : typed) {
    RecordInput* input = tab->editorFor(QString::fromLatin1(t.key));
    ASSERT_NE(input, nullptr) << t.key;
    input->setText(QString::fromLatin1(t.text));
  }
  // Clears earlier toasts so that the last one read below belongs to this save.
  dismissToasts();
  RecordInput* doi = tab->editorFor("doi");
  test::key(doi->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return doi->status() == RecordInput::Status::error; }));
  settle();
  // The record's own redraws (the edit shown, then taken back) arrive now.
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::sendPostedEvents();
  ASSERT_EQ(metadata(), tab.data()) << "the tab keeps its widgets";
  EXPECT_EQ(tab->editorFor("doi"), doi);
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.key);
    EXPECT_EQ(tab->editorFor(QString::fromLatin1(t.key))->text(), QString::fromLatin1(t.text));
    EXPECT_TRUE(tab->editorFor(QString::fromLatin1(t.key))->changed());
  }
  // text() is what the field shows and value() what the record holds. After the refusal they
  // differ, "10.1/bad" against "10.1/old", which is why changed() is still true.
  EXPECT_EQ(doi->value(), "10.1/old") << "the stored value is the service's";
  // The status text takes in the labels of the field's actions, so the message is followed by
  // "Cancel Save". A field that is merely unsaved reads "Cancel Save" alone.
  EXPECT_EQ(doi->statusText(), "Couldn’t save. Try again. Cancel Save");
  ASSERT_FALSE(toasts.toasts().isEmpty());
  EXPECT_EQ(toasts.toasts().last().message, "That DOI is not valid.");
  ASSERT_TRUE(pane->controller().record().value);
  EXPECT_EQ(pane->controller().record().value->doi(), "10.1/old");
}

// The pane makes its tab again when the PDF load fails or is retried; what
// was typed and not saved comes back in the new tab's editors (the record's
// fields, a saved author's or funding entry's, the keyword not added yet),
// until a save takes it or Cancel drops it, and never in another paper's pane.
TEST_F(PaperDetailPaneTest, ATypedDraftOutlivesARebuildOfTheTabUntilSavedOrCancelled) {
  const char* withLists = R"({"id":7,"title":"Attention","sync_version":4,"doi":"10.1/old",
    "authors":[{"name":"Ada","position":1}],"funding":[{"id":"b","funder":"Beta"}]})";
  service.on("GET", api("/papers/7/record"), FixtureReply::json(200, withLists));
  service.on("GET", api("/papers/7/file"), FixtureReply::json(500, R"({"detail":"down"})"));
  // The reply stores "10.1/stored" while the test types "10.1/typed". The difference proves that
  // after the save the field shows the service's value and not a leftover draft.
  service.on("PATCH", api("/papers/7/record"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention","sync_version":5,"doi":"10.1/stored",
               "authors":[{"name":"Ada","position":1}],"funding":[{"id":"b","funder":"Beta"}]})"));
  open(PaperTab::metadata, Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}});
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("doi"); }));
  settle();
  QCoreApplication::sendPostedEvents();
  // A record key, or a list's entry and part: "author 0/affiliation", "funding b/grant".
  const auto editor = [&](const char* key) -> RecordInput* {
    const QString name = QString::fromLatin1(key);
    if (name.startsWith(u"author ")) {
      auto* authors = static_cast<PaperAuthorsEditor*>(metadata()->listEditor(QStringLiteral("authors")));
      const qsizetype at = name.section(u' ', 1).section(u'/', 0, 0).toLongLong();
      return at < authors->cards().size() ? authors->cards().at(at)->field(name.section(u'/', 1)) : nullptr;
    }
    if (name.startsWith(u"funding ")) {
      auto* funding = static_cast<PaperFundingEditor*>(metadata()->listEditor(QStringLiteral("funding")));
      return funding->input(name.section(u' ', 1).section(u'/', 0, 0), name.section(u'/', 1));
    }
    return metadata()->editorFor(name);
  };
  const auto keyword = [&] {
    return static_cast<PaperKeywordsEditor*>(metadata()->listEditor(QStringLiteral("keywords")))->addField();
  };
  // Leaves a draft in each kind of place that can hold one: plain record fields, parts of a saved
  // author and a saved funding entry, the keyword box, and new entries that the service has never
  // seen.
  editor("doi")->setText("10.1/typed");
  editor("title")->setText("Attention, typed");
  editor("abstract")->setText("An abstract, typed");
  editor("venue")->setText("Typed venue");
  editor("author 0/affiliation")->setText("Typed lab");
  editor("author 0/name")->setText("Ada L.");
  editor("funding b/grant")->setText("G-typed");
  // Real key events are used because QLineEdit emits textEdited for typing but not for setText().
  QTest::keyClicks(keyword()->lineEdit(), QStringLiteral("units"));
  const auto authors = [&] {
    return static_cast<PaperAuthorsEditor*>(metadata()->listEditor(QStringLiteral("authors")));
  };
  authors()->openDraft();
  // Ada holds index 0, so the author draft just opened is card 1. The new funding entry has no
  // service id yet and goes by "draft-1".
  editor("author 1/name")->setText("Bo");
  static_cast<PaperFundingEditor*>(metadata()->listEditor(QStringLiteral("funding")))->openDraft();
  editor("funding draft-1/funder")->setText("Delta");
  // What each field shows after a rebuild, and whether it still holds a draft.
  struct Shown {
    const char* key;
    const char* text;
    bool drafted;
  };
  // Runs `rebuild`, waits for a different tab to stand in for the present one, then compares the
  // listed fields and the keyword box. An ASSERT in a lambda returns from the lambda alone, so the
  // test body has to check HasFatalFailure() after a call before it goes on to use the new tab.
  const auto rebuildAndCheck = [&](const char* why, const std::function<void()>& rebuild,
                                   std::initializer_list<Shown> expected, const char* typedKeyword) {
    SCOPED_TRACE(why);
    const QPointer<PaperMetadataTab> before = metadata();
    rebuild();
    ASSERT_TRUE(test::waitUntil([&] {
      // Objects given to deleteLater() go when their DeferredDelete event is delivered, which a
      // plain processEvents() loop does not do. Sending those events by hand lets `before` turn
      // null.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // The order of the operands matters: editor() dereferences metadata() unchecked, so the tab
      // has to be known to exist first. Waiting for the author card as well makes sure the lists
      // have been filled.
      return !before && metadata() && editor("doi") && editor("author 0/name");
    })) << "the tab is made again";
    for (const Shown& field : expected) {
      SCOPED_TRACE(field.key);
      ASSERT_NE(editor(field.key), nullptr);
      EXPECT_EQ(editor(field.key)->text(), QString::fromUtf8(field.text));
      EXPECT_EQ(editor(field.key)->changed(), field.drafted);
    }
    EXPECT_EQ(keyword()->text(), QString::fromUtf8(typedKeyword));
  };
  // Awaiting the document runs into the 500 reply, and that failure makes the tab again. "funding
  // b/funder" was never touched and must come back undrafted while the grant on the same row keeps
  // its draft, so drafts are held per part and not per row.
  rebuildAndCheck(
      "a failed PDF load", [&] { test::await(pane->document()); },
      {{"doi", "10.1/typed", true},
       {"title", "Attention, typed", true},
       {"abstract", "An abstract, typed", true},
       {"venue", "Typed venue", true},
       {"author 0/name", "Ada L.", true},
       {"author 0/affiliation", "Typed lab", true},
       {"funding b/funder", "Beta", false},
       {"funding b/grant", "G-typed", true},
       {"author 1/name", "Bo", true},
       {"funding draft-1/funder", "Delta", true}},
      "units");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(pane->documentFailed());
  // A restored draft counts as unsaved and not as failed: the actions are offered with no error
  // message in front.
  EXPECT_EQ(editor("doi")->statusText(), "Cancel Save");
  EXPECT_EQ(editor("funding b/grant")->statusText(), "Cancel Save");

  // Ends drafts in different ways before the next rebuild: a save for the DOI, Cancel for the
  // title and the author names, and typing back to the stored value for the affiliation. The
  // abstract, the venue and both funding drafts are left as they are.
  test::key(editor("doi")->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return editor("doi")->status() == RecordInput::Status::saved; }));
  editor("title")->cancel();
  editor("author 0/name")->cancel();
  editor("author 1/name")->cancel();
  ASSERT_EQ(authors()->cards().size(), 1) << "Cancel closes the new author";
  // The record gives Ada no affiliation, so an empty text equals the stored value and the field no
  // longer counts as changed.
  editor("author 0/affiliation")->setText("");
  // clear() emits textChanged but not textEdited. Typing one letter and erasing it brings the box
  // to empty through user edits as well.
  keyword()->lineEdit()->clear();
  QTest::keyClicks(keyword()->lineEdit(), QStringLiteral("x"));
  QTest::keyClick(keyword()->lineEdit(), Qt::Key_Backspace);
  settle();
  QCoreApplication::sendPostedEvents();
  // Fields whose draft has ended must show the record's values, "10.1/stored", "Attention" and
  // "Ada"; the ones left alone must still show the typed text with changed() true.
  rebuildAndCheck(
      "a retried PDF", [&] { pane->retryDocument(); },
      {{"doi", "10.1/stored", false},
       {"title", "Attention", false},
       {"abstract", "An abstract, typed", true},
       {"venue", "Typed venue", true},
       {"author 0/name", "Ada", false},
       {"author 0/affiliation", "", false},
       {"funding b/grant", "G-typed", true},
       {"funding draft-1/funder", "Delta", true}},
      "");
  EXPECT_EQ(authors()->cards().size(), 1) << "the cancelled new author stays closed";
  ASSERT_FALSE(HasFatalFailure());
  settle();

  // Return adds the keyword, so the word must not come back into the box after the rebuild, while
  // the unrelated grant draft still does.
  QTest::keyClicks(keyword()->lineEdit(), QStringLiteral("graphs"));
  QTest::keyClick(keyword()->lineEdit(), Qt::Key_Return);
  settle();
  QCoreApplication::sendPostedEvents();
  rebuildAndCheck(
      "a keyword added", [&] { pane->retryDocument(); }, {{"funding b/grant", "G-typed", true}}, "");
  ASSERT_FALSE(HasFatalFailure());
  settle();

  // Paper 7's venue and abstract drafts were still unsaved when its pane went. The session and
  // library stay the same, so a draft kept without regard to its paper would show up in these two
  // fields.
  service.on("GET", api("/papers/8/record"), FixtureReply::json(200, R"({"id":8,"title":"Other"})"));
  pane.reset();
  open(PaperTab::metadata, Json{{"id", 8}, {"title", "Other"}});
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("venue"); }));
  settle();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(metadata()->editorFor("venue")->text(), "");
  EXPECT_EQ(metadata()->editorFor("abstract")->text(), "");
  EXPECT_FALSE(metadata()->editorFor("venue")->changed()) << "another paper shows no draft";
}

// A write made offline is queued and the field reports it as saved, although the service has not
// seen it yet.
TEST_F(PaperDetailPaneTest, OfflineTheEditWaitsInTheOutboxUnderItsLabel) {
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("title"); }));
  settle();
  // The record has to be loaded before the connection goes, since the queued edit needs its
  // version. recheckOnline() then makes the application take note of the lost connection.
  goOffline();
  test::await(app->recheckOnline());
  RecordInput* title = metadata()->editorFor("title");
  title->setText("Attention, again");
  test::key(title->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return title->status() == RecordInput::Status::saved; }));
  const QList<QueuedWrite> queued = test::await(store->outbox());
  ASSERT_EQ(queued.size(), 1);
  // The label carries the title as it stood before the edit, "Attention" and not "Attention,
  // again". The body keeps base version 4 so that the write can later be sent against the version
  // it was made on.
  EXPECT_EQ(queued[0].payload["label"], "Edit details \u00B7 Attention");
  EXPECT_EQ(queued[0].payload["body"]["base_version"], 4);
}

// Rows are matched by entry id. Removing "b" moves "c" from index 2 to index 1, so matching by
// position would lose its typed text or put it on another row. The reply still says "Gamma", which
// means the longer name can come from the draft alone.
TEST_F(PaperDetailPaneTest, RemovingAMiddleFundingEntryKeepsTypedTextOnItsOwnRow) {
  service.on("PUT", api("/papers/7/funding"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention","sync_version":5,
               "funding":[{"id":"a","funder":"Alpha"},{"id":"c","funder":"Gamma"}]})"));
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->listEditor("funding"); }));
  auto* funding = static_cast<PaperFundingEditor*>(metadata()->listEditor("funding"));
  // The list editor can exist before its rows do, so the row count is awaited separately.
  ASSERT_TRUE(test::waitUntil([&] { return funding->rowIds().size() == 3; }));
  funding->input("c", "funder")->setText("Gamma Foundation");
  funding->removeEntry("b");
  ASSERT_TRUE(test::waitUntil([&] { return funding->rowIds() == QStringList{"a", "c"}; }));
  settle();
  EXPECT_EQ(funding->input("a", "funder")->text(), "Alpha");
  EXPECT_EQ(funding->input("c", "funder")->text(), "Gamma Foundation") << "the typed text stays on its row";
  EXPECT_TRUE(funding->input("c", "funder")->changed());
}

// Every funding change sends the whole list with a connection; a blank
// funder is refused here and never sent, and what was typed stays in its
// field until the service has taken it.
TEST_F(PaperDetailPaneTest, FundingDraftsAndEditsKeepTheTypedTextUntilTheSaveIsTaken) {
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->listEditor("funding"); }));
  auto* funding = static_cast<PaperFundingEditor*>(metadata()->listEditor("funding"));
  ASSERT_TRUE(test::waitUntil([&] { return funding->rowIds().size() == 3; }));
  settle();
  // Counts the requests to the funding route so far. Each case compares against its own starting
  // count, because earlier cases have already added to the total.
  const auto sent = [&] { return service.requestsTo(api("/papers/7/funding")).size(); };
  struct Case {
    const char* name;
    const char* row;  // the row typed into, or "draft" for a new draft
    const char* typed;
    int status;         // the service's answer; 0: offline
    const char* toast;  // the error shown
    bool sends;
  };
  // The cases share one pane and their order counts. The first opens a draft that the later draft
  // cases type into again, and what the "b" and "c" cases leave behind is still there for the
  // final save.
  const Case cases[] = {
      {"blank draft", "draft", "   ", 200, "A funding source needs a funder.", false},
      {"cleared funder", "b", "", 200, "A funding source needs a funder. Use the bin to remove one.", false},
      {"offline draft", "draft", "Wellcome", 0, "This change needs a connection.", false},
      {"refused draft", "draft", "Wellcome", 500, "Funding is being checked. Try again shortly.", true},
      {"refused funder", "c", "Gamma Trust", 500, "Funding is being checked. Try again shortly.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Connection state follows the health route: a 503 there and a recheck put the application
    // offline, a 200 brings it back. With status 0 the PUT reply set below goes unused, as that
    // case expects nothing to be sent.
    service.on("GET", "/health", FixtureReply::json(c.status == 0 ? 503 : 200, "{}"));
    test::await(app->recheckOnline());
    service.on("PUT", api("/papers/7/funding"),
               FixtureReply::json(c.status,
                                  R"({"error":{"message":"Funding is being checked. Try again shortly."}})"));
    QString row = QString::fromLatin1(c.row);
    if (row == u"draft") {
      // Opens a draft just when none is waiting, which is why the list ends with a single
      // "draft-1" after three draft cases.
      if (funding->rowIds().filter("draft-").isEmpty()) test::click(funding->addButton());
      row = funding->rowIds().filter("draft-").first();
    }
    RecordInput* field = funding->input(row, "funder");
    ASSERT_NE(field, nullptr);
    const std::size_t before = sent();
    dismissToasts();
    field->setText(QString::fromLatin1(c.typed));
    test::await(field->save());
    settle();
    EXPECT_EQ(sent() > before, c.sends);
    ASSERT_FALSE(toasts.toasts().isEmpty());
    EXPECT_EQ(toasts.toasts().last().message, c.toast);
    // Compares the widget itself and not just its text: a refusal must not rebuild the row.
    ASSERT_EQ(funding->input(row, "funder"), field) << "the row stays";
    EXPECT_EQ(field->text(), QString::fromLatin1(c.typed)) << "the typed text stays";
    EXPECT_EQ(field->status(), RecordInput::Status::error);
  }
  EXPECT_EQ(funding->rowIds(), (QStringList{"a", "b", "c", "draft-1"}));

  // Taken: the list goes with the new funder and no grant; the draft becomes
  // a saved row and the blank funder edit is never part of it.
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  service.on("PUT", api("/papers/7/funding"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention","sync_version":5,"funding":[
               {"id":"a","funder":"Alpha"},{"id":"b","funder":"Beta"},{"id":"c","funder":"Gamma"},
               {"id":"d","funder":"Wellcome"}]})"));
  // Nothing is typed here. The field still holds "Wellcome" from the refused attempt, so saving it
  // again is enough.
  RecordInput* draft = funding->input("draft-1", "funder");
  test::await(draft->save());
  settle();
  const Json body = Json::parse(service.requestsTo(api("/papers/7/funding")).back().body);
  // At this point "b" shows an empty funder and "c" shows "Gamma Trust", both unsaved, yet the
  // list carries the stored "Beta" and "Gamma". A save takes in the edit of its own row and no
  // other row's pending text. Array order counts in this comparison, key order within an entry
  // does not.
  EXPECT_EQ(body, Json::parse(R"({"funding":[{"funder":"Alpha","grant":null},{"funder":"Beta","grant":null},
                                  {"funder":"Gamma","grant":null},{"funder":"Wellcome","grant":null}]})"));
  // The draft's temporary id gives way to "d", the id from the service's reply.
  EXPECT_EQ(funding->rowIds(), (QStringList{"a", "b", "c", "d"}));
  EXPECT_FALSE(funding->messageShown());
}

// The record has no funding key at all, which is treated as an empty list. An open draft counts as
// a row, so the message goes as soon as one is opened, before anything is saved.
TEST_F(PaperDetailPaneTest, WithoutFundingTheMessageShowsToEveryoneAndAnEditorCanOpenADraft) {
  service.on("GET", api("/papers/7/record"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention","sync_version":4})"));
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->listEditor("funding"); }));
  auto* funding = static_cast<PaperFundingEditor*>(metadata()->listEditor("funding"));
  ASSERT_TRUE(test::waitUntil([&] { return funding->messageShown(); }));
  ASSERT_NE(funding->addButton(), nullptr);
  EXPECT_EQ(funding->addButton()->label(), "Add funding source");
  test::click(funding->addButton());
  EXPECT_EQ(funding->rowIds(), QStringList{"draft-1"});
  EXPECT_FALSE(funding->messageShown());
  EXPECT_TRUE(test::waitUntil([&] { return funding->input("draft-1", "funder")->editor()->hasFocus(); }))
      << "the new draft takes the keys";
  settle();
}

// Card names count from 0 while the service counts author positions from 1: the card "author-1" is
// Ben Ng and asks for /authors/2/profile. The 404 reply does not keep the dialog from opening.
TEST_F(PaperDetailPaneTest, AnAuthorsCardOpensTheProfileAndItsBinRemovesThatAuthor) {
  service.on("GET", api("/papers/7/record"), FixtureReply::json(200, R"({"id":7,"title":"Attention",
      "sync_version":4,"authors":[{"name":"Ada Velmor","position":1},{"name":"Ben Ng","position":2}]})"));
  service.on("PUT", api("/papers/7/authors"), FixtureReply::json(200, R"({"id":7,"title":"Attention",
      "sync_version":5,"authors":[{"name":"Ben Ng","position":1}]})"));
  service.on("GET", api("/papers/7/authors/2/profile"), FixtureReply::json(404, "{}"));
  open(PaperTab::metadata);
  ASSERT_TRUE(test::waitUntil([&] {
    auto* card = pane->findChild<QWidget*>(QStringLiteral("author-1"));
    return card && card->findChild<DIconButton*>(QStringLiteral("author-remove"));
  }));
  QWidget* second = pane->findChild<QWidget*>(QStringLiteral("author-1"));
  auto* profile = second->findChild<DIconButton*>(QStringLiteral("author-profile"));
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->toolTip(), "Open author profile");
  test::click(profile);
  ASSERT_TRUE(test::waitUntil([&] {
    return !service.requestsTo(api("/papers/7/authors/2/profile")).empty();
  })) << "the profile of the card's own author opens";
  ASSERT_TRUE(test::waitUntil([&] { return !ModalRoute::openRoutes().isEmpty(); }));
  // Closes the topmost route first and runs the event loop in between, so that a closed route can
  // leave the list before it is read again.
  while (!ModalRoute::openRoutes().isEmpty()) {
    ModalRoute::openRoutes().last()->close();
    QCoreApplication::processEvents();
  }

  // Removing sends the list that is left. Taking out card 0 must therefore send Ben Ng alone,
  // which also shows that the bin acts on its own card.
  auto* remove = pane->findChild<QWidget*>(QStringLiteral("author-0"))
                     ->findChild<DIconButton*>(QStringLiteral("author-remove"));
  EXPECT_EQ(remove->toolTip(), "Remove author");
  test::click(remove);
  ASSERT_TRUE(test::waitUntil([&] { return !service.requestsTo(api("/papers/7/authors")).empty(); }));
  settle();
  const Json sent = Json::parse(service.requestsTo(api("/papers/7/authors")).front().body);
  ASSERT_TRUE(sent.contains("authors")) << sent.dump();
  ASSERT_EQ(sent["authors"].size(), 1U);
  EXPECT_EQ(sent["authors"][0]["name"], "Ben Ng");
}

TEST_F(PaperDetailPaneTest, TheRouteTabIsShownAndAChoiceGoesBackToTheLibraryPage) {
  open(PaperTab::original, Json{{"id", 7}, {"title", "Attention"}, {"has_file", false}});
  EXPECT_EQ(pane->effectiveTab(), PaperTab::summary) << "no file: the original falls back to the summary";
  auto* tabs = pane->tabRow();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->selectedIndex(), 0);
  // The fallback changes what is shown and not what was asked for, so the link goes on naming the
  // original tab.
  EXPECT_TRUE(pane->link().endsWith("paper=7&tab=original")) << "the copied link still names the route's tab";
  EXPECT_EQ(pane->badge(PaperTab::citations).text, "") << "no citations count";
  pane.reset();
  open(PaperTab::metadata);
  // The badge shortens the count and the footer does not: 9999 is 9.999 thousand, which rounds to
  // "10.0k" at one decimal, beside "9,999" in full.
  EXPECT_EQ(pane->badge(PaperTab::citations).text, "10.0k");
  // Words and pages come from the record's stats, which arrive after the pane is shown, so the
  // figures are awaited.
  ASSERT_TRUE(test::waitUntil([&] { return pane->footerFigures().size() == 4; }));
  const auto figures = pane->footerFigures();
  EXPECT_EQ(figures[0], std::make_pair(QStringLiteral("CITED BY"), QStringLiteral("9,999")));
  EXPECT_EQ(figures[1], std::make_pair(QStringLiteral("WORDS"), QStringLiteral("9,999")));
  EXPECT_EQ(figures[2], std::make_pair(QStringLiteral("PAGES"), QStringLiteral("12")));
  settle();
}

TEST_F(PaperDetailPaneTest, TheFooterKeepsTheAddedDateWholeBesideItsFigures) {
  // A pane as narrow as the library page leaves it beside a wide list.
  open(PaperTab::metadata, Json{{"id", 7},
                                {"title", "Attention"},
                                {"citations_count", 9999},
                                {"created_at", "2026-09-18T10:00:00Z"}});
  ASSERT_TRUE(test::waitUntil([&] { return pane->footerFigures().size() == 4; }));
  ASSERT_TRUE(pane->addedText().startsWith(QStringLiteral("ADDED 18 SEP")))
      << pane->addedText().toStdString();
  // The same pane is narrowed step by step, and events are run after each resize so that the
  // layout has settled before the date is measured.
  for (int width : {900, 570, 420}) {
    pane->resize(width, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane->footerShowsAddedWhole()) << width;
  }
  settle();
}

// Covers update() being called from inside a tab factory. Setting the poster's factory builds that
// tab at once because it is the one on show; the factory asks for citations, and then still
// returns a poster that is no longer wanted. The pane must end on citations, built once, with the
// late poster dropped.
TEST_F(PaperDetailPaneTest, ARouteAskedForWhileATabIsBuiltIsShownAfterIt) {
  open(PaperTab::poster);
  int built = 0;
  // The poster asks for the citations while it is being made, as a tab that
  // finds nothing to show may send the reader elsewhere.
  pane->setTabFactory(PaperTab::citations, [&](const PaperTabContext&, QWidget* host) -> QWidget* {
    ++built;
    auto* label = new QLabel(QStringLiteral("citations"), host);
    label->setObjectName(QStringLiteral("test-citations"));
    return label;
  });
  // Turns null if the pane deletes the label, so the check below can accept either a deleted
  // poster or a hidden one without touching freed memory.
  QPointer<QLabel> poster;
  pane->setTabFactory(PaperTab::poster, [&](const PaperTabContext&, QWidget* host) -> QWidget* {
    PaperDetailInputs next = pane->inputs();
    next.tab = PaperTab::citations;
    pane->update(std::move(next));
    poster = new QLabel(QStringLiteral("poster"), host);
    return poster;
  });
  EXPECT_EQ(pane->effectiveTab(), PaperTab::citations);
  ASSERT_NE(pane->body(), nullptr);
  EXPECT_NE(pane->body()->findChild<QLabel*>(QStringLiteral("test-citations")), nullptr)
      << "the body is the tab asked for last";
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(poster.isNull() || !poster->isVisibleTo(pane.get())) << "the poster made in between goes";
  QCoreApplication::processEvents();
  int shown = 0;
  // Looks at the body's direct siblings, since a leftover body would sit beside the current one.
  // isVisibleTo() asks whether a widget would show if the pane did, so it does not depend on the
  // window being on screen.
  for (auto* child : pane->body()->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    shown += child->isVisibleTo(pane.get()) ? 1 : 0;
  EXPECT_EQ(shown, 1) << "one body at a time";
  settle();
}

TEST_F(PaperDetailPaneTest, AtANarrowWidthTheTabsPastTheEdgeAreReachedThroughTheMoreMenu) {
  open(PaperTab::summary,
       Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}, {"citations_count", 9999}});
  auto* tabs = pane->tabRow();
  ASSERT_NE(tabs, nullptr);
  EXPECT_FALSE(tabs->moreButton()->isVisible()) << "all nine tabs fit at 900";
  pane->resize(560, 800);
  ASSERT_TRUE(test::waitUntil([&] { return tabs->moreButton()->isVisible(); }));
  const QList<int> hidden = tabs->hiddenTabs();
  ASSERT_FALSE(hidden.isEmpty());
  // Tab indices start at 0, so 8 is the last of the nine.
  EXPECT_EQ(hidden.last(), 8) << "the poster tab lies past the edge";
  // The button stays inside the pane's inset.
  const QRect more(tabs->moreButton()->mapTo(pane.get(), QPoint(0, 0)), tabs->moreButton()->size());
  // QRect::right() is the last pixel inside, left + width - 1. At a width of 560 it may be at most
  // 534.
  EXPECT_LE(more.right(), pane->width() - 26);
  test::click(tabs->moreButton());
  ASSERT_TRUE(tabs->moreMenu()->isOpen());
  const auto& items = tabs->moreMenu()->items();
  // The menu lists the hidden tabs one for one and in the same order, so its last row is the
  // poster and clicking that row must ask for it.
  ASSERT_EQ(items.size(), hidden.size());
  EXPECT_EQ(items.last().label, "Poster");
  auto* panel = tabs->moreMenu()->panel();
  test::click(panel, panel->rowRect(int(items.size()) - 1).center().toPoint());
  EXPECT_EQ(askedTabs, QList<PaperTab>{PaperTab::poster});
  settle();
}

TEST_F(PaperDetailPaneTest, TheDocumentIsReadOncePerPaperAndAgainOnlyAfterARetry) {
  open(PaperTab::summary, Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}});
  // Both calls are made before either result is awaited, so they have to share the load in
  // progress instead of starting one each.
  auto first = pane->document();
  auto second = pane->document();
  EXPECT_EQ(pane->documentLoads(), 1);
  test::await(std::move(first));
  test::await(std::move(second));
  test::await(pane->document());
  EXPECT_EQ(pane->documentLoads(), 1) << "a redraw never starts another load";
  // Two retries in a row, with no load awaited between them, make one new load: the count goes
  // from 1 to 2 and not to 3.
  pane->retryDocument();
  pane->retryDocument();
  test::await(pane->document());
  EXPECT_EQ(pane->documentLoads(), 2);
  settle();
}

TEST_F(PaperDetailPaneTest, RetryInTheOriginalTabReadsThePdfAgainOnceTheServiceIsBack) {
  test::FixturePdf pdf;
  pdf.pages << test::FixturePage{};
  // Replies are served in order: the first read fails and the second returns a document with one
  // page, which is the page count awaited after the retry.
  service.onSequence("GET", api("/papers/7/file"),
                     {FixtureReply::json(500, R"({"detail":"down"})"),
                      FixtureReply::bytes(200, test::makePdf(pdf).toStdString(), "application/pdf")});
  // Built by hand and not through open(), because the content tabs are installed before the pane
  // is shown and open() shows it at once.
  PaperDetailInputs inputs{
      .paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}, {"has_file", true}}),
      .tab = PaperTab::original};
  pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(inputs));
  installPaperContentTabs(*pane);
  locator->provideTo(pane.get());
  pane->resize(900, 800);
  pane->show();
  const auto tab = [&] { return pane->findChild<PaperOriginalTab*>(); };
  ASSERT_TRUE(test::waitUntil([&] {
    auto* banner = tab() ? tab()->findChild<DBanner*>() : nullptr;
    return banner && banner->isVisible() && pane->documentFailed();
  }));
  auto* retry = tab()->findChild<DLink*>();
  ASSERT_NE(retry, nullptr);
  test::click(retry);
  ASSERT_TRUE(test::waitUntil([&] { return tab() && tab()->pageCount() == 1; }))
      << "the PDF is read again, not the failed load handed back";
  // Exactly two reads: the failed one and the retry. Waiting on the banner and redrawing the tab
  // must not cause a third.
  EXPECT_EQ(service.requestsTo(api("/papers/7/file")).size(), 2u);
  settle();
}

// The pane asks the application's one rights rule: an archived project
// offers no edits, even to its owner, and a record without a permission
// list leaves an editor's edits in place.
TEST_F(PaperDetailPaneTest, RecordEditsFollowTheProjectsRights) {
  // Each case opens a fresh pane under another project and expects one answer everywhere: the
  // title editor, the funding fields, the add button and the tags row follow the same `edits`
  // value.
  const struct {
    const char* name;
    const char* project;
    bool edits;
  } cases[] = {
      {"archived owner", R"({"id":"p1","name":"P","role":"owner","is_archived":true})", false},
      {"editor without a list", R"({"id":"p1","name":"P","role":"editor"})", true},
      {"viewer without a list", R"({"id":"p1","name":"P","role":"viewer"})", false},
      {"member granted the edit", R"({"id":"p1","name":"P","role":"member","permissions":["library.edit"]})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session->setProject(Project::fromJson(Json::parse(c.project)));
    open(PaperTab::metadata);
    ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->listEditor("funding"); }));
    auto* funding = static_cast<PaperFundingEditor*>(metadata()->listEditor("funding"));
    // The rows are listed for readers too; without the right to edit, input() gives null for them.
    ASSERT_TRUE(test::waitUntil([&] { return funding->rowIds().size() == 3; }));
    EXPECT_EQ(metadata()->editorFor("title") != nullptr, c.edits);
    EXPECT_EQ(funding->addButton() != nullptr, c.edits);
    EXPECT_EQ(funding->input("a", "funder") != nullptr, c.edits);
    if (!c.edits) {
      auto* title = metadata()->findChild<QWidget*>(QStringLiteral("value-title"));
      ASSERT_NE(title, nullptr);
      auto* text = title->findChild<QLabel*>();
      ASSERT_NE(text, nullptr);
      EXPECT_FALSE(text->text().isEmpty());
      EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
          << "a value that cannot be edited can still be selected and copied";
      // Plain text keeps markup in a record's value from being interpreted, so it is shown as it
      // was stored.
      EXPECT_EQ(text->textFormat(), Qt::PlainText);
    }
    auto* tags = pane->findChild<PaperTagsRow*>();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->canEdit(), c.edits);
    settle();
    pane.reset();
  }
}

// Checks the lookup by position without any pane. Position 1 is in the record, so the shown "A.
// Velmor" gives way to "Ada Velmor" and her affiliation comes along. Position 3 is not there, so
// the shown name stands and the affiliation is nullopt, as it also is when no record has loaded.
TEST(PaperAuthorSubject, TheRecordsAuthorAtThePositionElseTheNameShown) {
  const PaperRecord record = PaperRecord::fromJson(Json::parse(R"({"id":7,"authors":[
      {"name":"Ada Velmor","affiliation":"Institute","position":1},
      {"name":"Bo Tran","position":2,"role":"editor"}]})"));
  struct Case {
    const char* name;
    std::optional<PaperRecord> record;
    int position;
    // `name_` is the name expected in the result; `name` above labels the case in failure
    // messages.
    QString shownName, name_;
    std::optional<QString> affiliation;
  };
  const QList<Case> cases{
      {"record holds the position", record, 1, "A. Velmor", "Ada Velmor", QStringLiteral("Institute")},
      {"record lacks the position", record, 3, "Cy Ode", "Cy Ode", std::nullopt},
      {"record not loaded", std::nullopt, 1, "A. Velmor", "A. Velmor", std::nullopt},
  };
  for (const Case& c : cases) {
    const AuthorProfileSubject subject = authorSubject(c.record, c.position, c.shownName);
    EXPECT_EQ(subject.position, c.position) << c.name;
    EXPECT_EQ(subject.name, c.name_) << c.name;
    EXPECT_EQ(subject.affiliation, c.affiliation) << c.name;
  }
}

TEST_F(PaperDetailPaneTest, TheHeaderOpensTheSignificancePopoverTheAuthorsProfileAndHoldsTheTagsRow) {
  service.on("GET", api("/papers/7/significance"), FixtureReply::json(200, R"({"score":72,"factors":[]})"));
  service.on("GET", api("/papers/7/authors/1/profile"), FixtureReply::json(404, "{}"));
  // The default record lists no authors, so the author shown in the header comes from the paper
  // passed in here.
  open(PaperTab::metadata, Json{{"id", 7},
                                {"title", "Attention"},
                                {"significance", 72},
                                {"authors", Json::array({Json{{"full_name", "Ada Velmor"}}})},
                                {"tags", Json::array({Json{{"id", 3}, {"name", "ML"}}})}});
  PaperHeader* header = pane->header();
  auto* significance = header->findChild<PaperSignificanceButton*>();
  ASSERT_NE(significance, nullptr) << "the library shows scores";
  // The button toggles: a second click has to close the popover and not open it again.
  test::click(significance);
  EXPECT_TRUE(significance->popover()->isOpen());
  test::click(significance);
  EXPECT_FALSE(significance->popover()->isOpen());
  significance->setFocus(Qt::TabFocusReason);
  QTest::keyClick(significance, Qt::Key_Space);
  EXPECT_TRUE(significance->popover()->isOpen()) << "the keyboard opens it too";
  significance->popover()->close();

  PaperTagsRow* tags = header->tagsRow();
  ASSERT_NE(tags, nullptr);
  EXPECT_TRUE(header->isAncestorOf(tags));
  QWidget* actions = header->findChild<QWidget*>(QStringLiteral("paper-actions"));
  // Both points are mapped into the header's coordinates, so the top of the tags row can be
  // compared with the bottom edge of the actions.
  EXPECT_GE(tags->mapTo(header, QPoint(0, 0)).y(), actions->mapTo(header, QPoint(0, actions->height())).y())
      << "the tags row sits under the title and the actions";

  // Header authors are named by position from 1, unlike the cards in the metadata tab, so
  // "paper-author-1" leads to /authors/1/profile.
  QWidget* author = header->findChild<QWidget*>(QStringLiteral("paper-author-1"));
  ASSERT_NE(author, nullptr);
  author->setFocus(Qt::TabFocusReason);
  QTest::keyClick(author, Qt::Key_Return);
  // Searches the open routes for the profile view. The cast null at the end gives both returns the
  // same type, which the lambda's deduced return type requires.
  const auto profile = [] {
    for (ModalRoute* route : ModalRoute::openRoutes())
      if (auto* view = route->findChild<AuthorProfileView*>()) return view;
    return static_cast<AuthorProfileView*>(nullptr);
  };
  ASSERT_TRUE(test::waitUntil([&] { return profile() != nullptr; }));
  ASSERT_TRUE(
      test::waitUntil([&] { return !service.requestsTo(api("/papers/7/authors/1/profile")).empty(); }));
  ModalRoute::openRoutes().last()->close();
  settle();
}

// The second half changes the setting while the pane is open, so the header has to take the button
// in without being made again.
TEST_F(PaperDetailPaneTest, TheScoreStaysOutWhileTheLibraryHidesScores) {
  library->setShowScores(false);
  open(PaperTab::metadata);
  EXPECT_EQ(pane->header()->findChild<PaperSignificanceButton*>(), nullptr);
  library->setShowScores(true);
  ASSERT_TRUE(
      test::waitUntil([&] { return pane->header()->findChild<PaperSignificanceButton*>() != nullptr; }));
  settle();
}

TEST_F(PaperDetailPaneTest, ScreensAtTheBreakpoints) {
  service.on("GET", api("/papers/7/record"),
             FixtureReply::json(200, R"({"id":7,"title":"Attention is all you need","sync_version":4,
               "doi":"10.1/old","venue":"NeurIPS","published":"2017-06-12","date_precision":"day",
               "authors":[{"name":"Ada Velmor","affiliation":"Institute","position":1}],
               "keywords":["attention","transformers"],
               "links":{"doi_url":"https://doi.org/10.1/old","source_url":"https://example.org/a"},
               "stats":{"words":9999,"pages":12,"figures":3}})"));
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    // The widths come in pairs on either side of a step, such as 779 and 780, so that an
    // off-by-one in a layout rule changes one of the two pictures.
    for (int width : {639, 640, 779, 780, 879, 880, 1039, 1040}) {
      pane.reset();
      open(PaperTab::metadata);
      pane->resize(width, 900);
      ASSERT_TRUE(test::waitUntil([&] { return metadata() && metadata()->editorFor("doi"); }));
      // The layout depends on the tab's own width, which need not equal the pane's, so the
      // expected value is worked out from the tab.
      EXPECT_EQ(metadata()->wideLayout(), metadata()->width() >= 780) << width;
      // Width and theme go into the name, as in paper_detail_metadata_780_dark, so the sixteen
      // pictures do not overwrite each other.
      test::saveScreen(pane.get(), QStringLiteral("paper_detail_metadata_%1_%2")
                                       .arg(width)
                                       .arg(brightness == Brightness::dark ? "dark" : "light"));
      settle();
    }
  }
  // The theme belongs to the whole application, so the light one is put back for whatever test
  // runs next.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
