/*
 * Drives a real PaperListView with synthetic mouse, key and tooltip events and checks what reaches
 * its handlers, the selection and the drag starter, besides row heights, paging, painted colours
 * and the texts of a row. Papers travel from canned JSON replies through the library controller
 * and a LibraryPaperSource into a PaperListModel, which the view shows. A test changes the list by
 * registering another reply and awaiting loadPapers again. Layout that settles over later turns of
 * the event loop is polled with waitUntil instead of being checked at once.
 */
#include "desktop/pages/library/paper_list_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include "design/kit_test_assets.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/library_paper_text.h"
#include "desktop/pages/library/paper_list_model.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "models/credit_catalogue.h"
#include "models/project.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Twelve papers in two pages of six: ids 101..112, titles "Paper 1".."Paper 12".
std::string numberedPage(int from, int to, std::optional<std::string> cursor, int total) {
  std::string list;
  for (int i = from; i <= to; ++i) {
    // The comma goes in front of a paper and is left out for the first, so the array never ends
    // with one. For i = 7 this writes id 107 and the title "Paper 7".
    list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(100 + i) +
            R"(,"project_id":"p1","title":"Paper )" + std::to_string(i) + R"(","version":1})";
  }
  // has_more and next_cursor are written together or not at all. With cursor "c2" the pagination
  // holds total, has_more and next_cursor; without one it holds the total alone, which marks the
  // last page.
  return R"({"papers":[)" + list + R"(],"pagination":{"total":)" + std::to_string(total) +
         (cursor ? R"(,"has_more":true,"next_cursor":")" + *cursor + "\"" : "") + "}}";
}

// Holds a shown list of 640 by 900 over the first six of twelve papers, with handlers that record
// ids in lists a test can compare. The library and the service with its canned replies come from
// the base fixture.
class PaperListViewTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    test::useTestAssets();
    // Both flags are set before the first load, so that it already runs under them.
    library->cursorPaging = true;
    library->autoSelect = false;
    // The replies are handed out in order: the load below takes papers 101 to 106 with cursor c2,
    // and papers 107 to 112, without a cursor, wait until the list asks for more.
    service.onSequence("GET", api("/papers"),
                       {FixtureReply::json(200, numberedPage(1, 6, "c2", 12)),
                        FixtureReply::json(200, numberedPage(7, 12, std::nullopt, 12))});
    test::await(library->loadPapers());
    // The order follows the references: the model is built on the source and the selection, the
    // view on the model.
    source = std::make_unique<LibraryPaperSource>(*library);
    model = std::make_unique<PaperListModel>(*source, selection);
    view = std::make_unique<PaperListView>(*model);
    view->resize(640, 900);
    view->setHandlers(handlers());
    // Records the drag instead of running it. A real QDrag would run an event loop of its own
    // until the drop and hold up the test.
    view->setDragStarter([this](const LibraryDrag& drag, const QString& label) {
      drags.append({drag, label});
    });
    view->show();
    // Keyboard focus is given only inside the active window, and the key tests need the list to
    // have it.
    QApplication::setActiveWindow(view.get());
  }
  // Takes things down in the reverse of the order they were built, so that no view is left on a
  // dead model and no model on a dead source. The base goes last because the source was built on
  // its library.
  void TearDown() override {
    view.reset();
    model.reset();
    source.reset();
    LibraryControllerTest::TearDown();
  }

  // Returns a fresh set on each call, so a test can add handlers to its copy and install that, as
  // the note test does. The lambdas write into the fixture's lists and selection, so the set must
  // not be used after the fixture is gone.
  PaperListHandlers handlers() {
    PaperListHandlers h;
    h.open = [this](const Paper& paper) { opened.append(paper.id()); };
    h.pick = [this](const Paper& paper, bool shift) {
      if (shift) {
        // A range needs the ids in the order of the list, taken from the papers loaded so far; a
        // paper on a page not yet fetched cannot be part of it.
        QList<qint64> order;
        for (const Paper& p : library->papers()) order.append(p.id());
        selection.pickRange(order, paper.id(), library->papers());
      } else {
        selection.toggle(paper.id(), paper);
      }
    };
    h.process = [this](const Paper& paper) { processed.append(paper.id()); };
    h.paperMenu = [this](const Paper& paper, QPoint) { menus.append(paper.id()); };
    h.dragIds = [this](const Paper& paper) {
      // A drag from a picked row takes the whole pick along, in pick order. From any other row it
      // takes that one paper, even while others are picked.
      if (selection.active() && selection.contains(paper.id())) return selection.picked();
      return QList<qint64>{paper.id()};
    };
    return h;
  }

  // Gives a point in viewport coordinates, by default 300 px in from the row's left edge and 12 px
  // below its top. For a row that is scrolled away the point lies outside the viewport, so a test
  // has to click rows that are on screen.
  QPoint rowPoint(int row, QPointF offset = QPointF(300, 12)) const {
    const QRect rect = view->visualRect(model->index(row));
    return rect.topLeft() + offset.toPoint();
  }
  // Sends a press and a release at the same point straight to the viewport, which is where an item
  // view gets its mouse events. sendEvent returns after the event is handled, so the outcome can
  // be checked on the next line.
  void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = rowPoint(row);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(view->viewport(), &press);
    // On a release the button is named as the cause but is no longer among those held, hence
    // NoButton after LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(view->viewport(), &release);
  }
  // Makes one whole gesture with the given device: press on the row, a single move past the drag
  // threshold, release at the new place. Mouse and touch tests share it, so that only the device
  // differs between them.
  void pressAndMove(int row, const QPointingDevice* device) {
    const QPoint at = rowPoint(row);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, device);
    QApplication::sendEvent(view->viewport(), &press);
    // One pixel more than the drag distance, so the move cannot pass for a shaky click. With a
    // distance of 10 the pointer goes 11 px to the right and stays in the same row.
    const QPoint to = at + QPoint(QApplication::startDragDistance() + 1, 0);
    // A move is caused by no button, while the left one is still held down; a drag is recognised
    // by the held button.
    QMouseEvent move(QEvent::MouseMove, to, view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier, device);
    QApplication::sendEvent(view->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view->viewport()->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier, device);
    QApplication::sendEvent(view->viewport(), &release);
  }

  // Members are destroyed in the reverse order of their declaration, so the selection outlives the
  // model that refers to it.
  LibrarySelection selection;
  std::unique_ptr<LibraryPaperSource> source;
  std::unique_ptr<PaperListModel> model;
  std::unique_ptr<PaperListView> view;
  // Ids are kept in the order of the calls, repeats included, so that a test can tell one call
  // from two.
  QList<qint64> opened, processed, menus;
  // The text beside each drag is its label: the title for a single paper, a count such as "3
  // papers" for several.
  QList<std::pair<LibraryDrag, QString>> drags;
};

