/*
 * Drives the paper authors editor inside a real detail pane against a scripted service, then
 * checks the grid, the lists sent and the toasts. The fixture's open() scripts the record reply,
 * builds session, library and pane in that order, and returns the editor once the client is idle.
 * From there a test types, presses keys or clicks, waits for the asynchronous result, and compares
 * what the cards show with the PUT bodies the service recorded. Recorded requests pile up over a
 * whole test, so a test that opens the pane more than once has to count from where it stood.
 */
#include "desktop/pages/paper_detail/paper_authors_editor.h"

#include <QAccessible>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/pages/paper_detail/paper_metadata_tab.h"
#include "desktop/pages/paper_detail/paper_record_input.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/library/library_controller.h"
#include "models/project.h"
#include "state/project_session.h"
#include "test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The third author has neither an affiliation nor a role key, so tests on this record also cover
// absent values, which must show as no line and go out as null.
const char* kThree = R"({"id":7,"title":"Attention","sync_version":4,"authors":[
  {"name":"Ada Velmor","affiliation":"Institute","role":"corresponding","position":1},
  {"name":"Ben Ng","affiliation":"Lab","role":"first","position":2},
  {"name":"Cy Oduya","position":3}]})";

// The three owned objects depend on each other: the library is built on the session, and the pane
// on both. One close() serves both a second open() within a test and the end of the test.
class PaperAuthorsEditorTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    // The faces and the icon font the cards draw with, also when run alone.
    test::useTestAssets();
    signIn();
  }
  void TearDown() override { close(); }
  // Takes things down in the reverse of the order they were built, so nothing outlives an object
  // it holds a reference to. The null checks matter because this also runs before the first
  // open(), and the resets make a repeated call harmless.
  void close() {
    pane.reset();
    if (library) library->dispose();
    library.reset();
    if (session) session->dispose();
    session.reset();
  }
  // The pane on the metadata tab of a paper with this record; an owner may
  // edit, a member without permissions may not.
  PaperAuthorsEditor* open(const char* record, bool canEdit = true, int width = 900) {
    // A test may open several times. Editor, card and field pointers from an earlier call dangle
    // from here on.
    close();
    // The reply is set up before the pane exists, since loading the record is what the pane does
    // once built.
    service.on("GET", api("/papers/7/record"), FixtureReply::json(200, record));
    Json project{{"id", "p1"}, {"name", "P"}, {"role", canEdit ? "owner" : "member"}};
    // A member gets an explicitly empty permission list, not a missing key, so the case states
    // outright that nothing is granted.
    if (!canEdit) project["permissions"] = Json::array();
    session = std::make_unique<ProjectSession>(quorvelApi, *app, Project::fromJson(project), "p1");
    session->setControllerInputs(*app, *locator);
    library = std::make_unique<LibraryController>(quorvelApi, *app, *session);
    // The paper itself carries only its id and title. The authors can therefore come only from the
    // scripted record reply.
    PaperDetailInputs inputs{.paper = Paper::fromJson(Json{{"id", 7}, {"title", "Attention"}}),
                             .tab = PaperTab::metadata};
    pane = std::make_unique<PaperDetailPane>(*app, *locator, *library, *session, std::move(inputs));
    pane->resize(width, 900);
    pane->show();
    // An idle client is not enough by itself, as it can also be idle before the first request goes
    // out. The tab and its authors editor must exist as well.
    const bool ready = test::waitUntil([&] {
      auto* tab = pane->findChild<PaperMetadataTab*>();
      return tab && tab->listEditor(QStringLiteral("authors")) && client.exchangesUnderWay() == 0;
    });
    // ASSERT macros need a void function, so a failed wait is reported as null and callers check
    // the result before using it.
    if (!ready) return nullptr;
    // The cast is unchecked: it relies on the "authors" key naming this editor type.
    return static_cast<PaperAuthorsEditor*>(
        pane->findChild<PaperMetadataTab*>()->listEditor(QStringLiteral("authors")));
  }
  // A failed ASSERT here marks the test as failed but returns only from this helper; the calling
  // test carries on.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }
  // Reads the grid's cells instead of cards(), so the "author-add" tile is part of the order.
  // Saved cards are named by their index from 0, drafts by their draft number from 1.
  static QStringList order(const PaperAuthorsEditor* editor) {
    QStringList names;
    for (const QWidget* cell : editor->grid()->cells()) names.append(cell->objectName());
    return names;
  }
  // Gives the "authors" array of each PUT in the order received, over the whole test and not just
  // since the last open().
  QList<Json> sentLists() const {
    QList<Json> lists;
    for (const auto& request : service.requestsTo(api("/papers/7/authors")))
      // A request is recorded before its body has arrived.
      if (request.method == "PUT" && !request.body.empty())
        lists.append(Json::parse(request.body)["authors"]);
    return lists;
  }
  QStringList toastTexts() const {
    QStringList texts;
    for (const auto& toast : toasts.toasts()) texts.append(toast.message);
    return texts;
  }
  // Call this before the key press or click that saves, because the body given here is the record
  // the editor gets back.
  void answerAuthors(const char* body) {
    service.on("PUT", api("/papers/7/authors"), FixtureReply::json(200, body));
  }

  // Declared in building order. Members are destroyed in reverse, so the pane would go first even
  // without close().
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<LibraryController> library;
  std::unique_ptr<PaperDetailPane> pane;
};

