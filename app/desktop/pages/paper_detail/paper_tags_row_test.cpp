/*
 * Tests the row as a user meets it: papers are built from JSON, shown in a real window and
 * operated by clicks, while prepared replies stand for the service. The shared fixture puts the
 * paper into the library before the row is created and records the calls to the tag and error
 * callbacks. Work started by a click finishes later, so tests wait for a visible effect before
 * they check requests or contents.
 */
#include "desktop/pages/paper_detail/paper_tags_row.h"

#include "design/quorvel_theme.h"
#include "desktop/pages/library/library_tag_picker.h"
#include "desktop/pages/paper_detail/paper_content_test_fixture.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/tag_chip.h"
#include "features/paper/paper_tag_actions.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Covers the special cases in one paper: a tag with an empty name, a suggestion without a kind,
// and a methodology label outside the vocabulary.
const char* kTaggedPaper = R"({"id": 5, "project_id": "p1", "title": "T",
  "tags": [{"id": 9, "name": "vision", "color": "blue"}, {"id": 10, "name": ""}],
  "tag_suggestions": [{"id": 3, "name": "graphs", "kind": "existing"}, {"id": 4, "name": "novelty"}],
  "methodologies": ["survey", "benchmark", "Novel approach"], "methodologies_manual": true})";

// Holds the recorded callbacks next to the row under test; both lists start empty in each test,
// since the fixture is created anew.
class PaperTagsRowTest : public test::PaperContentTest {
 protected:
  PaperTagsRow* show(bool canEdit, const char* json = kTaggedPaper) {
    const Paper paper = Paper::fromJson(Json::parse(json));
    // follow looks the paper up in the library, so the library must hold the paper for later
    // changes to reach the row.
    library->adoptOutside(paper);
    PaperTagsRow::Inputs inputs;
    inputs.canEdit = canEdit;
    // Completes without suspending, so a call is recorded as soon as it is made.
    inputs.tag = [this](QList<qint64> ids, QString name) -> QCoro::Task<> {
      tagged.append({ids, name});
      co_return;
    };
    inputs.error = [this](const QString& text) { errors.append(text); };
    return place(new PaperTagsRow(*session, *library, paper, std::move(inputs)), 520, 300);
  }
  QStringList names(const char* object) const {
    QStringList list;
    for (auto* w : window->findChildren<QWidget*>(QString::fromLatin1(object)))
      if (w->isVisible()) list << (w->accessibleName().isEmpty() ? w->toolTip() : w->accessibleName());
    return list;
  }
  // Finds a control by its tooltip, which for the small actions and the dashed triggers is the
  // full label. Hidden widgets are skipped, and null means no such control is on screen, which the
  // tests without edit rights rely on.
  QWidget* labelled(const QString& name) const {
    for (auto* w : window->findChildren<QWidget*>())
      if (w->isVisible() && (w->toolTip() == name)) return w;
    return nullptr;
  }
  // One entry per call of the tag callback, in order.
  QList<std::pair<QList<qint64>, QString>> tagged;
  QStringList errors;
};

TEST_F(PaperTagsRowTest, ChipsForTagsSuggestionsAndLabelsAndEditorsTriggers) {
  auto* row = show(true);
  QStringList tags;
  for (auto* chip : window->findChildren<DTagChip*>(QStringLiteral("paper-tag")))
    tags << chip->accessibleFallbackName();
  // The row draws a chip for each tag it is given, so the nameless one is already left out by
  // paperTags().
  EXPECT_EQ(tags, QStringList{"vision"}) << "a tag without a name is not shown";
  const auto suggested = window->findChildren<QWidget*>(QStringLiteral("suggested-tag"));
  ASSERT_EQ(suggested.size(), 2);
  EXPECT_EQ(suggested[0]->toolTip(), "Existing project tag suggested from this paper");
  // This suggestion has no kind in the JSON and therefore counts as new.
  EXPECT_EQ(suggested[1]->toolTip(), "New tag suggested from this paper");
  const auto methods = window->findChildren<QWidget*>(QStringLiteral("method-chip"));
  ASSERT_EQ(methods.size(), 3);
  EXPECT_EQ(methods[0]->accessibleName(), "Survey");
  EXPECT_EQ(methods[1]->accessibleName(), "Benchmark");
  // The stored label is "Novel approach"; the chip shows it in title case.
  EXPECT_EQ(methods[2]->accessibleName(), "Novel Approach");
  EXPECT_EQ(methods[0]->toolTip(), "Methodology corrected by a project member");
  ASSERT_NE(row->methodologyEditor(), nullptr);
  EXPECT_NE(labelled("Add tag"), nullptr);
  EXPECT_NE(labelled("Accept the suggested tag graphs"), nullptr);
  EXPECT_NE(labelled("Reject the suggested tag novelty"), nullptr);
  // At 120 the same items need more lines than at 520.
  EXPECT_GT(row->heightForWidth(120), row->heightForWidth(520)) << "the row wraps";
  settle();
}