// With six papers in rows 0 to 5 and the loading row in row 6, row 1 is too far from the end to
// ask for more, and row 3, the third paper from the end, is near enough.
TEST_F(PaperListViewTest, TheNextPageIsAskedForThreeRowsFromTheEnd) {
  // Rows report themselves here, not from the paint of a tall view.
  view->hide();
  EXPECT_EQ(model->rowCount(), 7) << "six papers and the loading row";
  model->rowShown(1);
  // Lets queued work run first, so that the zero below means no request was made and not that one
  // is still waiting its turn.
  QCoreApplication::processEvents();
  EXPECT_EQ(model->pagesAsked(), 0);
  // Both rows report before the event loop turns again, so two rows near the end have to share a
  // single request.
  model->rowShown(3);
  model->rowShown(4);
  ASSERT_TRUE(test::waitUntil([&] { return library->papers().size() == 12; }));
  EXPECT_EQ(model->pagesAsked(), 1) << "several rows near the end ask once";
  EXPECT_EQ(model->rowCount(), 12) << "the loading row goes with the last page";
}

TEST_F(PaperListViewTest, ScrollAndPicksSurviveTheNextPageAndAReload) {
  // Low enough that six rows do not fit, which gives the list something to scroll.
  view->resize(640, 120);
  selection.enter();
  // Picked before scrolling, while row 0 is still on screen to be clicked.
  clickRow(0);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  const int scrolled = view->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // Row 5 holds the last of the six papers, so its report asks for the second page.
  model->rowShown(5);
  ASSERT_TRUE(test::waitUntil([&] { return library->papers().size() == 12; }));
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << "a page is inserted, not a reset";
  EXPECT_EQ(selection.picked(), QList<qint64>{101});
  // The reload brings all twelve papers in one reply with the same ids, titles and versions, so
  // neither the pick nor the scroll position has a reason to change.
  service.on("GET", api("/papers"), FixtureReply::json(200, numberedPage(1, 12, std::nullopt, 12)));
  test::await(library->loadPapers());
  EXPECT_EQ(selection.picked(), QList<qint64>{101});
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled) << "the same papers again keep their place";
}