// `drafts` counts the calls to openDraft(), not the drafts expected: the viewer case makes one
// call and must still show no draft. `name` becomes part of the test's name, so it has to be
// unique and free of spaces and punctuation.
struct GridCase {
  const char* name;
  const char* record;
  bool canEdit;
  int drafts;
  QStringList order;
  bool emptyText;
};

class PaperAuthorsGridTest : public PaperAuthorsEditorTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(PaperAuthorsGridTest, CardsRunSavedThenDraftsThenTheTileOnlyForAnEditor) {
  const GridCase& c = GetParam();
  PaperAuthorsEditor* editor = open(c.record, c.canEdit);
  ASSERT_NE(editor, nullptr);
  // Calls the method directly because a viewer has no tile to tap; the refusal must hold there
  // too.
  for (int i = 0; i < c.drafts; ++i) editor->openDraft();
  EXPECT_EQ(order(editor), c.order);
  EXPECT_EQ(editor->addTile() != nullptr, c.canEdit);
  // isVisibleTo() asks about visibility relative to the editor, so the answer does not depend on
  // whether the pane or tab around it is on screen.
  EXPECT_EQ(editor->emptyText()->isVisibleTo(editor), c.emptyText);
  EXPECT_EQ(editor->emptyText()->text(), "No authors recorded.");
  // Laid out left to right, then wrapping, all of one width.
  const QList<QWidget*>& cells = editor->grid()->cells();
  // Comparing neighbours is enough, since equal widths carry along the row of pairs. With no cell
  // or one cell the loop does not run. QRect::right() is the last column inside the rectangle, so
  // `b.left() > a.right()` allows touching but not overlapping.
  for (int i = 1; i < cells.size(); ++i) {
    const QRect a = cells.at(i - 1)->geometry(), b = cells.at(i)->geometry();
    EXPECT_TRUE(b.top() > a.top() || (b.top() == a.top() && b.left() > a.right())) << i;
    EXPECT_EQ(a.width(), b.width());
  }
}

// The service's answer once a fourth author was added to kThree.
const char* kFourAfterAdding = R"({"id":7,"title":"Attention","sync_version":5,"authors":[
    {"name":"Ada Velmor","affiliation":"Institute","role":"corresponding","position":1},
    {"name":"Ben Ng","affiliation":"Lab","role":"first","position":2},
    {"name":"Cy Oduya","position":3},{"name":"Dee Park","position":4}]})";