TEST_F(PaperTagsRowTest, WithoutEditRightsOnlyChipsShow) {
  auto* row = show(false);
  EXPECT_EQ(row->methodologyEditor(), nullptr);
  EXPECT_EQ(labelled("Add tag"), nullptr);
  EXPECT_EQ(labelled("Accept the suggested tag graphs"), nullptr);
  EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("method-chip")).size(), 3);
  // Destroys the first row, so the lookups and the second row start from a fresh window.
  window.reset();
  // Edit rights must be off here: an editor's row would still hold its two triggers and so have a
  // height.
  auto* empty = show(false, R"({"id": 6, "title": "U"})");
  EXPECT_EQ(empty->heightForWidth(400), 0) << "nothing to show: an empty row";
}

TEST_F(PaperTagsRowTest, TheMethodologyEditorSendsTicksInVocabularyOrder) {
  service.on("PUT", api("/papers/5/methodologies"),
             FixtureReply::json(
                 200, R"({"id": 5, "title": "T", "methodologies": ["survey", "benchmark", "qualitative"],
               "methodologies_manual": true})"));
  // Gives the same labels as the PUT reply, so reading the paper again cannot undo what was saved.
  service.on("GET", api("/papers/5"),
             FixtureReply::json(
                 200, R"({"id": 5, "title": "T", "methodologies": ["survey", "benchmark", "qualitative"],
               "methodologies_manual": true})"));
  auto* row = show(true);
  PaperMethodologyEditor* editor = row->methodologyEditor();
  test::click(editor->trigger());
  ASSERT_TRUE(editor->popover()->isOpen());
  QStringList ticked;
  // Reads the ticks through the accessible state, the same way a screen reader would.
  for (auto* r : editor->popover()->panel()->findChildren<KitWidget*>(QStringLiteral("method-row")))
    if (r->accessibleState().checked) ticked << r->accessibleFallbackName();
  EXPECT_EQ(ticked, (QStringList{"Survey", "Benchmark"})) << "the label outside the vocabulary has no row";
  // The draft goes from survey, benchmark, "Novel approach" to the same with qualitative at the
  // end. Ticking survey off and on then moves it to the back, so the order sent below cannot
  // simply be the draft's order.
  editor->tick("qualitative");
  editor->tick("survey");
  editor->tick("survey");
  EXPECT_TRUE(editor->saveButton()->isActionable());
  test::click(editor->saveButton());
  // The popover closes by itself only after a successful save, so this also proves that the reply
  // was accepted.
  ASSERT_TRUE(test::waitUntil([&] { return !editor->popover()->isOpen(); }));
  const auto put = service.requestsTo(api("/papers/5/methodologies"));
  ASSERT_EQ(put.size(), 1U);
  // Survey is back in front and the label outside the vocabulary is missing.
  EXPECT_EQ(Json::parse(put[0].body), Json::parse(R"({"labels": ["survey", "benchmark", "qualitative"]})"));
  // The editor does not hand the result to the row; it arrives through the library, hence the
  // wait.
  ASSERT_TRUE(test::waitUntil([&] { return row->paper().methodologies().size() == 3; }));
  settle();
}