// Papers whose titles take one line in a wide list and two in a narrow one.
std::string longTitledPage(const std::string& changedTitle = "A paper about row heights") {
  std::string list;
  for (int i = 1; i <= 6; ++i) {
    // Paper 102, in row 1, is the one that takes the changed title. Its version stays 1, so the
    // title is the only sign that the record is different.
    const std::string title = i == 2 ? changedTitle : "A paper about row heights";
    list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(100 + i) +
            R"(,"project_id":"p1","title":")" + title + " " + std::to_string(i) + R"(","version":1})";
  }
  return R"({"papers":[)" + list + R"(],"pagination":{"total":6}})";
}

// Each row is laid out at the height its paper gives under the list's width,
// columns and type in force, whichever of them changed since it was measured.
TEST_F(PaperListViewTest, RowHeightsFollowTheirPaperTheWidthTheColumnsAndTheType) {
  const QuorvelThemePtr theme = QuorvelTheme::application();
  service.on("GET", api("/papers"), FixtureReply::json(200, longTitledPage()));
  test::await(library->loadPapers());
  // The expected height comes from layoutPaperRow, called with the flags, width, type and padding
  // the view has at that moment. Nothing is remembered between calls, so a height the view kept
  // too long shows up as a difference.
  const auto measured = [&](int row) {
    const Paper& paper = *model->paperAt(row);
    return int(layoutPaperRow(paper, view->flagsFor(paper, row), view->viewport()->width(), 0,
                              QuorvelType::of(view.get()), QuorvelTokens::of(view.get()).density.rowPadding())
                   .height);
  };
  const auto laidOut = [&](int row) { return view->visualRect(model->index(row)).height(); };
  // The loop ends at paperCount, so the loading row is left out and paperAt can be dereferenced
  // for each row visited. This relies on the test setting no notes, since note rows come before
  // the papers.
  const auto allAsMeasured = [&] {
    for (int row = 0; row < model->paperCount(); ++row) {
      if (laidOut(row) != measured(row)) return false;
    }
    return true;
  };
  ASSERT_TRUE(test::waitUntil(allAsMeasured));
  // The height of a row with a one-line title at 640 px, against which the wrapped rows are
  // compared.
  const int wide = laidOut(0);

  view->resize(300, 900);
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "a new width";
  EXPECT_GT(laidOut(0), wide) << "the title wraps";
  view->resize(640, 900);
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "the width back";
  EXPECT_EQ(laidOut(0), wide);

  // The same papers again with one title changed: no reset, a new record.
  service.on("GET", api("/papers"),
             FixtureReply::json(200, longTitledPage("A paper whose new title is long enough to take a "
                                                    "second line in this list")));
  // Row 1 has to grow while the other five keep their height; allAsMeasured looks at all six, so a
  // neighbour with a wrong height fails too.
  test::await(library->loadPapers());
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "a title changed in place";
  EXPECT_GT(laidOut(1), wide);

  // A narrower filter result, then the whole list again: heights kept by
  // record stay right.
  service.on("GET", api("/papers"), FixtureReply::json(200, numberedPage(1, 3, std::nullopt, 3)));
  // Paper 102 had the long title a moment ago and is now "Paper 2". A height remembered by its id
  // alone would be too tall here.
  test::await(library->loadPapers());
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "another list";

  const int normalText = laidOut(0);
  // The papers and the width stay as they are and only the type grows, so heights kept by record
  // and width alone would be out of date.
  applyApplicationTheme(buildDesktopTheme(QuorvelTokens::light(), 1.6));
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "a larger text size";
  EXPECT_GT(laidOut(0), normalText);
  // measured asks for the row's flags on each poll, so the expected height takes selection mode
  // into account as soon as it is on.
  selection.enter();
  ASSERT_TRUE(test::waitUntil(allAsMeasured)) << "the tick column";
  // The theme belongs to the whole application, and without this the larger text would carry over
  // into later tests.
  applyApplicationTheme(theme);
}

