/*
 * Exercises the reader's side panels through the ReaderPanelsTest fixture: the list of marks, the
 * note card, the sync pill, the export dialog and the colour labels dialog. A typical test seeds
 * marks with putMark(), calls open() so the controller holds them, builds a widget on that
 * controller, then checks the widget, the toasts, the outbox or the requests that reached the
 * fixture's service. Helpers such as markGroups() and exportSuggestedName() are checked without
 * the fixture, partly through tables of cases. Seeding comes before open() unless the test reloads
 * the marks itself. Much of the work is asynchronous, so tests pump events, settle or wait on a
 * condition before they look, and the export tests also move a clock by hand.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "data/store/local_store.h"
#include "data/store/sql_database.h"
#include "design/kit_test_support.h"
#include "desktop/pages/reader/annotation_export_dialog.h"
#include "desktop/pages/reader/annotations_panel.h"
#include "desktop/pages/reader/colour_labels_dialog.h"
#include "desktop/pages/reader/mark_list_entries.h"
#include "desktop/pages/reader/note_popover.h"
#include "desktop/pages/reader/reader_messages.h"
#include "desktop/pages/reader/reader_panels_test_fixture.h"
#include "desktop/pages/reader/reader_sync_pill.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "models/project.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::ReaderPanelsTest;

// Fields of a mark the signed-in user wrote. The caller's fields are merged last, so a key given
// there replaces the default, and a nested value is replaced whole rather than merged.
Json mine(Json fields = Json::object()) {
  Json mark = {{"author_id", "u1"}, {"is_mine", true}};
  mark.update(fields);
  return mark;
}

// Fields of a mark by someone else. The author id is built from the name, so theirs("Bo") twice is
// one author, while "Ann Lee" and "Ann Ross" are two. No visibility is set here; a test that needs
// a shared mark passes it.
Json theirs(const char* name, Json fields = Json::object()) {
  Json mark = {{"author_id", std::string("other-") + name}, {"author_name", name}, {"is_mine", false}};
  mark.update(fields);
  return mark;
}

// ---- What the panel lists ------------------------------------------------------------------

TEST_F(ReaderPanelsTest, ChipsNarrowOneAtATimeAndTheActiveChipReturnsToAll) {
  // Two of the three marks carry colour 2 and the third has none, which gives the count of 2
  // checked below once the colour chip is on. The two authors share a first name, so that their
  // chip keys would clash if built from it alone.
  putMark("a", mine({{"colour_key", "2"}, {"visibility", "project"}}));
  putMark("b", theirs("Ann Lee", {{"colour_key", "2"}, {"visibility", "project"}}));
  putMark("c", theirs("Ann Ross", {{"visibility", "project"}, {"body", "a note"}}));
  open();
  const QList<MarkChip> chips = markChips(controller->filtersPart(), controller->palettePart().palette());
  QStringList keys;
  for (const MarkChip& chip : chips) keys << chip.key;
  EXPECT_TRUE(keys.contains("reader-chip-Ann")) << keys.join(",").toStdString();
  EXPECT_TRUE(keys.contains("reader-chip-Ann-2")) << "two authors named Ann keep two keys";
  // A set drops duplicates, so equal sizes mean that no two chips share a key.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());

  // Makes the chips afresh on each call, so the chip handed to chooseMarkChip() matches the
  // filters as the step before left them. A key that isn't found records a failure and gives an
  // empty chip, which lets the test run on.
  const auto chip = [&](const QString& key) {
    for (const MarkChip& c : markChips(controller->filtersPart(), controller->palettePart().palette()))
      if (c.key == key) return c;
    ADD_FAILURE() << key.toStdString();
    return MarkChip{};
  };
  chooseMarkChip(controller->filtersPart(), chip("reader-chip-Method"));
  EXPECT_EQ(controller->filtersPart().colourFilter(), QString("2"));
  EXPECT_EQ(shownMarks(controller->filtersPart(), {}).size(), 2);
  chooseMarkChip(controller->filtersPart(), chip("reader-chip-Mine"));
  EXPECT_FALSE(controller->filtersPart().colourFilter()) << "a fixed chip replaces the colour chip";
  EXPECT_EQ(controller->filtersPart().filter(), MarkFilter::mine);
  // Choosing the chip that is already on acts as a toggle, so the same call that set the filter to
  // mine now clears it.
  chooseMarkChip(controller->filtersPart(), chip("reader-chip-Mine"));
  EXPECT_EQ(controller->filtersPart().filter(), MarkFilter::all) << "the active chip returns to All";
  EXPECT_TRUE(markChipOn(controller->filtersPart(), chip("reader-chip-All")));
}

// One search text and whether the sample mark should stay in the list under it.
struct SearchCase {
  const char* name;
  const char* search;
  bool kept;
};

class MarkSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(MarkSearchTest, LooksThroughQuoteNoteTagsAndReplies) {
  // Each searched place holds a word the others lack, so a hit proves that this place was looked
  // at. The tag has capitals and no #, and one reply has an empty body, which must neither match
  // "zebra" nor stop the search.
  const AnnotationMark mark = AnnotationMark::fromJson(Json::parse(
      R"({"id":"m","quote":"Graphs are useful","body":"Check the proof","tags":["Deep-Learning"],
          "replies":[{"body":"Agreed on lemma 3"},{"body":""}]})"));
  EXPECT_EQ(matchesMarkSearch(mark, QString::fromUtf8(GetParam().search)), GetParam().kept);
}

// A lone # or a run of spaces counts as no search and keeps the mark. "GRAPHS" against "Graphs"
// shows that case is ignored, and "#deep-learning" finds the tag "Deep-Learning" because the
// leading # is not part of what is compared. The last argument names the cases; Google Test needs
// those names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Searches, MarkSearchTest,
    ::testing::Values(SearchCase{"Empty", "", true}, SearchCase{"HashAlone", "#", true},
                      SearchCase{"Spaces", "   ", true}, SearchCase{"Quote", "GRAPHS", true},
                      SearchCase{"Body", "proof", true}, SearchCase{"TagWithHash", "#deep-learning", true},
                      SearchCase{"Reply", "lemma", true}, SearchCase{"Missing", "zebra", false}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(MarkListEntries, GroupsByColourPutUnknownColoursLast) {
  // The marks come in the order 9, 3, 1, so neither list order nor page order would give the
  // expected groups. Colour 9 is not among the default labels.
  const QList<AnnotationMark> marks = {
      AnnotationMark::fromJson(Json::parse(R"({"id":"1","page":2,"colour_key":"9"})")),
      AnnotationMark::fromJson(Json::parse(R"({"id":"2","page":3,"colour_key":"3"})")),
      AnnotationMark::fromJson(Json::parse(R"({"id":"3","page":4,"colour_key":"1"})"))};
  // The keys 1 and 3 become c1 and c3 in that order, and the mark with colour 9 lands in c-none at
  // the end although it is first in the list and on the lowest page.
  const auto groups = markGroups(marks, MarkGrouping::colour, defaultHighlightLabels());
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].key, "c1");
  EXPECT_EQ(groups[1].key, "c3");
  EXPECT_EQ(groups[2].key, "c-none");
  EXPECT_EQ(groups[2].label, "No colour");
  // The same three marks grouped by page give three groups again, this time starting from page 2.
  const auto pages = markGroups(marks, MarkGrouping::page, defaultHighlightLabels());
  ASSERT_EQ(pages.size(), 3);
  EXPECT_EQ(pages[0].label, "Page 2");
}

TEST(MarkListEntries, RowKeysNeverCollide) {
  // Covers the ways keys could clash: two marks with the same id, two with no id at all, and one
  // that has just a client id, which then stands in for the id.
  const QList<AnnotationMark> marks = {
      AnnotationMark::fromJson(Json::parse(R"({"id":"7"})")), AnnotationMark::fromJson(Json::parse(R"({})")),
      AnnotationMark::fromJson(Json::parse(R"({})")), AnnotationMark::fromJson(Json::parse(R"({"id":"7"})")),
      AnnotationMark::fromJson(Json::parse(R"({"client_id":"c1"})"))};
  const QList<QString> keys = markRowKeys(marks);
  EXPECT_EQ(keys[0], "mark-7");
  EXPECT_EQ(keys[4], "mark-c1");
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size())
      << QStringList(keys).join(",").toStdString();
  // A suffix must avoid keys that were there already, not just count repeats. The second "a" would
  // become "a-2", but that is taken, so it becomes "a-3".
  EXPECT_EQ(uniqueKeys({"a", "a-2", "a"}), (QList<QString>{"a", "a-2", "a-3"}));
}

// Inputs of the sync line (marks in conflict, writes still queued, connection) with the text and
// the link expected from them.
struct SyncCase {
  const char* name;
  qsizetype conflicts, queued;
  bool online;
  const char* text;
  const char* link;
};

class MarkSyncLineTest : public ::testing::TestWithParam<SyncCase> {};

TEST_P(MarkSyncLineTest, FirstCaseThatHoldsWins) {
  const auto& c = GetParam();
  // The devices label is passed in ready-made. It comes back unchanged as the link in the cases
  // that don't lead to the queue.
  const MarkSyncLine line = markSyncLine(c.conflicts, c.queued, c.online, QStringLiteral("2 devices"));
  EXPECT_EQ(line.text, QString::fromUtf8(c.text));
  EXPECT_EQ(line.link, QString::fromUtf8(c.link));
}

// Text and link are chosen separately. With one conflict and three queued writes offline, the
// conflict wins the text while the link still leads to the queue. Queued writes read as waiting
// when offline and as saving when online, where the number is left out. One conflict and several
// have different wording.
INSTANTIATE_TEST_SUITE_P(
    Lines, MarkSyncLineTest,
    ::testing::Values(SyncCase{"ConflictOfflineQueued", 1, 3, false, "One note edited on two devices",
                               "View queue"},
                      SyncCase{"Conflicts", 2, 0, true, "2 marks edited on two devices", "2 devices"},
                      SyncCase{"QueuedOffline", 0, 1, false, "1 mark waiting to upload", "View queue"},
                      SyncCase{"Synced", 0, 0, true, "All marks synced", "2 devices"},
                      SyncCase{"Saving", 0, 4, true, "Saving your marks\u2026", "2 devices"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The expected widths fit three tenths of the body with a ceiling of 376: 600 gives 180 and 1000
// gives 300, while 1279 would give about 383 and is held at 376.
TEST(MarkListEntries, PanelWidthFollowsTheBody) {
  EXPECT_EQ(annotationsPanelWidth(1280), 376);
  EXPECT_EQ(annotationsPanelWidth(1279), 376);
  EXPECT_EQ(annotationsPanelWidth(1000), 300);
  EXPECT_EQ(annotationsPanelWidth(600), 180);
}

TEST_F(ReaderPanelsTest, RowMenusOfferOnlyWhatTheUserMayDo) {
  putMark("own", mine({{"visibility", "project"}}));
  putMark("private", theirs("Bo"));
  putMark("shared", theirs("Bo", {{"visibility", "project"}}));
  open();
  // Joins the action labels with a bar so that one string checks both content and order. An entry
  // without a label shows up as two bars in a row, as between "Make private" and "Delete". The
  // rights come from the caller, while authorship and project ownership come from the controller,
  // as they would in the panel.
  const auto labels = [&](const QString& id, const ReaderPermissions& rights) {
    QStringList out;
    for (const AnnotationMark& mark : controller->marks())
      if (mark.id() == id)
        for (const MarkRowAction& action : markRowActions(
                 mark, {.mine = controller->isMine(mark), .projectOwner = controller->isOwner()}, rights))
          out << action.label;
    return out.join("|");
  };
  // The same mark under full and no rights: going to the page needs no right, while changing the
  // visibility and deleting do. Full rights alone don't open someone else's mark, as the next
  // check shows.
  EXPECT_EQ(labels("own", ReaderPermissions::all()), "Go to page 1|Make private||Delete");
  EXPECT_EQ(labels("own", ReaderPermissions::none()), "Go to page 1");
  EXPECT_EQ(labels("private", ReaderPermissions::all()), "Go to page 1");
  // Not the owner of p1: no removal of someone else's shared mark.
  EXPECT_EQ(labels("shared", ReaderPermissions::all()), "Go to page 1");
}

// ---- The panel ----------------------------------------------------------------------------

// The row's menu hangs under the row's More button, its right edge on the
// button's, so it opens over the panel and never from the list's corner.
// The list's rows are made again only for a change they show: a page turn,
// a zoom or a text selection leaves them alone; a filter or a new mark does not.
TEST_F(ReaderPanelsTest, TheListIsRebuiltOnlyForAChangeItShows) {
  // The cases below share one controller, so the filter set by the fourth is still on when the
  // fifth runs. Colour key 2 keeps this mark in the list under that filter.
  putMark("a", mine({{"quote", "First passage"}, {"colour_key", "2"}}));
  open();
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  MarkListModel* model = panel.list()->marks();
  // Both signals count, because a change may reach the list as an update of rows or as a reset of
  // the whole model.
  int rebuilt = 0;
  QObject::connect(model, &QAbstractItemModel::dataChanged, &panel, [&] { ++rebuilt; });
  QObject::connect(model, &QAbstractItemModel::modelReset, &panel, [&] { ++rebuilt; });
  struct Case {
    const char* name;
    std::function<void(ReaderController&)> change;
    bool rebuilds;
  };
  const QList<Case> cases = {
      {"a page turn", [](ReaderController& r) { r.viewPart().setPage(2); }, false},
      {"a zoom", [](ReaderController& r) { r.viewPart().setZoom(1.5); }, false},
      {"a selection",
       [](ReaderController& r) { r.selectionPart().setSelection("First", {test::rect(1, 0.1)}, 1); }, false},
      {"a filter", [](ReaderController& r) { r.filtersPart().toggleFilter("2"); }, true},
      {"a focused mark", [](ReaderController& r) { r.selectionPart().focusMark(QString("a")); }, true},
  };
  // The counter starts from zero for each case and is read straight after the change, with no
  // event processing between, so the model has to follow the controller within the call. Only
  // whether it signalled matters, not how often.
  for (const Case& each : cases) {
    rebuilt = 0;
    each.change(*controller);
    EXPECT_EQ(rebuilt > 0, each.rebuilds) << each.name;
  }
}

TEST_F(ReaderPanelsTest, TheRowMenuOpensUnderItsMoreButton) {
  // Two marks on two pages, so the row under test lies further down the list. A menu opened from
  // the list's corner would then miss its button.
  putMark("a", mine({{"quote", "First passage"}}));
  putMark("b", mine({{"page", 2}, {"quote", "Second passage"}}));
  open();
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  panel.setGeometry(1200 - 376, 0, 376, 700);
  panel.show();
  // Lets the layout run; the button's rectangle asked for below depends on the final sizes.
  QCoreApplication::processEvents();
  MarkListView* list = panel.list();
  // Headers and rows share one list of entries, so headers are skipped before the mark's id is
  // compared.
  QString key;
  for (const auto& entry : list->marks()->entries())
    if (!entry.header && entry.row.mark.id() == u"b") key = entry.key;
  ASSERT_FALSE(key.isEmpty());
  const QRect button = list->moreButtonRect(key);
  ASSERT_TRUE(button.isValid());
  // The More button is a rectangle in the list's viewport, so the pointer is moved and clicked
  // there, at viewport coordinates, instead of on a button widget.
  QTest::mouseMove(list->viewport(), button.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
  DMenuPanel* menu = nullptr;
  ASSERT_TRUE(
      test::waitUntil([&] { return (menu = window->findChild<DMenuPanel*>()) && menu->isVisible(); }));
  // The button is known in viewport coordinates and the menu in its own, so both are mapped to the
  // window before they are compared.
  const QRect onWindow(list->viewport()->mapTo(window.get(), button.topLeft()), button.size());
  const QRect shown(menu->mapTo(window.get(), QPoint(0, 0)), menu->size());
  // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it.
  // The 8 pixels leave room for a small gap. Right edges are compared directly, since right() is
  // inclusive on both sides.
  EXPECT_NEAR(shown.top(), onWindow.bottom() + 1, 8) << "right under the button";
  EXPECT_EQ(shown.right(), onWindow.right()) << "its right edge on the button's";
  EXPECT_TRUE(window->rect().contains(shown));
}

TEST_F(ReaderPanelsTest, PanelListsHundredsOfMarksWithoutAWidgetPerRow) {
  // Integer division puts 30 marks on a page: 0 to 29 on page 1, up to 270 to 299 on page 10. That
  // is where the ten headers counted below come from.
  for (int i = 0; i < 300; ++i)
    putMark(QStringLiteral("m%1").arg(i),
            mine({{"page", 1 + i / 30}, {"quote", "Passage " + std::to_string(i)}}));
  open();
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  panel.resize(376, 700);
  panel.show();
  QCoreApplication::processEvents();
  const auto& entries = panel.list()->marks()->entries();
  EXPECT_EQ(entries.size(), 300 + 10) << "300 rows under 10 page headers";
  // The bound does not depend on the number of marks: one widget per row would give 300 here.
  EXPECT_LT(panel.list()->viewport()->findChildren<QWidget*>().size(), 5);
  // Just one quote contains "Passage 299", so its row and the header of its page remain, two
  // entries in all.
  panel.setSearch(QStringLiteral("Passage 299"));
  EXPECT_EQ(panel.list()->marks()->entries().size(), 2);
  panel.setSearch(QStringLiteral("nothing like it"));
  EXPECT_EQ(panel.emptyText(), "No marks match this filter.");
}

// The empty list's text is laid over the list by hand: made while the panel
// had no width yet, it must still take the panel's width once it has one
// (it stood in a 100 pixel column, a word a line).
TEST_F(ReaderPanelsTest, TheEmptyListTextTakesThePanelsWidth) {
  // No mark is seeded, so the list has nothing to show and its empty text is on.
  open();
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  // Shown before it gets its size, on purpose: the empty text is made under the old width and has
  // to follow the resize.
  panel.show();
  panel.resize(376, 700);
  QCoreApplication::processEvents();
  auto* empty = panel.findChild<NothingMarkedView*>("reader-annotations-nothing-marked");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(panel.emptyText().startsWith("Nothing marked yet"));
  EXPECT_TRUE(empty->isVisibleTo(&panel));
  EXPECT_GT(empty->heightForWidth(180), empty->heightForWidth(300)) << "the hint wraps in a narrower column";
  // The text keeps 32 pixels of the viewport free and stops at 300. A viewport of 376 would leave
  // 344, so the text is 300 wide; one of 320 would give 288.
  EXPECT_EQ(empty->width(), std::min(300, panel.list()->viewport()->width() - 32));
  EXPECT_GE(empty->height(), empty->heightForWidth(empty->width())) << "the text is drawn whole";
}

// The reader's failure message wraps inside its measure instead of running
// out of its one-line box.
TEST_F(ReaderPanelsTest, TheFailureMessageWrapsWhole) {
  std::unique_ptr<QWidget> view(makeReaderMessage(
      ReaderFailure{
          QStringLiteral("The PDF could not be loaded. Try again, or open the paper from the library."),
          true},
      [] {}, [] {}, window.get()));
  // Far wider than the 360 allowed for the text, so that limit, and not a narrow view, is what
  // makes the message wrap.
  view->resize(800, 600);
  view->show();
  QCoreApplication::processEvents();
  auto* text = view->findChild<TextLabel*>("reader-message");
  ASSERT_TRUE(text);
  EXPECT_LE(text->width(), 360);
  EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "no line is cut off";
  // Measured against one line: without its measure the label would need one.
  const int wrapped = text->heightForWidth(text->width());
  // The wrapped height above was read while the maximum width still held. With the limit lifted,
  // 2000 pixels are enough for a single line to compare with.
  text->setMaximumWidth(QWIDGETSIZE_MAX);
  EXPECT_GT(wrapped, text->heightForWidth(2000)) << "it takes two lines";
}

TEST_F(ReaderPanelsTest, CopyingAMarkWithNothingToCopyLeavesTheClipboardAlone) {
  // This mark has neither a quote nor a body, so there is no text to take from it.
  putMark("ink", mine({{"kind", "ink"}}));
  putMark("quoted", mine({{"quote", "Graphs"}}));
  open();
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  // Rows are addressed by key, which is "mark-" and the mark's id, as markRowKeys() builds it.
  panel.copyMark("mark-ink");
  EXPECT_TRUE(copied.isEmpty());
  EXPECT_EQ(toastTexts().last(), "Nothing to copy");
  panel.copyMark("mark-quoted");
  EXPECT_EQ(copied, QStringList{"Graphs"});
  EXPECT_EQ(toastTexts().last(), "Copied");
}

TEST_F(ReaderPanelsTest, RemovingAnotherMembersSharedMarkAsksFirst) {
  putMark("shared", theirs("Bo", {{"visibility", "project"}}));
  open();
  // Ownership comes from the project's role, so setting it here turns the same mark from one the
  // user can't touch into one the user may remove.
  session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", "owner"}}));
  ASSERT_TRUE(controller->isOwner());
  AnnotationsPanel panel(*controller, ReaderPermissions::all(), services(), {}, window.get());
  QList<DMenuItem> menu = panel.rowMenu("mark-shared");
  ASSERT_EQ(menu.last().label, "Remove from the project");
  menu.last().onSelected();
  // The confirmation opens as a route of its own, and events have to run before topRoute() can
  // find it.
  QCoreApplication::processEvents();
  ModalRoute* ask = topRoute();
  ASSERT_NE(ask, nullptr) << "a confirmation opens";
  // Closing without a result counts as declining. The confirmed case further down closes with true
  // instead.
  ask->close();
  settle();
  EXPECT_EQ(markIds(), QStringList{"shared"}) << "declined: the mark stays";

  // The note card's delete button asks the same.
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  // Deleting and editing are separate rights: the owner can't change this mark's content, yet the
  // delete button is there.
  ASSERT_FALSE(popover.editable());
  auto* remove = popover.findChild<DIconButton*>("note-delete");
  ASSERT_TRUE(remove) << "the owner may remove a shared mark";
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  QCoreApplication::processEvents();
  ask = topRoute();
  ASSERT_NE(ask, nullptr) << "the card asks first too";
  ask->close();
  settle();
  EXPECT_EQ(markIds(), QStringList{"shared"});
  EXPECT_TRUE(outbox().isEmpty()) << "nothing was queued";

  // Offline the confirmed delete waits in the outbox, where it can be seen.
  offline();
  QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
  QCoreApplication::processEvents();
  ask = topRoute();
  ASSERT_NE(ask, nullptr);
  ask->closeWith(true);
  // The mark leaves the list as soon as the delete is confirmed, even though the service has not
  // heard of it. What is still owed is the one queued write checked next.
  ASSERT_TRUE(test::waitUntil([&] { return markIds().isEmpty(); })) << "confirmed: it goes";
  ASSERT_EQ(outbox().size(), 1);
  EXPECT_EQ(outbox().first().payload["op"], "delete");
}

// ---- Note popover --------------------------------------------------------------------------

TEST_F(ReaderPanelsTest, ReloadNeverReplacesABodyBeingTyped) {
  putMark("n", mine({{"kind", "note"}, {"body", "first"}}));
  open();
  // The drafts are handed to the card by reference and must outlive it. Locals are destroyed in
  // reverse order, so declaring them first is enough.
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  popover.show();
  // Focus is what counts as typing: while the editor has it, setMark() must leave the text alone,
  // and once it is gone the stored body is shown again.
  popover.bodyField()->editor()->setFocus();
  QCoreApplication::processEvents();
  popover.bodyField()->setText(QStringLiteral("first, then more"));
  // Starts from the mark's own JSON so that just the body differs, as after a reload. raw() may be
  // null, and then an empty object is used.
  Json changed = controller->marks().first().raw() ? *controller->marks().first().raw() : Json::object();
  changed["body"] = "edited elsewhere";
  popover.setMark(AnnotationMark::fromJson(changed));
  EXPECT_EQ(popover.bodyField()->text(), "first, then more") << "the typing survives the reload";

  popover.bodyField()->editor()->clearFocus();
  QCoreApplication::processEvents();
  popover.setMark(AnnotationMark::fromJson(
      Json{{"id", "n"}, {"author_id", "u1"}, {"is_mine", true}, {"kind", "note"}, {"body", "third"}}));
  EXPECT_EQ(popover.bodyField()->text(), "third") << "not typing: the stored body is shown";
}

// A body whose save is refused (an earlier write of the mark was sent and is
// still unanswered) is saved again at the next focus loss or close, and a
// card closed meanwhile gives it back when the mark opens next.
TEST_F(ReaderPanelsTest, AFailedBodySaveIsSavedAgainAndNotLostOnClose) {
  putMark("n", mine({{"kind", "note"}, {"body", "first"}, {"version", 2}}));
  offline();
  open();
  // Sets up the refusal: a colour change is queued, then marked as being sent by
  // beginWriteAttempt() and left unanswered. The body typed later belongs to the same mark and
  // must wait for it.
  test::await(sync->queueAnnotationUpdate(controller->marks().first(), Json{{"colour_key", "2"}}));
  ASSERT_EQ(outbox().size(), 1);
  test::await(store->beginWriteAttempt(outbox().first().id));
  settle();
  // Counts the failure toasts shown so far. The count grows over the test, 1 after the focus loss
  // and 2 after the close, so each refusal can be told from the one before.
  const auto dangers = [&] {
    qsizetype count = 0;
    for (const ToastMessage& toast : toasts.toasts()) count += toast.danger ? 1 : 0;
    return count;
  };
  // Looks for the typed body among the queued writes. The colour change has no body, so the lookup
  // falls back to null, which doesn't equal the text and is passed over.
  const auto bodyQueued = [&] {
    for (const QueuedWrite& row : outbox()) {
      const Json& data = row.payload.value("data", Json::object());
      if (data.value("body", Json()) == "first, then a thought") return true;
    }
    return false;
  };

  NoteDrafts drafts;
  // Held by pointer, because destroying the card is how this test closes it, and a second card is
  // opened on the same drafts later.
  auto popover =
      std::make_unique<NotePopover>(*controller, controller->marks().first(), ReaderPermissions::all(),
                                    services(), drafts, nullptr, window.get());
  popover->show();
  popover->bodyField()->editor()->setFocus();
  // The focus has to have arrived before it is cleared. Clearing it on an editor that never had it
  // would cause no focus loss, and so no save.
  ASSERT_TRUE(test::waitUntil([&] { return popover->bodyField()->editorHasFocus(); }));
  popover->bodyField()->setText(QStringLiteral("first, then a thought"));
  popover->bodyField()->editor()->clearFocus();
  ASSERT_TRUE(test::waitUntil([&] { return dangers() == 1; })) << "the refusal is told";
  EXPECT_EQ(toastTexts().last(), "This mark is waiting to finish syncing. Retry before editing it.");
  EXPECT_EQ(drafts.draft("n"), "first, then a thought");

  // Closed while the refusal holds: the close tries again, and the text stays kept.
  popover.reset();
  ASSERT_TRUE(test::waitUntil([&] { return dangers() == 2; })) << "the close saved again";
  EXPECT_EQ(drafts.draft("n"), "first, then a thought");
  // The refused body did not slip into the outbox; the draft is the one place that holds it.
  EXPECT_FALSE(bodyQueued());

  // The earlier write is answered; the mark opens with the kept text, and
  // this time the save goes through.
  test::await(store->completeWrite(outbox().first().id));
  // The reopened card must start from the state after the earlier write was completed, so that has
  // to settle first.
  settle();
  popover = std::make_unique<NotePopover>(*controller, controller->marks().first(), ReaderPermissions::all(),
                                          services(), drafts, nullptr, window.get());
  EXPECT_EQ(popover->bodyField()->text(), "first, then a thought") << "the draft comes back";
  popover.reset();
  // Queueing runs on after the card is gone, so it is waited for. The draft is dropped as a
  // separate step, which is why it has a wait of its own.
  ASSERT_TRUE(test::waitUntil(bodyQueued)) << "saved on close";
  ASSERT_TRUE(test::waitUntil([&] { return !drafts.draft("n"); })) << "the draft goes once saved";
  // Still the two earlier refusals: the last save raised no new one.
  EXPECT_EQ(dangers(), 2);
}

TEST_F(ReaderPanelsTest, FailedReplyKeepsItsText) {
  putMark("n", mine({{"kind", "note"}}));
  service.on("POST", api("/annotations/n/replies"), test::FixtureReply::json(500, R"({"detail":"down"})"));
  open();
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  ASSERT_TRUE(popover.canChangeReply());
  // The spaces around the text are trimmed before sending, and the trimmed text is what returns to
  // the box after the failure.
  popover.replyField()->setText(QStringLiteral("  See section 4  "));
  popover.send();
  EXPECT_TRUE(popover.replyField()->text().isEmpty()) << "the box empties at once";
  // The box was empty a moment ago, so text in it means that the 500 answer has been handled and
  // the reply given back.
  ASSERT_TRUE(test::waitUntil([&] { return !popover.replyField()->text().isEmpty(); }));
  EXPECT_EQ(popover.replyField()->text(), "See section 4");
  EXPECT_FALSE(toasts.toasts().isEmpty());
  EXPECT_TRUE(toasts.toasts().last().danger);
}

TEST_F(ReaderPanelsTest, OfflineResolveAndTheReplyBoxGoWhileTheMarkStaysEditable) {
  putMark("n", mine({{"kind", "note"}, {"body", "first"}}));
  open();
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  popover.show();
  auto* resolve = popover.findChild<DIconButton*>("note-resolve");
  ASSERT_TRUE(resolve);
  // Pairs the resolve button with the reply box. isVisibleTo() asks about visibility relative to
  // the card, whatever the state of the windows around it.
  const auto shown = [&] {
    return std::pair{resolve->isVisibleTo(&popover), popover.replyField()->isVisibleTo(&popover)};
  };
  EXPECT_EQ(shown(), std::pair(true, true)) << "online with the comment right";

  // A resolve whose request breaks on the way: the message, and the card as it was.
  test::FixtureReply broken = test::FixtureReply::json(200, "{}");
  // The connection breaks before a byte of the answer arrives, so the 200 set above never counts
  // as success.
  broken.cutAfterBytes = 0;
  service.on("POST", api("/annotations/n/resolve"), broken);
  QTest::mouseClick(resolve, Qt::LeftButton, {}, resolve->rect().center());
  ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); }));
  EXPECT_EQ(toastTexts().last(), "Could not reach Quorvel. Check your connection and try again.");
  EXPECT_TRUE(toasts.toasts().last().danger);
  EXPECT_EQ(resolve->accessibleFallbackName(), "Resolve") << "still unresolved";

  offline();
  EXPECT_EQ(shown(), std::pair(false, false)) << "resolving and replying need the service";
  EXPECT_TRUE(popover.editable()) << "the mark itself is still the user's to edit offline";
  EXPECT_TRUE(popover.bodyField()->isVisibleTo(&popover));
  EXPECT_TRUE(popover.tagField()->isVisibleTo(&popover));
  // Text is put in and send() called directly, although the box is hidden, to show that sending
  // itself checks the connection and doesn't rely on the box being out of reach.
  popover.replyField()->setText(QStringLiteral("Later"));
  popover.send();
  settle();
  EXPECT_TRUE(service.requestsTo(api("/annotations/n/replies")).empty())
      << "no reply is sent from a hidden box";
  EXPECT_EQ(popover.replyField()->text(), "Later") << "and what it held is kept";

  // The health answer is what lets recheckOnline() find the service again. The card is given no
  // other signal and must bring both controls back by itself.
  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  EXPECT_EQ(shown(), std::pair(true, true)) << "back online they return";
}

// The card shows only the connection and the user's name of the
// application: any other change there (a notice dismissed) leaves it as it
// is, so a reply being edited keeps its row; the connection going still
// redraws it.
TEST_F(ReaderPanelsTest, TheCardRedrawsForTheConnectionButNotForEveryChangeOfTheApplication) {
  putMark("n", mine({{"kind", "note"}, {"replies", {{{"id", "r1"}, {"is_mine", true}, {"body", "Mine"}}}}}));
  open();
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  popover.show();
  // An open edit is what a needless redraw would destroy, so the row holding its field is the
  // thing to watch.
  popover.editReply(QStringLiteral("r1"));
  ASSERT_EQ(popover.editingReplyId(), QStringLiteral("r1"));
  // A QPointer turns null when its widget is deleted, so it tells a kept row from a rebuilt one
  // without touching freed memory.
  const QPointer<QWidget> row(popover.replyEditField()->parentWidget());
  ASSERT_TRUE(row);

  app->dismissKeyLossNotice();
  settle();
  // Widgets released with deleteLater() live until this event is delivered. Without delivering it,
  // a row already replaced would still exist and pass for kept.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(row) << "the reply's row is the same";
  EXPECT_EQ(popover.replyEditField()->parentWidget(), row.data());

  offline();
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(row) << "offline the replies are drawn again, without their edit buttons";
}

TEST_F(ReaderPanelsTest, AnotherMembersMarkIsReadOnly) {
  putMark("t", theirs("Bo", {{"body", "their note"}, {"tags", {"x"}}}));
  open();
  NoteDrafts drafts;
  NotePopover popover(*controller, controller->marks().first(), ReaderPermissions::all(), services(), drafts,
                      {}, window.get());
  EXPECT_FALSE(popover.editable());
  // The card is not shown in this test, so isVisible() would be false for each field. isHidden()
  // tells whether the field itself was hidden.
  EXPECT_TRUE(popover.bodyField()->isHidden());
  EXPECT_TRUE(popover.tagField()->isHidden());
  EXPECT_EQ(popover.title(), "Note \u00B7 page 1");
}

// ---- Sync pill -----------------------------------------------------------------------------

// The devices are asked for as the panel opens, whether from the pill or the
// panel foot's link; their answer comes after it opened, and the open panel
// shows them (and a second opening is not needed).
TEST_F(ReaderPanelsTest, TheOpenSyncPanelShowsDevicesThatAnswerAfterItOpened) {
  test::FixtureReply devices = test::FixtureReply::json(
      200, R"([{"id":"d1","name":"Ada's laptop","kind":"laptop","current":true},)"
           R"({"id":"d2","name":"Reading tablet","kind":"tablet","last_seen_at":"2024-01-01T10:00:00Z"}])");
  // The delay makes sure that the panel is open before the devices are known.
  devices.delay = std::chrono::milliseconds(150);
  service.on("GET", api("/annotations/devices"), devices);
  open();
  ChromePopoverController controls;
  // The window is the pill's parent and deletes it, so the test does not.
  auto* pill = new ReaderSyncPill(controller->syncPart(), *app, toasts, controls, window.get());
  pill->show();
  // Reads the names a user could see: hidden labels are left out, and with no panel yet the list
  // is empty, which lets waitUntil() poll from the start.
  const auto shownNames = [&] {
    QStringList names;
    if (!pill->popover()->panel()) return names;
    for (const TextLabel* label : pill->popover()->panel()->findChildren<TextLabel*>())
      if (label->isVisibleTo(pill->popover()->panel())) names << label->text();
    return names;
  };
  const std::pair<const char*, std::function<void()>> openers[] = {
      {"the pill", [&] { QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center()); }},
      {"the foot link", [&] { pill->openDetails(); }},
  };
  for (const auto& [name, opener] : openers) {
    SCOPED_TRACE(name);
    settle();
    // The service keeps the requests of the earlier round too, so the new one is counted from
    // here.
    const size_t asked = service.requestsTo(api("/annotations/devices")).size();
    opener();
    ASSERT_TRUE(pill->popover()->isOpen());
    ASSERT_TRUE(test::waitUntil([&] { return shownNames().contains("Ada's laptop"); }))
        << shownNames().join(", ").toStdString();
    EXPECT_TRUE(shownNames().contains("Reading tablet"));
    // A redraw that left the old rows in place would show the name twice.
    EXPECT_EQ(shownNames().count("Ada's laptop"), 1) << "the earlier content is gone";
    // The panel may show the devices it already knew before the new answer
    // comes, so the request is waited for, not counted at once.
    EXPECT_TRUE(test::waitUntil([&] {
      return service.requestsTo(api("/annotations/devices")).size() == asked + 1;
    })) << "asked again";
    // Closed at the end of each round: left open, isOpen() would hold in the next one whatever its
    // opener did.
    pill->popover()->close();
  }
}

// Counts a pill's redraws: every refresh sets its tooltip again.
class RedrawCounter : public QObject {
 public:
  // Qt sends ToolTipChange from within setToolTip(), so a redraw is counted at once, with no event
  // loop turn needed.
  explicit RedrawCounter(QWidget* watched) { watched->installEventFilter(this); }
  int count = 0;

 protected:
  // Returning false passes the event on, so that watching the pill doesn't change how it behaves.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange) ++count;
    return false;
  }
};

// Reloads and writes tell the reader's marks changed, often several times in
// one turn. The pill hears of it once, after the turn, and only when what it
// shows moved: each redraw also rebuilds an open panel.
TEST_F(ReaderPanelsTest, TheSyncPillRedrawsOnceATurnAndOnlyWhenWhatItShowsMoved) {
  offline();
  open();
  ChromePopoverController controls;
  auto* pill = new ReaderSyncPill(controller->syncPart(), *app, toasts, controls, window.get());
  pill->show();
  // Opening and showing leave notices of their own behind. They are delivered here, before the
  // counters below exist, or they would be counted as redraws.
  settle();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(pill->view().title, "Synced");
  int told = 0;
  int marksTold = 0;
  QObject::connect(&controller->syncPart(), &ReaderSyncIndicator::changed, pill, [&] { ++told; });
  // The controller reports changes as a set of bits. Only reports with the marks bit count, since
  // those are the ones the pill has to gather into one.
  QObject::connect(controller.get(), &ReaderController::partsChanged, pill, [&](quint32 parts) {
    if (parts & ReaderController::marksChanged) ++marksTold;
  });
  const RedrawCounter redraws(pill);

  // An undo with nothing to undo still tells the marks changed; nothing shown moves.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(controller->undo().isReady());
  EXPECT_EQ(marksTold, 5);
  // One call delivers only the events posted before it began; what those post waits for the next.
  // The second call would bring out a notice that was put off by a turn.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(told, 0) << "the shown state came out as it was";
  EXPECT_EQ(redraws.count, 0);

  // Four queued marks reach the store behind the page's back; four reloads
  // read them, and the database is held until every answer is posted, so
  // all four land in one turn.
  for (const char* id : {"q1", "q2", "q3", "q4"}) putMark(id, {{"queued", true}});
  marksTold = 0;
  // The first semaphore keeps the database busy until the test lets go; the second tells the test
  // that the database has worked through its queue.
  QSemaphore released;
  QSemaphore drained;
  auto hold = [&released](SqlConnection&) { released.acquire(); };
  // This job goes in first and blocks, so the reads of the four reloads pile up behind it.
  auto held = store->database().run(std::move(hold));
  std::vector<QCoro::Task<>> reloads;
  for (int i = 0; i < 4; ++i) reloads.push_back(controller->refreshMarks(true));
  auto mark = [&drained](SqlConnection&) { drained.release(); };
  // Queued after the reloads, so by the time it runs, their reads are done and their answers
  // posted.
  auto last = store->database().run(std::move(mark));
  released.release();
  // Blocks the test's own thread, so no answer can be delivered while others are still being read.
  // The next call then hands over the four together.
  drained.acquire();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(marksTold, 4) << "the four reloads landed in one turn";
  EXPECT_EQ(told, 0) << "told after the turn, not inside it";
  // The notice put off by the first call arrives with this one: four reloads, one notice, one
  // redraw.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(redraws.count, 1);
  EXPECT_EQ(pill->view().title, "4 queued");
  EXPECT_EQ(pill->view().state, ReaderSyncState::queued);
  // The jobs hold references to the two semaphores, so they are awaited before those go out of
  // scope.
  test::await(std::move(held));
  for (QCoro::Task<>& reload : reloads) test::await(std::move(reload));
  test::await(std::move(last));
}

// The application tells of every change of its own; the pill follows it for
// the connection and the sync under way, and redraws only when that moved
// what it shows.
TEST_F(ReaderPanelsTest, TheSyncPillRedrawsForTheApplicationOnlyWhenWhatItShowsMoved) {
  putMark("q1", {{"queued", true}});
  offline();
  open();
  ChromePopoverController controls;
  auto* pill = new ReaderSyncPill(controller->syncPart(), *app, toasts, controls, window.get());
  pill->show();
  // As in the test above, the notices from opening are used up before the redraw counter is
  // installed.
  settle();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(pill->view().title, "1 queued");
  const RedrawCounter redraws(pill);
  int appTold = 0;
  QObject::connect(app.get(), &ChangeNotifier::changed, pill, [&] { ++appTold; });

  // Three real notices from the application, counted in appTold, so that zero redraws can't come
  // from nothing having been sent.
  for (int i = 0; i < 3; ++i) app->dismissKeyLossNotice();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(appTold, 3);
  EXPECT_EQ(redraws.count, 0) << "nothing the pill shows moved";

  service.on("GET", "/health", test::FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  settle();
  EXPECT_NE(pill->view().state, ReaderSyncState::queued) << "online, the queued mark is no longer waiting";
  // At least one redraw, not exactly one: going online may move the shown state more than once,
  // for instance through a sync under way.
  EXPECT_GE(redraws.count, 1) << "the connection moved what it shows";
}

// ---- Export dialog ------------------------------------------------------------------------

TEST_F(ReaderPanelsTest, AStalePreviewNeverReplacesANewerOne) {
  // The first request gets OLD after 400 milliseconds and the second gets NEW at once, so the
  // answers arrive in the reverse order of the requests.
  test::FixtureReply slow = test::FixtureReply::json(200, R"({"text":"OLD","marks":1})");
  slow.delay = std::chrono::milliseconds(400);
  service.onSequence("POST", api("/annotations/export/preview"),
                     {slow, test::FixtureReply::json(200, R"({"text":"NEW","marks":2})")});
  open();
  auto task = showReaderExportDialog(window.get(), ExportDestination::markdown, std::nullopt, *controller,
                                     services());
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<AnnotationExportDialog*>(topRoute()->content());
  ASSERT_NE(dialog, nullptr);
  // Previews are asked for after a pause timed by the test's clock. flush() sends the first
  // request now; the toggle then starts a new pause, and advancing by kDebounce sends the second.
  clock.flush();
  dialog->toggleInclude(QStringLiteral("tags"));
  clock.advance(AnnotationExportDialog::kDebounce);
  ASSERT_TRUE(test::waitUntil([&] { return dialog->preview().has_value(); }));
  EXPECT_EQ((*dialog->preview())["text"], "NEW");
  settle();
  EXPECT_EQ((*dialog->preview())["text"], "NEW") << "the older answer came last and was dropped";
  // The count comes from the same answer as the text, so text and count can't be a mix of the two.
  EXPECT_EQ(dialog->count(), 2);
  topRoute()->close();
  test::await(std::move(task));
}

// A tall window leaves the preview box at its cap: the height left over must
// not open a gap between the heading and the box, nor split the heading.
TEST_F(ReaderPanelsTest, ThePreviewHeadingSitsOnOneLineRightAboveItsBox) {
  service.on("POST", api("/annotations/export/preview"),
             test::FixtureReply::json(200, R"({"text":"# Notes\n\n> Graphs are useful","marks":1})"));
  // The extra height is the point of this test: in a small window there would be none left over to
  // open a gap.
  window->resize(1400, 1000);
  open();
  auto task = showReaderExportDialog(window.get(), ExportDestination::markdown, std::nullopt, *controller,
                                     services());
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<AnnotationExportDialog*>(topRoute()->content());
  ASSERT_NE(dialog, nullptr);
  clock.flush();
  ASSERT_TRUE(test::waitUntil([&] { return dialog->preview().has_value(); }));
  // The preview's text has just changed the sizes. The pending layout is run here, or the
  // rectangles below would be the old ones.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  auto* label = dialog->findChild<QWidget*>(QStringLiteral("export-preview-label"));
  auto* extension = dialog->findChild<TextLabel*>(QStringLiteral("export-extension"));
  auto* text = dialog->findChild<QWidget*>(QStringLiteral("export-preview"));
  ASSERT_TRUE(label && extension && text);
  // A scroll area keeps its content inside a viewport, so the area is the content's grandparent.
  auto* box = qobject_cast<QScrollArea*>(text->parentWidget()->parentWidget());
  ASSERT_TRUE(box);
  // The widgets may have different parents, so their positions are comparable only once mapped to
  // the dialog.
  const auto rectIn = [&](QWidget* widget) { return QRect(widget->mapTo(dialog, QPoint()), widget->size()); };
  EXPECT_EQ(extension->text(), ".md");
  // Centres are compared, not tops, because the two may differ in height; 2 pixels allow for
  // rounding.
  EXPECT_LE(std::abs(rectIn(label).center().y() - rectIn(extension).center().y()), 2)
      << "the extension sits beside the heading";
  EXPECT_LE(rectIn(box).top() - rectIn(label).bottom(), 16) << "no gap between the heading and the box";
  test::saveScreen(topRoute(), QStringLiteral("reader_export_dialog"));
  topRoute()->close();
  test::await(std::move(task));
}

TEST_F(ReaderPanelsTest, ExportedNamesTheFileActuallyWritten) {
  // The preview's file name climbs out of its folder and ends in .md, while the export is CSV. The
  // name offered for saving must drop the folders and take the other ending.
  service.on(
      "POST", api("/annotations/export/preview"),
      test::FixtureReply::json(200, R"({"text":"# Notes","marks":3,"filename":"../../smith/notes.md"})"));
  service.on("POST", api("/annotations/export"), test::FixtureReply::bytes(200, "a,b\n", "text/csv"));
  open();
  auto task =
      showReaderExportDialog(window.get(), ExportDestination::csv, std::nullopt, *controller, services());
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<AnnotationExportDialog*>(topRoute()->content());
  ASSERT_NE(dialog, nullptr);
  clock.flush();
  ASSERT_TRUE(test::waitUntil([&] { return dialog->preview().has_value(); }));
  ASSERT_TRUE(dialog->canRun());
  dialog->run();
  test::await(std::move(task));
  ASSERT_EQ(suggestedNames.size(), 1);
  EXPECT_FALSE(suggestedNames[0].contains('/')) << suggestedNames[0].toStdString();
  EXPECT_TRUE(suggestedNames[0].endsWith(".csv"));
  EXPECT_EQ(savedBytes, "a,b\n");
  // The name offered ended in .csv, so this one can't be it: the toast takes the name of the file
  // that was saved.
  EXPECT_EQ(toastTexts().last(), "Exported my notes.md");
}

// One suggested name: what the preview offered, if it offered one, the extension of the
// destination, and the result.
struct NameCase {
  const char* name;
  std::optional<const char*> preview;
  const char* extension;
  const char* expected;
};

class ExportNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExportNameTest, SuggestedNameTakesTheDestinationsExtension) {
  const auto& c = GetParam();
  std::optional<QString> preview;
  if (c.preview) preview = QString::fromUtf8(*c.preview);
  EXPECT_EQ(exportSuggestedName(preview, QString::fromUtf8(c.extension)), QString::fromUtf8(c.expected));
}

// Without a name from the preview a fixed one is used. An ending like .md is replaced, so
// "smith-notes.md" for docx becomes "smith-notes.docx". The ending .mp3 has a digit and is kept as
// part of the name, giving "notes.mp3.csv". Folders are cut off, leaving "passwd.md".
INSTANTIATE_TEST_SUITE_P(Names, ExportNameTest,
                         ::testing::Values(NameCase{"NoPreview", std::nullopt, "csv",
                                                    "annotations-notes.csv"},
                                           NameCase{"Word", "smith-notes.md", "docx", "smith-notes.docx"},
                                           NameCase{"NoExtension", "notes", "csv", "notes.csv"},
                                           NameCase{"DigitEnding", "notes.mp3", "csv", "notes.mp3.csv"},
                                           NameCase{"Folders", "../../etc/passwd.md", "md", "passwd.md"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- Colour labels ------------------------------------------------------------------------

TEST_F(ReaderPanelsTest, ColourLabelsSendOnlyTrimmedChanges) {
  service.on("PUT", api("/projects/p1/annotations/palette"),
             test::FixtureReply::json(200, R"({"entries":[{"key":"3","name":"Data"}]})"));
  open();
  auto task = showColourLabelsDialog(window.get(), true, controller->palettePart(), toasts);
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<ColourLabelsDialog*>(topRoute()->content());
  ASSERT_NE(dialog, nullptr);
  // Three edits, one change. Label 3 becomes "Data" once trimmed. Label 1 is emptied, which is not
  // sent as a change. Label 2 trims to "Method", the name it already has.
  dialog->field("3")->setText(QStringLiteral("  Data  "));
  dialog->field("1")->setText(QStringLiteral(""));
  dialog->field("2")->setText(QStringLiteral(" Method "));
  EXPECT_EQ(dialog->changes(), (QList<std::pair<QString, QString>>{{"3", "Data"}}));
  dialog->save();
  test::await(std::move(task));
  // The new name is in the palette once the dialog's task has finished, without a reload by the
  // test.
  EXPECT_EQ(controller->palettePart().colour("3").name, "Data");
  const auto puts = service.requestsTo(api("/projects/p1/annotations/palette"));
  ASSERT_FALSE(puts.empty());
  // The whole body is compared, so an extra label or an untrimmed name would fail. dump() writes
  // without spaces and with the keys in alphabetical order, which keeps the text stable.
  EXPECT_EQ(Json::parse(puts.back().body).dump(), R"({"labels":[{"key":"3","name":"Data"}]})");
}

TEST_F(ReaderPanelsTest, ColourLabelsWithoutTheRightAreReadOnlyAndFailuresKeepTheDialog) {
  service.on("PUT", api("/projects/p1/annotations/palette"), test::FixtureReply::json(500, R"({})"));
  open();
  auto readOnly = showColourLabelsDialog(window.get(), false, controller->palettePart(), toasts);
  QCoreApplication::processEvents();
  auto* dialog = qobject_cast<ColourLabelsDialog*>(topRoute()->content());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->field("1")->isFieldEnabled());
  // Without the right there is no save button at all, not a disabled one.
  EXPECT_EQ(dialog->findChild<DButton*>("reader-colour-labels-save"), nullptr);
  topRoute()->close();
  // The task ends when its route closes. It is awaited before the second dialog opens, so that
  // topRoute() then finds the new one.
  test::await(std::move(readOnly));

  auto editing = showColourLabelsDialog(window.get(), true, controller->palettePart(), toasts);
  QCoreApplication::processEvents();
  dialog = qobject_cast<ColourLabelsDialog*>(topRoute()->content());
  dialog->field("1")->setText(QStringLiteral("Claims"));
  dialog->save();
  // The save runs on after save() returns, so the toast and the dialog are checked once it is no
  // longer saving.
  ASSERT_TRUE(test::waitUntil([&] { return !dialog->saving(); }));
  EXPECT_EQ(toastTexts().last(), ColourLabelsDialog::kSaveFailed);
  // Comparing the pointer shows that it is the same dialog, not a new one opened with the old
  // names.
  EXPECT_EQ(topRoute()->content(), dialog) << "the dialog stays open with the typed name";
  EXPECT_EQ(dialog->field("1")->text(), "Claims");
  topRoute()->close();
  test::await(std::move(editing));
}

}  // namespace
}  // namespace quorvel