const char* kNone = R"({"id":7,"title":"Attention","sync_version":4,"authors":[]})";

// The empty text and the tile exclude each other: with no authors a viewer gets the text, while an
// editor gets the tile and no text.
INSTANTIATE_TEST_SUITE_P(
    Order, PaperAuthorsGridTest,
    ::testing::Values(
        GridCase{"ViewerWithoutAuthorsSeesOnlyTheText", kNone, false, 0, {}, true},
        GridCase{"EditorWithoutAuthorsSeesOnlyTheTile", kNone, true, 0, {"author-add"}, false},
        GridCase{"ViewerSeesTheSavedAuthorsInRecordOrder",
                 kThree,
                 false,
                 0,
                 {"author-0", "author-1", "author-2"},
                 false},
        GridCase{"EditorSeesDraftsAfterTheSavedAndTheTileLast",
                 kThree,
                 true,
                 2,
                 {"author-0", "author-1", "author-2", "draft-1", "draft-2", "author-add"},
                 false},
        GridCase{"AViewerCannotOpenADraft", kThree, false, 1, {"author-0", "author-1", "author-2"}, false}),
    [](const auto& param) { return std::string(param.param.name); });

// n columns need 260n + 10(n - 1), which gives the steps 530, 800 and 1070, each tested together
// with the width one below it. Width 0 still gives one column, and 2400 has room for eight but
// stops at four.
TEST(PaperAuthorsColumns, TheWidthGivesOneToFourColumns) {
  struct Case {
    int width, columns;
  };
  for (const Case c : {Case{0, 1}, Case{259, 1}, Case{260, 1}, Case{529, 1}, Case{530, 2}, Case{799, 2},
                       Case{800, 3}, Case{810, 3}, Case{1069, 3}, Case{1070, 4}, Case{2400, 4}})
    EXPECT_EQ(PaperAuthorsEditor::columnsFor(c.width), c.columns) << c.width;
}

TEST_F(PaperAuthorsEditorTest, TwoColumnsOf260FillAWidthOf530) {
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  // Resizes the grid itself, past the pane's layout, to get exactly 260 + 10 + 260. The height is
  // taken from the same width so that the wrapped rows fit.
  editor->grid()->resize(530, editor->grid()->heightForWidth(530));
  const QList<QWidget*>& cells = editor->grid()->cells();
  ASSERT_EQ(cells.size(), 4);
  EXPECT_EQ(cells.at(0)->geometry().left(), 0);
  EXPECT_EQ(cells.at(0)->width(), 260);
  // 270 is the first card's 260 plus the gap of 10.
  EXPECT_EQ(cells.at(1)->geometry().left(), 270);
  EXPECT_EQ(cells.at(2)->geometry().left(), 0) << "the third wraps";
  // QRect::bottom() is the last row inside the rectangle, so one more pixel reaches the card's
  // edge and 10 more cross the gap.
  EXPECT_EQ(cells.at(2)->geometry().top(), cells.at(0)->geometry().bottom() + 1 + 10);
}

TEST_F(PaperAuthorsEditorTest, AViewersCardShowsNameAffiliationAndRoleAndOpensTheProfile) {
  // Only the arrival of this request matters, so a 404 will do. The path uses the author's
  // position, which starts at 1: the card at index 1 asks for author 2.
  service.on("GET", api("/papers/7/authors/2/profile"), FixtureReply::json(404, "{}"));
  PaperAuthorsEditor* editor = open(kThree, false);
  ASSERT_NE(editor, nullptr);
  const QList<PaperAuthorCard*> cards = editor->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards.at(0)->shownLines(), (QStringList{"Ada Velmor", "Institute", "corresponding"}));
  EXPECT_EQ(cards.at(2)->shownLines(), (QStringList{"Cy Oduya"})) << "no empty lines";
  EXPECT_EQ(cards.at(0)->initials(), "AV");
  EXPECT_EQ(cards.at(0)->findChild<DIconButton*>(QStringLiteral("author-remove")), nullptr);
  auto* profile = cards.at(1)->findChild<DIconButton*>(QStringLiteral("author-profile"));
  ASSERT_NE(profile, nullptr);
  test::click(profile);
  EXPECT_TRUE(
      test::waitUntil([&] { return !service.requestsTo(api("/papers/7/authors/2/profile")).empty(); }));
}