// Four hundred papers, every fifth with a title that takes two lines: only
// the rows about the screen are measured, and a row scrolled to is laid out
// at its own height once it shows.
TEST_F(PaperListViewTest, ALongListMeasuresTheRowsAboutTheScreenAndEachRowOnceItShows) {
  std::string list;
  // Paper i has id 1000 + i and sits in row i - 1. The tall rows are therefore 4, 9, 14 and so on
  // up to 399, which makes the last row a tall one.
  for (int i = 1; i <= 400; ++i) {
    const std::string title =
        i % 5 == 0
            ? "A paper whose title is long enough to take a second line in this list " + std::to_string(i)
            : "Paper " + std::to_string(i);
    list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(1000 + i) +
            R"(,"project_id":"p1","title":")" + title + R"(","version":1})";
  }
  service.on("GET", api("/papers"),
             FixtureReply::json(200, R"({"papers":[)" + list + R"(],"pagination":{"total":400}})"));
  // rowsMeasured is a running count, so the rows measured during the setup are subtracted below.
  const qint64 before = view->rowsMeasured();
  test::await(library->loadPapers());
  ASSERT_EQ(model->paperCount(), 400);
  const auto measured = [&](int row) {
    const Paper& paper = *model->paperAt(row);
    return int(layoutPaperRow(paper, view->flagsFor(paper, row), view->viewport()->width(), 0,
                              QuorvelType::of(view.get()), QuorvelTokens::of(view.get()).density.rowPadding())
                   .height);
  };
  // Rows outside the viewport are skipped, as they need not have their own height yet. With no row
  // on screen the result is false, so the wait cannot succeed before the list is laid out.
  const auto shownAsMeasured = [&] {
    bool any = false;
    for (int row = 0; row < model->paperCount(); ++row) {
      const QRect rect = view->visualRect(model->index(row));
      if (!rect.intersects(view->viewport()->rect())) continue;
      any = true;
      if (rect.height() != measured(row)) return false;
    }
    return any;
  };
  ASSERT_TRUE(test::waitUntil(shownAsMeasured));
  EXPECT_LT(view->rowsMeasured() - before, 100) << "the rows about the screen, not all 400";

  // To the end: the rows there are measured as they show, the list laid out
  // again, until the last row sits at the bottom at its own height.
  QScrollBar* bar = view->verticalScrollBar();
  const int last = model->paperCount() - 1;
  // Each poll scrolls to the end anew. When a tall row near the end gets its own height the
  // content grows, the scroll bar's maximum moves down, and the position set before is no longer
  // the end.
  ASSERT_TRUE(test::waitUntil([&] {
    bar->setValue(bar->maximum());
    const QRect end = view->visualRect(model->index(last));
    // QRect::bottom() is the last pixel inside the rectangle, so in a viewport 900 px high a row
    // that ends flush has a bottom of 899.
    return shownAsMeasured() && end.bottom() < view->viewport()->height() && end.height() == measured(last);
  }));
  // Row 399 is paper 400, a multiple of five with a long title; row 398 is "Paper 399".
  EXPECT_GT(measured(last), measured(last - 1)) << "the last title takes two lines";
}

TEST_F(PaperListViewTest, ClicksOpenOutsideSelectionModeAndPickInsideIt) {
  clickRow(1);
  EXPECT_EQ(opened, QList<qint64>{102});
  EXPECT_EQ(selection.count(), 0) << "outside selection mode a click never picks";
  selection.enter();
  clickRow(4);
  // The range runs from the last pick, paper 105, back to row 1, paper 102. Paper 105 keeps its
  // place at the front and the rest are added in list order, which gives 105, 102, 103, 104.
  clickRow(1, Qt::ShiftModifier);
  EXPECT_EQ(selection.picked(), (QList<qint64>{105, 102, 103, 104}));
  // Picks paper 101 as well and leaves the earlier picks alone, so it lands at the end.
  clickRow(0, Qt::ControlModifier);
  EXPECT_EQ(selection.picked(), (QList<qint64>{105, 102, 103, 104, 101})) << "Control is a plain click";
  // Still the single open from before selection mode: none of the three clicks since then opened a
  // paper.
  EXPECT_EQ(opened, QList<qint64>{102});
}

TEST_F(PaperListViewTest, EnterOpensAndSpacePicksOnlyInSelectionMode) {
  test::keyboardFocus(view.get());
  // Keys act on the current row, so one has to be set before the first key is sent.
  view->setCurrentIndex(model->index(2));
  test::key(view.get(), Qt::Key_Space);
  EXPECT_EQ(selection.count(), 0);
  // Down goes from row 2 to row 3, so Enter opens paper 104 and not 103.
  test::key(view.get(), Qt::Key_Down);
  test::key(view.get(), Qt::Key_Return);
  EXPECT_EQ(opened, QList<qint64>{104});
  EXPECT_TRUE(view->keyboardFocused()) << "arrow keys show the focus ring";
  selection.enter();
  test::key(view.get(), Qt::Key_Space);
  EXPECT_EQ(selection.picked(), QList<qint64>{104});
  test::key(view.get(), Qt::Key_Return);
  EXPECT_EQ(opened, (QList<qint64>{104, 104})) << "Enter still opens in selection mode";
}