// Unticking both labels leaves the draft empty, which takes the action off Save. The theoretical
// tick is then dropped by closing with the trigger, and the next opening must read the paper
// again.
TEST_F(PaperTagsRowTest, CancelledTicksAreForgottenAndAnEmptyDraftCannotBeSaved) {
  auto* row = show(true, R"({"id": 5, "title": "T", "methodologies": ["survey", "benchmark"]})");
  PaperMethodologyEditor* editor = row->methodologyEditor();
  test::click(editor->trigger());
  editor->tick("survey");
  editor->tick("benchmark");
  EXPECT_FALSE(editor->saveButton()->isActionable()) << "nothing ticked";
  editor->tick("theoretical");
  // The popover is open, so this click closes it without saving.
  test::click(editor->trigger());
  EXPECT_FALSE(editor->popover()->isOpen());
  test::click(editor->trigger());
  EXPECT_EQ(editor->draft(), (QList<QString>{"survey", "benchmark"}))
      << "the paper's labels, not the cancelled tick";
}

// The accept reply moves graphs from the suggestions to the tags. The reject of novelty then fails
// with a conflict, which must reach the error callback and leave the chip in place.
TEST_F(PaperTagsRowTest, DecidingASuggestionAndAFailureShownOnce) {
  service.on("POST", api("/papers/5/tag-suggestions/3/accept"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "tags": [{"id": 9, "name": "vision"},
               {"id": 11, "name": "graphs"}], "tag_suggestions": [{"id": 4, "name": "novelty"}]})"));
  service.on("GET", api("/papers/5"),
             FixtureReply::json(200, R"({"id": 5, "title": "T", "tags": [{"id": 9, "name": "vision"},
               {"id": 11, "name": "graphs"}], "tag_suggestions": [{"id": 4, "name": "novelty"}]})"));
  service.on(
      "POST", api("/papers/5/tag-suggestions/4/reject"),
      FixtureReply::json(
          409, R"({"error": {"code": "conflict", "message": "That suggestion was already decided."}})"));
  show(true);
  test::click(labelled("Accept the suggested tag graphs"));
  // Two suggestion chips become one only when the old ones are really gone from the window, not
  // merely hidden.
  ASSERT_TRUE(test::waitUntil(
      [&] { return window->findChildren<QWidget*>(QStringLiteral("suggested-tag")).size() == 1; }));
  QStringList tags;
  for (auto* chip : window->findChildren<DTagChip*>(QStringLiteral("paper-tag")))
    if (chip->isVisible()) tags << chip->accessibleFallbackName();
  EXPECT_EQ(tags, (QStringList{"vision", "graphs"}));
  // Looks the control up again, since the row was rebuilt and the earlier chips were replaced.
  test::click(labelled("Reject the suggested tag novelty"));
  ASSERT_TRUE(test::waitUntil([&] { return !errors.isEmpty(); }));
  // Comparing the whole list also proves that the message was reported just once.
  EXPECT_EQ(errors, QStringList{"That suggestion was already decided."});
  EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("suggested-tag")).size(), 1)
      << "the suggestion stays";
  settle();
}

TEST_F(PaperTagsRowTest, PickingATagClosesThePopoverAndTagsThisPaper) {
  auto* row = show(true);
  test::click(labelled("Add tag"));
  ASSERT_TRUE(row->tagPopover()->isOpen());
  auto* picker = row->tagPopover()->panel()->findChild<LibraryTagPicker*>();
  ASSERT_NE(picker, nullptr);
  // The spaces around the name are there to check the trimming in add.
  picker->pick("  methods  ");
  // Checked without waiting: the popover closes within the pick itself, not after the tagging.
  EXPECT_FALSE(row->tagPopover()->isOpen());
  ASSERT_TRUE(test::waitUntil([&] { return !tagged.isEmpty(); }));
  // The id is that of the paper shown, passed as a list of one.
  EXPECT_EQ(tagged[0].first, QList<qint64>{5});
  EXPECT_EQ(tagged[0].second, "methods");
}

// Saves one picture per theme and compares nothing itself.
TEST_F(PaperTagsRowTest, ScreensLightAndDark) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    window.reset();
    auto* row = show(true);
    // The height follows from the wrapped row at this width, with 20 to spare.
    window->resize(520, row->heightForWidth(520) + 20);
    // Lets the pending resize and layout events run before the picture is taken.
    QCoreApplication::processEvents();
    test::saveScreen(
        window.get(),
        QStringLiteral("paper_tags_row_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
  }
  // The theme applies to the whole application, so it is set back to light for the tests that run
  // afterwards.
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
}

}  // namespace
}  // namespace quorvel