TEST_F(PaperAuthorsEditorTest, TheTileIsAHandButtonThatOpensAFocusedDraft) {
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  PaperAddAuthorTile* tile = editor->addTile();
  EXPECT_GE(tile->height(), 82);
  EXPECT_EQ(tile->cursor().shape(), Qt::PointingHandCursor);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(tile);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role(), QAccessible::Button);
  EXPECT_EQ(node->text(QAccessible::Name), "Add author");
  // Taken before the pointer enters, so that any difference in the second picture comes from
  // hovering.
  const QImage before = test::render(tile);
  test::hover(tile);
  EXPECT_NE(test::render(tile), before) << "the hover look";
  test::unhover(tile);

  test::click(tile);
  ASSERT_EQ(editor->openDrafts(), QList<int>{1});
  // The newest draft is the last card, because drafts follow the saved authors and cards() leaves
  // out the tile.
  PaperAuthorCard* draft = editor->cards().last();
  EXPECT_TRUE(draft->isDraft());
  ASSERT_NE(draft->field("name"), nullptr);
  EXPECT_EQ(draft->field("affiliation"), nullptr);
  EXPECT_EQ(draft->findChild<DIconButton*>(QStringLiteral("author-profile")), nullptr);
  // Focus may arrive only after the event loop has run, hence the wait in place of a direct check.
  EXPECT_TRUE(test::waitUntil([&] { return draft->field("name")->editor()->hasFocus(); }));
  EXPECT_TRUE(draft->initials().isEmpty());

  // By keyboard too.
  test::keyboardFocus(tile);
  test::key(tile, Qt::Key_Space);
  ASSERT_EQ(editor->openDrafts(), (QList<int>{1, 2}));
  PaperAuthorCard* second = editor->cards().last();
  EXPECT_TRUE(test::waitUntil([&] { return second->field("name")->editor()->hasFocus(); }));
  EXPECT_TRUE(sentLists().isEmpty());
}

// With three saved authors, drafts 1, 2 and 3 sit at card places 3, 4 and 5. The checks below
// depend on that offset.
TEST_F(PaperAuthorsEditorTest, DraftNumbersAreNeverReusedAndDroppingSendsNothing) {
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < 3; ++i) editor->openDraft();
  ASSERT_EQ(editor->openDrafts(), (QList<int>{1, 2, 3}));
  editor->cards().at(3)->field("name")->setText("Kept in one");
  editor->cards().at(5)->field("name")->setText("Lost in three");
  // The bin of draft 2.
  test::click(editor->cards().at(4)->findChild<DIconButton*>(QStringLiteral("author-remove")));
  // Delivers pending deleteLater() calls now, so that replaced cards are really gone before the
  // grid is looked at again.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor->openDrafts(), (QList<int>{1, 3}));
  EXPECT_EQ(editor->cards().at(3)->field("name")->text(), "Kept in one") << "same place, same draft";
  // Draft 3 moves from place 5 to place 4, where draft 2's card stood. The identity at that place
  // has changed, so a new card is made and the typed text does not move with it.
  EXPECT_EQ(editor->cards().at(4)->field("name")->text(), "") << "draft 3 moved up and starts afresh";
  editor->openDraft();
  // The next number is 4; the dropped 2 is not handed out again.
  EXPECT_EQ(editor->openDrafts(), (QList<int>{1, 3, 4}));
  EXPECT_EQ(order(editor).mid(3), (QStringList{"draft-1", "draft-3", "draft-4", "author-add"}));

  // Escape in an empty draft does nothing; with typed text it drops the draft.
  RecordInput* empty = editor->cards().at(5)->field("name");
  test::key(empty->editor(), Qt::Key_Escape);
  EXPECT_EQ(editor->openDrafts(), (QList<int>{1, 3, 4}));
  RecordInput* typed = editor->cards().at(3)->field("name");
  // Place 3 still holds draft 1 with "Kept in one", so this Escape has text to act on and leaves
  // drafts 3 and 4.
  test::key(typed->editor(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor->openDrafts(), (QList<int>{3, 4}));
  EXPECT_TRUE(sentLists().isEmpty());
}