TEST_F(PaperListViewTest, DragsStartFromTheMouseNeverFromTouch) {
  // A touch screen with one finger point. The events sent through it are of the same types as
  // those of the mouse, so the device is the only thing the view can tell them apart by.
  QPointingDevice touch(QStringLiteral("touch"), 77, QInputDevice::DeviceType::TouchScreen,
                        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  pressAndMove(1, &touch);
  EXPECT_TRUE(drags.isEmpty()) << "a finger on a row taps it";
  // The finger's gesture may have opened the paper as a tap. Clearing the list lets the last check
  // speak for the mouse drag alone.
  opened.clear();
  pressAndMove(1, QPointingDevice::primaryPointingDevice());
  ASSERT_EQ(drags.size(), 1);
  EXPECT_EQ(drags.at(0).first, LibraryDrag(PapersDrag{{102}}));
  EXPECT_EQ(drags.at(0).second, "Paper 2");
  EXPECT_TRUE(opened.isEmpty()) << "a drag is not a click";
}

TEST_F(PaperListViewTest, ADragOfAPickedPaperCarriesEveryPickInPickOrder) {
  selection.enter();
  // Picked out of list order, as papers 104, 101, 102, so that pick order and list order cannot be
  // mistaken for each other.
  for (int row : {3, 0, 1}) clickRow(row);
  // The row taken hold of is the second pick, which shows that it does not move to the front of
  // the ids.
  pressAndMove(0, QPointingDevice::primaryPointingDevice());
  ASSERT_EQ(drags.size(), 1);
  EXPECT_EQ(drags.at(0).first, LibraryDrag(PapersDrag{{104, 101, 102}}));
  EXPECT_EQ(drags.at(0).second, "3 papers");
  pressAndMove(5, QPointingDevice::primaryPointingDevice());
  EXPECT_EQ(drags.at(1).first, LibraryDrag(PapersDrag{{106}})) << "an unpicked paper goes alone";
}

TEST_F(PaperListViewTest, RightClickOnARowOpensItsMenu) {
  const QPoint at = rowPoint(2);
  // The menu is asked for on the press, so the test sends no release.
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  EXPECT_EQ(menus, QList<qint64>{103});
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PaperListViewTest, NoteRowsComeFirstAndOpenOrAskForTheirMenuWithoutTouchingThePapers) {
  QStringList notesOpened, noteMenus;
  // Starts from the fixture's handlers, so that clicks on papers go on being recorded beside those
  // on notes.
  PaperListHandlers h = handlers();
  h.openNote = [&](const ProjectNote& note) { notesOpened.append(note.id()); };
  h.noteMenu = [&](const ProjectNote& note, QPoint) { noteMenus.append(note.id()); };
  view->setHandlers(h);
  // Two notes push the papers down by two rows: paper 101 goes from row 0 to row 2.
  model->setNotes({ProjectNote::fromJson(Json{{"id", "n1"}, {"title", "First"}}),
                   ProjectNote::fromJson(Json{{"id", "n2"}, {"title", "Second"}})});
  // Lays the rows out now, because the clicks below take their points from the rows' rectangles.
  view->doItemsLayout();
  EXPECT_EQ(model->noteCount(), 2);
  EXPECT_EQ(model->rowOf(101), 2) << "papers follow the notes";
  ASSERT_NE(model->paperAt(2), nullptr);
  EXPECT_EQ(model->paperAt(2)->id(), 101);
  EXPECT_EQ(model->paperAt(1), nullptr);
  // Row 1 is the second note and row 2 the first paper, so two clicks on neighbouring rows have to
  // reach different handlers.
  clickRow(1);
  clickRow(2);
  EXPECT_EQ(notesOpened, QStringList{"n2"});
  EXPECT_EQ(opened, QList<qint64>{101});
  const QPoint at = rowPoint(0);
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  EXPECT_EQ(noteMenus, QStringList{"n1"});
  EXPECT_TRUE(menus.isEmpty());
  model->setNotes({});
  EXPECT_EQ(model->rowOf(101), 0);
}

TEST_F(PaperListViewTest, NoteRowsFollowTheTheme) {
  // The first note fills in what a record can carry: bold text, a link to a paper, a pin, a file
  // and a visibility. The second is the bare case, with a title of spaces, an empty body and
  // another author.
  const QList<ProjectNote> notes{
      ProjectNote::fromJson(Json{{"id", "n1"},
                                 {"title", "Units in the methods chapter"},
                                 {"body_md", "Use **SI units** everywhere; [[paper:2002|siunits]] is older."},
                                 {"is_pinned", true},
                                 {"file_id", 2002},
                                 {"visibility", "project"}}),
      ProjectNote::fromJson(Json{{"id", "n2"}, {"title", "  "}, {"body_md", ""}, {"is_mine", false}}),
  };
  for (bool dark : {false, true}) {
    applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
    const QuorvelTokens& t = dark ? QuorvelTokens::dark() : QuorvelTokens::light();
    view->resize(560, 520);
    model->setNotes(notes);
    view->setOpenNoteId(QString("n1"));
    // Lets pending layout and updates run before the picture is taken.
    QCoreApplication::processEvents();
    test::saveScreen(view.get(), QStringLiteral("library_notes_%1").arg(dark ? "dark" : "light"));
    // The expected tint is worked out by laying the accent at 10 % over the surface colour, so the
    // same check holds for both palettes.
    EXPECT_TRUE(
        test::containsColour(test::render(view.get()), test::over(withAlpha(t.accent, 0.10), t.surface), 8))
        << "the open note is tinted";
  }
}

// The texts of a row, as a table of record and expected text.
// A title another member wrote as markup. Qt reads a tooltip that looks like
// HTML as rich text, and its rich text loads <img src> from disk: this one
// would read /dev/zero until the program ran out of memory. The row and its
// tooltips show the title as the text it is.
class HostilePaperRowTest : public LibraryControllerTest {};

// Builds its own model and view after loading, so the marked-up paper is the first and only one
// they ever show. As locals they go in reverse order, the view before the model.
TEST_F(HostilePaperRowTest, ShowsAMarkupTitleAndItsTooltipAsText) {
  test::useTestAssets();
  const QString title = QStringLiteral("<img src=/dev/zero>");
  service.on(
      "GET", api("/papers"),
      FixtureReply::json(200, R"({"papers":[{"id":101,"project_id":"p1","title":"<img src=/dev/zero>",)"
                              R"("version":1}],"pagination":{"total":1}})"));
  library->autoSelect = false;
  test::await(library->loadPapers());
  LibrarySelection selection;
  LibraryPaperSource source(*library);
  PaperListModel model(source, selection);
  PaperListView view(model);
  view.resize(640, 300);
  view.show();
  ASSERT_EQ(model.rowCount(), 1);
  (void)view.grab();

  // Every point of the row, as the pointer resting there would ask.
  const QRect row = view.visualRect(model.index(0));
  QStringList shown;
  // The grid steps 4 px down and 6 px across, so that small parts of the row with a tooltip of
  // their own are met too.
  for (int y = row.top() + 2; y < row.bottom(); y += 4) {
    for (int x = row.left() + 2; x < row.right(); x += 6) {
      const QPoint at(x, y);
      // Sent by hand, the tooltip event needs no hover delay, and the answer can be read right
      // after it.
      QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
      QApplication::sendEvent(view.viewport(), &help);
      if (QToolTip::isVisible() && !shown.contains(QToolTip::text())) shown << QToolTip::text();
    }
  }
  // The tooltip is shared by the whole application and should not stay up for the next test.
  QToolTip::hideText();
  // convertFromPlainText escapes the angle brackets, so Qt draws the title's characters where the
  // raw title would be read as an image tag.
  ASSERT_TRUE(shown.contains(Qt::convertFromPlainText(title, Qt::WhiteSpaceNormal)))
      << shown.join(QStringLiteral(" | ")).toStdString();
  // Checks each tooltip that was seen: finding the escaped title once does not rule out another
  // tooltip with the raw one.
  for (const QString& tip : shown) EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
}

// One case of the table below: the paper as JSON, the expected parts of its meta line joined by "
// | ", and the expected words for its state.
struct RowTextCase {
  const char* name;
  const char* record;
  QString meta;
  QString state;
};

class PaperRowTexts : public ::testing::TestWithParam<RowTextCase> {};

// Works on a parsed record alone, without a view or a service. Fields missing from the JSON fall
// back to defaults, so a record with just an id reads "Unknown authors" and "No PDF".
TEST_P(PaperRowTexts, MetaLineAndStateWords) {
  const Paper paper = Paper::fromJson(Json::parse(GetParam().record));
  EXPECT_EQ(paperMetaParts(paper).join(" | "), GetParam().meta);
  EXPECT_EQ(paperStateWords(paper).words, GetParam().state);
}

// The cases also fix which state wins: a failed upload check over a finished summary, missing
// credits over a failed summary, a queued stage over parsing in progress. Two authors are named in
// full; of four, two are named and the rest counted as +2. A percentage appears from 1 upwards:
// 42.5 reads as 42, while 0.4 reads as 0 and leaves the word alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperRowTexts,
    ::testing::Values(
        RowTextCase{"NoAuthors", R"({"id":1})", "Unknown authors", "No PDF"},
        RowTextCase{
            "TwoAuthors",
            R"({"id":1,"authors":[{"full_name":"Ada"},{"full_name":"Bo"}],"year":2020,"has_file":true})",
            "Ada, Bo | 2020", "PDF only"},
        RowTextCase{
            "FourAuthorsAndVersions",
            R"({"id":1,"authors":[{"full_name":"A"},{"full_name":"B"},{"full_name":"C"},{"full_name":"D"}],"version_count":3})",
            "A, B +2 | 3 versions", "No PDF"},
        RowTextCase{"OneVersionShowsNone", R"({"id":1,"version_count":1,"summarization_status":"completed"})",
                    "Unknown authors", "Summarised"},
        RowTextCase{"ProcessingAtZero",
                    R"({"id":1,"summarization_status":"processing","summarization_progress":0})",
                    "Unknown authors", "Processing"},
        RowTextCase{"ProcessingAt42", R"({"id":1,"parsing_status":"processing","summarization_progress":42})",
                    "Unknown authors", "Processing 42%"},
        // The service's progress is read as a whole number, as scores are.
        RowTextCase{"ProcessingDropsTheFraction",
                    R"({"id":1,"parsing_status":"processing","summarization_progress":42.5})",
                    "Unknown authors", "Processing 42%"},
        RowTextCase{"ProcessingBelowOneHalf",
                    R"({"id":1,"parsing_status":"processing","summarization_progress":0.4})",
                    "Unknown authors", "Processing"},
        RowTextCase{"UploadChecksComeFirst",
                    R"({"id":1,"upload_status":"inspection_failed","summarization_status":"completed"})",
                    "Unknown authors", "Check failed"},
        RowTextCase{"CreditsBeforeFailure",
                    R"({"id":1,"summarization_status":"failed","parsing_status":"needs_credits"})",
                    "Unknown authors", "Needs credits"},
        RowTextCase{"QueuedStage", R"({"id":1,"summarization_stage":"queued","parsing_status":"processing"})",
                    "Unknown authors", "Queued"}),
    test::CaseName());

TEST_F(PaperListViewTest, TheProgressBarCoversTheWholePercentClamped) {
  // Replaces the six papers of the setup with one row for each case: a fraction, a value above
  // 100, zero, and progress left over on a finished paper.
  service.on("GET", api("/papers"),
             FixtureReply::json(
                 200, R"({"papers":[{"id":1,"parsing_status":"processing","summarization_progress":42.5},)"
                      R"({"id":2,"parsing_status":"processing","summarization_progress":140},)"
                      R"({"id":3,"parsing_status":"processing","summarization_progress":0},)"
                      R"({"id":4,"summarization_status":"completed","summarization_progress":60}],)"
                      R"("pagination":{"total":4}})"));
  test::await(library->loadPapers());
  // The fraction is dropped before the division: 42.5 becomes 42 and then 0.42, not 0.425.
  // Dividing 42 by 100 gives the same double as the literal, so an exact comparison holds.
  EXPECT_EQ(view->layoutFor(0).progress, 0.42);
  EXPECT_EQ(view->layoutFor(1).progress, 1.0);
  EXPECT_EQ(view->layoutFor(2).progress, std::nullopt) << "no bar at 0 %";
  EXPECT_EQ(view->layoutFor(3).progress, std::nullopt) << "no bar once summarised";
}