TEST_F(PaperAuthorsEditorTest, ACommittedDraftIsSentCleanedAndGoesOnceTheServiceAnswers) {
  answerAuthors(kFourAfterAdding);
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  editor->openDraft();
  RecordInput* name = editor->cards().last()->field("name");
  // Covers both kinds of cleaning: the outer spaces are trimmed and the inner run becomes one
  // space, giving "Dee Park".
  name->setText("  Dee   Park ");
  test::key(name->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return editor->openDrafts().isEmpty(); }));
  settle();
  const QList<Json> sent = sentLists();
  ASSERT_EQ(sent.size(), 1);
  ASSERT_EQ(sent[0].size(), 4U);
  EXPECT_EQ(sent[0][3]["name"], "Dee Park");
  // A draft has only a name field, so the other two values go out as null, not as empty strings.
  EXPECT_TRUE(sent[0][3]["affiliation"].is_null());
  EXPECT_TRUE(sent[0][3]["role"].is_null());
  EXPECT_EQ(sent[0][0]["affiliation"], "Institute") << "the saved authors go as they are";
  EXPECT_EQ(sent[0][2]["name"], "Cy Oduya");
  // The new author now comes from the service's answer, as the saved card "author-3" in the place
  // where "draft-1" stood.
  EXPECT_EQ(order(editor), (QStringList{"author-0", "author-1", "author-2", "author-3", "author-add"}));
  PaperAuthorCard* added = editor->cards().at(3);
  EXPECT_FALSE(added->isDraft());
  EXPECT_EQ(added->field("name")->text(), "Dee Park");
  ASSERT_NE(added->field("affiliation"), nullptr);
  EXPECT_EQ(added->field("affiliation")->text(), "");
}

TEST_F(PaperAuthorsEditorTest, BlankNamesAreRefusedWithTheirToastAndNothingIsSent) {
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  editor->openDraft();
  RecordInput* draftName = editor->cards().last()->field("name");
  draftName->setText("   ");
  test::key(draftName->editor(), Qt::Key_Return);
  // The commit runs as a coroutine, so the refusal shows up later as the field's error status.
  ASSERT_TRUE(test::waitUntil([&] { return draftName->status() == RecordInput::Status::error; }));
  EXPECT_EQ(editor->openDrafts(), QList<int>{1}) << "the draft stays open";
  EXPECT_EQ(draftName->text(), "   ");
  EXPECT_TRUE(toastTexts().contains("An author needs a name."));

  RecordInput* savedName = editor->cards().at(1)->field("name");
  savedName->setText("");
  test::key(savedName->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return savedName->status() == RecordInput::Status::error; }));
  EXPECT_TRUE(toastTexts().contains("An author needs a name. Use the bin to remove one."));
  // value() is the stored name while text() is what was typed, so a refused blank leaves "Ben Ng"
  // here.
  EXPECT_EQ(editor->cards().at(1)->field("name")->value(), "Ben Ng") << "the record is unchanged";
  // Letting the client go idle first means a request sent by mistake would already be counted
  // below.
  settle();
  EXPECT_TRUE(sentLists().isEmpty());
}