TEST(PaperRowLabels, LanguageAreaAndReadState) {
  const auto make = [](const char* json) { return Paper::fromJson(Json::parse(json)); };
  // Just the exact code "en" goes without a chip. "EN" and "en-GB" both get one, written in
  // capitals.
  EXPECT_EQ(languageChip(make(R"({"id":1,"language":"en"})")), "");
  EXPECT_EQ(languageChip(make(R"({"id":1,"language":"EN"})")), "EN");
  EXPECT_EQ(languageChip(make(R"({"id":1,"language":"en-GB"})")), "EN-GB");
  EXPECT_EQ(researchAreaChip(make(R"({"id":1,"research_area":"Ecology","topics_inferred":true})")),
            "Ecology · inferred");
  // Skimmed is a third state, neither unread nor read, and its dot still offers to mark the paper
  // as read.
  const Paper skimmed = make(R"({"id":1,"read_state":"skimmed"})");
  EXPECT_FALSE(paperUnread(skimmed));
  EXPECT_FALSE(paperRead(skimmed));
  EXPECT_EQ(readDotTooltip(skimmed), "Mark as read");
  EXPECT_EQ(authorLine({"A", "B", "C"}), "A, B +1");
  EXPECT_EQ(shortDate(QDateTime(QDate(2026, 3, 7), QTime(12, 0))), "7 Mar 2026");
}