TEST_F(PaperAuthorsEditorTest, AChangedFieldSendsTheWholeListWithOnlyThatFieldChanged) {
  struct Case {
    const char* field;
    const char* typed;
    int index;
  };
  for (const Case c :
       {Case{"role", "equal contribution", 1}, Case{"affiliation", "", 0}, Case{"name", "Ben  Ngata", 1}}) {
    SCOPED_TRACE(c.field);
    // The service keeps requests from earlier rounds of this loop, so this count is also the index
    // of the first list sent in this round.
    const qsizetype earlier = sentLists().size();
    answerAuthors(kThree);
    PaperAuthorsEditor* editor = open(kThree);
    ASSERT_NE(editor, nullptr);
    RecordInput* input = editor->cards().at(c.index)->field(QString::fromLatin1(c.field));
    input->setText(QString::fromUtf8(c.typed));
    test::key(input->editor(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return sentLists().size() > earlier; }));
    settle();
    const Json sent = sentLists().at(earlier);
    const Json before = Json::parse(kThree)["authors"];
    ASSERT_EQ(sent.size(), 3U);
    for (int i = 0; i < 3; ++i) {
      for (const char* key : {"name", "affiliation", "role"}) {
        // A key absent from the record is expected as null in the request, as for the third
        // author's affiliation and role.
        const Json was = before[i].contains(key) ? before[i][key] : Json();
        // Skips one of the nine compared values; the other eight must match the record exactly.
        if (i == c.index && std::string(key) == c.field) continue;
        EXPECT_EQ(sent[i][key], was) << i << key;
      }
    }
    // The changed value follows its own rules: "Ben  Ngata" loses its double space, a cleared
    // affiliation becomes null, and other text goes as typed.
    const Json changed = sent[c.index][c.field];
    if (std::string(c.field) == "name")
      EXPECT_EQ(changed, "Ben Ngata");
    else if (std::string(c.typed).empty())
      EXPECT_TRUE(changed.is_null()) << changed.dump();
    else
      EXPECT_EQ(changed, c.typed);
  }
}

TEST_F(PaperAuthorsEditorTest, AClearedAffiliationShowsItsPlaceholderAfterTheSave) {
  // The answer leaves out the first author's affiliation key altogether, so the card must read a
  // missing value as an empty field.
  answerAuthors(R"({"id":7,"title":"Attention","sync_version":5,"authors":[
    {"name":"Ada Velmor","role":"corresponding","position":1},
    {"name":"Ben Ng","affiliation":"Lab","role":"first","position":2},
    {"name":"Cy Oduya","position":3}]})");
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  RecordInput* affiliation = editor->cards().at(0)->field("affiliation");
  affiliation->setText("");
  test::key(affiliation->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return affiliation->status() == RecordInput::Status::saved; }));
  settle();
  EXPECT_TRUE(sentLists().front()[0]["affiliation"].is_null());
  // Looked up again through the editor, so the check holds whether the redraw kept the card or
  // replaced it.
  RecordInput* shown = editor->cards().at(0)->field("affiliation");
  EXPECT_EQ(shown->value(), "");
  EXPECT_EQ(static_cast<QLineEdit*>(shown->editor())->placeholderText(), "Add affiliation");
}

TEST_F(PaperAuthorsEditorTest, RemovingTheOnlyAuthorSendsAnEmptyListAndLeavesTheTile) {
  answerAuthors(R"({"id":7,"title":"Attention","sync_version":5,"authors":[]})");
  PaperAuthorsEditor* editor =
      open(R"({"id":7,"title":"Attention","sync_version":4,"authors":[{"name":"Ada Velmor","position":1}]})");
  ASSERT_NE(editor, nullptr);
  test::click(editor->cards().at(0)->findChild<DIconButton*>(QStringLiteral("author-remove")));
  ASSERT_TRUE(test::waitUntil([&] { return !sentLists().isEmpty(); }));
  settle();
  // Removing the last author must send an empty array, not null or a missing list.
  EXPECT_EQ(sentLists().front(), Json::array());
  EXPECT_EQ(order(editor), QStringList{"author-add"});
  EXPECT_FALSE(editor->emptyText()->isVisibleTo(editor));
}

TEST_F(PaperAuthorsEditorTest, AFailedRemovalShowsTheAuthorAgain) {
  service.on("PUT", api("/papers/7/authors"),
             FixtureReply::json(422, R"({"error":{"code":"invalid","message":"Nope."}})"));
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  test::click(editor->cards().at(1)->findChild<DIconButton*>(QStringLiteral("author-remove")));
  ASSERT_TRUE(test::waitUntil([&] { return !sentLists().isEmpty(); }));
  settle();
  // The reply's effects on the grid may come after the exchange ends, so the restored card is
  // waited for.
  ASSERT_TRUE(test::waitUntil([&] { return editor->cards().size() == 3; }));
  EXPECT_EQ(editor->cards().at(1)->field("name")->value(), "Ben Ng");
}

TEST_F(PaperAuthorsEditorTest, OfflineACommitLeavesTheDraftOpen) {
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  // Goes offline only after open(), which needs the service for the record. The recheck is awaited
  // so that the app knows it is offline before the commit starts.
  goOffline();
  test::await(app->recheckOnline());
  editor->openDraft();
  RecordInput* name = editor->cards().last()->field("name");
  name->setText("Dee Park");
  test::key(name->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return name->status() == RecordInput::Status::error; }));
  EXPECT_EQ(editor->openDrafts(), QList<int>{1});
  EXPECT_EQ(name->text(), "Dee Park");
  EXPECT_TRUE(toastTexts().contains("This change needs a connection."));
  // The commit is refused before any request is made, so the draft and its text are the only copy
  // of the new name.
  EXPECT_TRUE(sentLists().isEmpty());
}

TEST_F(PaperAuthorsEditorTest, TypedTextStaysUntilTheNumberOfAuthorsChanges) {
  answerAuthors(kFourAfterAdding);
  PaperAuthorsEditor* editor = open(kThree);
  ASSERT_NE(editor, nullptr);
  // Typed but never committed. It must survive the draft's redraw, stay out of the list sent for
  // the draft, and go when the saved authors grow from three to four.
  editor->cards().at(0)->field("affiliation")->setText("Elsewhere");
  editor->openDraft();
  EXPECT_EQ(editor->cards().at(0)->field("affiliation")->text(), "Elsewhere") << "a draft opening keeps it";
  RecordInput* name = editor->cards().last()->field("name");
  name->setText("Dee Park");
  test::key(name->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return editor->openDrafts().isEmpty(); }));
  settle();
  EXPECT_EQ(editor->cards().at(0)->field("affiliation")->text(), "Institute") << "four authors: afresh";
  // The list is built from the stored record, so committing one card does not carry along text
  // pending in another.
  EXPECT_EQ(sentLists().front()[0]["affiliation"], "Institute") << "the uncommitted text is not sent";
}

// Saves eight pictures, four widths in two themes, under names such as "paper_authors_640_light".
// Nothing compares them here; the test itself only requires that the editor opens.
TEST_F(PaperAuthorsEditorTest, ScreensAtThePanesWidths) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    // Set before open(), so the pane is built under the theme being pictured.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    for (int width : {640, 880, 1040, 1400}) {
      PaperAuthorsEditor* editor = open(kThree, true, width);
      ASSERT_NE(editor, nullptr);
      editor->openDraft();
      test::hover(editor->addTile());
      // The picture takes in the surrounding card when there is one, and otherwise the editor
      // alone.
      QWidget* card = editor->parentWidget();
      test::saveScreen(card ? card : editor, QStringLiteral("paper_authors_%1_%2")
                                                 .arg(width)
                                                 .arg(brightness == Brightness::dark ? "dark" : "light"));
    }
  }
  // The theme belongs to the whole application, so light is put back for tests that run later in
  // the same process.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