TEST_F(PaperListViewTest, AProcessClickNeitherOpensNorPicks) {
  service.on(
      "GET", api("/papers"),
      FixtureReply::json(200, R"({"papers":[{"id":5,"title":"Waiting","parsing_status":"needs_credits"}],)"
                              R"("pagination":{"total":1}})"));
  test::await(library->loadPapers());
  const PaperRowLayout layout = view->layoutFor(0);
  ASSERT_TRUE(layout.waitingForCredits);
  // Taken from the view's own layout, so the click follows the button if the row is arranged
  // differently.
  const QPoint at = layout.process.center().toPoint();
  // Clicks the same point outside and inside selection mode, where a click elsewhere on the row
  // would open the paper or pick it.
  for (bool selecting : {false, true}) {
    if (selecting) selection.enter();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
  }
  EXPECT_EQ(processed, (QList<qint64>{5, 5}));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(selection.count(), 0);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Screens of the list at two widths in light and dark: the picked row shows
// the accent tick box, an unpicked row none, and rows are drawn edge to edge.
class PaperListScreens : public PaperListViewTest,
                         public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(PaperListScreens, PickedRowsShowTheAccentTick) {
  const auto [width, dark] = GetParam();
  applyApplicationTheme(buildDesktopTheme(dark ? Brightness::dark : Brightness::light, {}));
  view->resize(width, 520);
  selection.enter();
  // Selection mode is on, so this picks row 1 and leaves row 2 as the unpicked row to compare it
  // with.
  clickRow(1);
  QCoreApplication::processEvents();
  // Each of the four runs gets a name of its own, such as library_list_1120_light, so no picture
  // overwrites another.
  const QString name = QStringLiteral("library_list_%1_%2").arg(width).arg(dark ? "dark" : "light");
  test::saveScreen(view.get(), name);
  const QImage image = test::render(view.get());
  const PaperRowLayout picked = view->layoutFor(1);
  const PaperRowLayout other = view->layoutFor(2);
  const QColor accent = QuorvelTokens::of(view.get()).accent;
  // Inside the box's corner, clear of the check mark.
  EXPECT_TRUE(test::near(image.pixelColor((picked.tick.topLeft() + QPointF(3, 3)).toPoint()), accent, 24));
  // The same spot in the next row, which shows that the accent comes from the pick and not from
  // the row's usual painting.
  EXPECT_FALSE(test::near(image.pixelColor((other.tick.topLeft() + QPointF(3, 3)).toPoint()), accent, 24));
  EXPECT_EQ(view->visualRect(model->index(0)).width(), view->viewport()->width());
  // Sampled in row 3, which is not picked, 4 px in from the right edge and 4 px below the row's
  // top.
  EXPECT_TRUE(
      test::near(image.pixelColor(view->viewport()->width() - 4, view->visualRect(model->index(3)).top() + 4),
                 QuorvelTokens::of(view.get()).surface, 6))
      << "rows are painted on the surface colour of the theme";
  // The theme set above is application-wide and must not outlast this test.
  applyApplicationTheme(nullptr);
}

// Each pair is a width and whether the theme is dark, so both widths run in light and in dark.
INSTANTIATE_TEST_SUITE_P(Widths, PaperListScreens,
                         ::testing::Values(std::pair{1120, false}, std::pair{1920, false},
                                           std::pair{1120, true}, std::pair{1920, true}));

}  // namespace
}  // namespace quorvel
