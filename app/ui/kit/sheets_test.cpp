// Sheets, toasts, tones, fields, rows and the two navigation bars.

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "state/toasts.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "ui/kit/tones.h"
#include "widgets/text_label.h"

namespace quorvel::test {
namespace {

// Content of a fixed preferred height, for measuring sheets.
class SheetsTestTall final : public QWidget {
 public:
  explicit SheetsTestTall(int height) : _height(height) {}
  [[nodiscard]] QSize sizeHint() const override { return {300, _height}; }
  // The minimum is far below the preferred height, so a layout can squeeze 4000 pixels of content
  // into a sheet that has a height limit.
  [[nodiscard]] QSize minimumSizeHint() const override { return {100, 40}; }

 private:
  int _height;
};

// Gives each test a shown window of 800 by 1000 under the light theme. The expected geometry below
// is worked out from that size, so changing it changes most of the numbers.
class TouchSheetsTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
    window.resize(800, 1000);
    window.show();
    // Delivers the pending show and resize events, so the tests measure a window that already has
    // its final size.
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Closed sheets are deleted through deferred events, so those are sent here, before the base
    // fixture tears down. The window is a member and goes later, with the fixture itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KitTest::TearDown();
  }
  QWidget window;
};

TEST_F(TouchSheetsTest, SheetsKeepToTheirShareOfTheWindow) {
  TSheetLayer* bottom = showTSheet(&window, new SheetsTestTall(4000));
  // The bottom sheet stops at 92 percent of the 1000-pixel window. Its top is then 80, and as
  // QRect::bottom() is top + height - 1, the next check expects 80 + 920 - 1 = 999.
  EXPECT_EQ(bottom->panelGeometry().height(), 920);
  EXPECT_EQ(bottom->panelGeometry().bottom(), 999);
  EXPECT_EQ(bottom->panelGeometry().width(), 800);
  bottom->finish({});
  TSheetLayer* form = showTFormSheet(&window, new SheetsTestTall(4000));
  // The form sheet stops at 86 percent of the height and is centred: left (800 - 520) / 2 = 140,
  // right 659, and the integer centre of those two is 399.
  EXPECT_EQ(form->panelGeometry().height(), 860);
  EXPECT_EQ(form->panelGeometry().width(), 520);
  EXPECT_EQ(form->panelGeometry().center().x(), 399);
  form->finish({});
  // Content shorter than the limit keeps its own height of 200, and the third argument sets the
  // width in place of 520.
  TSheetLayer* small = showTFormSheet(&window, new SheetsTestTall(200), 420);
  EXPECT_EQ(small->panelGeometry().size(), QSize(420, 200));
  small->finish({});
}

// Runs three closing gestures against a dismissible and a held sheet, six rounds in all, each with
// a new sheet and a new counter.
TEST_F(TouchSheetsTest, SheetClosesAsItsDismissibleFlagAllows) {
  struct Case {
    const char* name;
    bool dismissible;
    bool closes;
  };
  for (const Case& c : {Case{"dismissible", true, true}, Case{"held", false, false}}) {
    SCOPED_TRACE(c.name);
    for (const char* gesture : {"barrier", "drag", "escape"}) {
      SCOPED_TRACE(gesture);
      int closed = 0;
      // Starts with a value no sheet reports, so an empty result can be told from a callback that
      // never ran.
      std::optional<QVariant> value = QVariant(QStringLiteral("unset"));
      // A QPointer, because the sheet is deleted during the round and the last check needs to see
      // it become null.
      QPointer<TSheetLayer> sheet =
          showTSheet(&window, new SheetsTestTall(300), c.dismissible, [&](std::optional<QVariant> v) {
            ++closed;
            value = v;
          });
      const QRect panel = sheet->panelGeometry();
      if (QString(gesture) == "barrier") {
        // The content is 300 high at the bottom of a 1000-pixel window, so y 100 is on the
        // barrier, well above the panel.
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
      } else if (QString(gesture) == "drag") {
        QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, panel.center());
        // A move halfway between press and release makes this a drag of 120 pixels down and not a
        // click at the panel's centre.
        QTest::mouseMove(sheet, panel.center() + QPoint(0, 60));
        QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, panel.center() + QPoint(0, 120));
      } else {
        QTest::keyClick(sheet, Qt::Key_Escape);
      }
      // Read before any deferred event is sent, so the callback has to run within the gesture. An
      // exact 1 also catches a sheet that reports twice.
      EXPECT_EQ(closed, c.closes ? 1 : 0);
      if (c.closes) {
        EXPECT_FALSE(value.has_value());
      } else {
        // Only the content closes a held sheet, with its value.
        sheet->finish(42);
        EXPECT_EQ(closed, 1);
        // An ASSERT, since the next line dereferences the value.
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->toInt(), 42);
      }
      // Both branches have closed the sheet by now, but it still exists until its deferred delete
      // is sent.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(sheet.isNull());
    }
  }
}

TEST_F(TouchSheetsTest, FormSheetAlwaysClosesOnTheBarrier) {
  bool closed = false;
  // The callback sets the flag only for an empty result, so a sheet that closed with some value
  // would fail the test too. The click at (10, 10) lies left of the panel, which starts at x 140.
  TSheetLayer* form = showTFormSheet(&window, new SheetsTestTall(200), 520,
                                     [&](std::optional<QVariant> v) { closed = !v.has_value(); });
  QTest::mouseClick(form, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_TRUE(closed);
}

TEST_F(TouchSheetsTest, ButtonInASheetClosesItAndTheWindowCanGoWhileOneIsOpen) {
  QString result;
  // On the heap and apart from the fixture's window, because the test deletes it while a sheet is
  // open.
  auto* host = new QWidget;
  host->resize(390, 844);
  host->show();
  // Declared ahead of the button because the button's own callback refers to it. The capture is by
  // reference, so the callback sees the pointer assigned during construction, and TSheetLayer::of
  // looks up the sheet at the tap, when the button is already inside one.
  TButton* done = nullptr;
  auto* body =
      new TSheetBody(done = new TButton(QStringLiteral("Done"),
                                        [&] { TSheetLayer::of(done)->finish(QStringLiteral("done")); }),
                     QStringLiteral("Filters"));
  showTSheet(host, body, true,
             [&](std::optional<QVariant> v) { result = v ? v->toString() : QString("none"); });
  QCoreApplication::processEvents();
  QTest::mouseClick(done, Qt::LeftButton, Qt::NoModifier, done->rect().center());
  EXPECT_EQ(result, "done");
  // Removes the first sheet completely, so that the second one is alone on the host when the host
  // is deleted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A second sheet still open when its page goes away takes nothing with it.
  bool reported = false;
  showTSheet(host, new SheetsTestTall(100), true, [&](std::optional<QVariant>) { reported = true; });
  // Destroying the host destroys the open sheet without running its callback: going away with the
  // page is not a result.
  delete host;
  EXPECT_FALSE(reported);
}

TEST_F(TouchSheetsTest, FourToastsLeaveTheLastThreeOldestAtTheTop) {
  ToastController toasts(clock);
  auto* overlay = new TToastOverlay(toasts, new QWidget, 8, &window);
  overlay->setGeometry(window.rect());
  overlay->show();
  // The overlay holds three cards, so the fourth toast pushes out "one" and leaves "two", "three"
  // and "four".
  for (const char* text : {"one", "two", "three", "four"}) toasts.show(QString::fromLatin1(text));
  const QList<TToastCard*> cards = overlay->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[0]->headline(), "two");
  EXPECT_EQ(cards[2]->headline(), "four");
  EXPECT_LT(cards[0]->geometry().top(), cards[1]->geometry().top());
  EXPECT_LT(cards[1]->geometry().top(), cards[2]->geometry().top());
  // A card keeps its identity while others come and go.
  TToastCard* kept = cards[2];
  // The list was taken before the dismissal, so finding the same pointers afterwards shows that
  // the remaining cards were moved and not built anew.
  toasts.dismiss(cards[0]->id());
  EXPECT_EQ(overlay->cards().constFirst(), cards[1]);
  EXPECT_EQ(overlay->cards().constLast(), kept);
  // Phone: the width less 8 on each side; tablet: 380 at the right edge.
  EXPECT_EQ(kept->cardRect().width() + 0.0, 800 - 16.0);
  EXPECT_EQ(kept->mapTo(overlay, kept->cardRect().topLeft().toPoint()).x(), 8);
  overlay->setTablet(true);
  EXPECT_EQ(kept->cardRect().width() + 0.0, 380.0);
  // The card's rectangle is in fractions, where the right edge is left + width with no pixel taken
  // off: 800 - 8 = 792.
  EXPECT_EQ(kept->mapTo(overlay, kept->cardRect().topRight().toPoint()).x(), 800 - 8);
  // The test moves the clock by hand; six seconds outlast both remaining toasts.
  clock.advance(std::chrono::seconds(6));
  EXPECT_TRUE(overlay->cards().isEmpty());
}

TEST_F(TouchSheetsTest, ToastHeadlineBodyDangerAndTaps) {
  ToastController toasts(clock);
  auto* overlay = new TToastOverlay(toasts, new QWidget, 8, &window);
  overlay->setGeometry(window.rect());
  overlay->show();
  int actions = 0;
  // With a title, the title becomes the headline and the text the body. Without one, as in the
  // error below, the text is the headline and the body stays empty.
  toasts.show(QStringLiteral("Your draft is kept."), {.title = QStringLiteral("Saved"),
                                                      .actionLabel = QStringLiteral("Undo"),
                                                      .onAction = [&] { ++actions; }});
  toasts.error(QStringLiteral("Could not sync."));
  QCoreApplication::processEvents();
  QList<TToastCard*> cards = overlay->cards();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->headline(), "Saved");
  EXPECT_EQ(cards[0]->body(), "Your draft is kept.");
  EXPECT_EQ(cards[1]->headline(), "Could not sync.");
  EXPECT_TRUE(cards[1]->body().isEmpty());
  EXPECT_TRUE(containsColour(render(cards[1]), tokens().danger, 20));
  EXPECT_FALSE(containsColour(render(cards[0]), tokens().danger, 20));
  // The action runs once and takes its toast away.
  TPressable* undo = cards[0]->actionButton();
  // An ASSERT, since the click below needs the button to exist.
  ASSERT_NE(undo, nullptr);
  QTest::mouseClick(undo, Qt::LeftButton, Qt::NoModifier, undo->rect().center());
  EXPECT_EQ(actions, 1);
  ASSERT_EQ(overlay->cards().size(), 1);
  // A tap on the card removes it and runs nothing.
  TToastCard* error = overlay->cards().constFirst();
  QTest::mouseClick(error, Qt::LeftButton, Qt::NoModifier, error->cardRect().center().toPoint());
  EXPECT_TRUE(overlay->cards().isEmpty());
  EXPECT_EQ(actions, 1);
}

TEST_F(TouchSheetsTest, ToastOverlayGoesBeforeItsController) {
  // Held by pointer to put the order of destruction in the test's hands: the overlay first, the
  // controller after it.
  auto toasts = std::make_unique<ToastController>(clock);
  auto* overlay = new TToastOverlay(*toasts, new QWidget, 8, &window);
  toasts->show(QStringLiteral("Copied"));
  delete overlay;
  // The controller tells its listeners about a new toast when no overlay is left, so a connection
  // that outlived the overlay would show up here.
  toasts->show(QStringLiteral("Copied again"));
  clock.advance(std::chrono::seconds(10));
  EXPECT_TRUE(toasts->toasts().isEmpty());
}

TEST_F(TouchSheetsTest, TonesFollowTheBrightness) {
  EXPECT_EQ(TTones::forTokens(QuorvelTokens::dark()).accentTint, QColor(0x15313D));
  EXPECT_EQ(TTones::forTokens(QuorvelTokens::light()).accentTint, QColor(0xE3F1F8));
  // Replaces the light theme of the fixture. The widget below has no parent, so it can take the
  // dark tones only from the application's theme.
  applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::dark(), true));
  QWidget plain;
  EXPECT_EQ(TTones::of(&plain).accentInk, QColor(0x7CC8EA));
}

// --- Fields, rows, bars ------------------------------------------------------------

TEST_F(TouchSheetsTest, FieldShapesAndFocusRing) {
  TTextField pill(QStringLiteral("Go to a screen"), {.height = 46, .shape = TFieldShape::pill});
  TTextField box(QStringLiteral("Search notes"), {.height = 46, .shape = TFieldShape::box});
  // A pill's radius is half its height, 46 / 2 = 23, while a box of the same height has 12.
  EXPECT_EQ(pill.radius(), 23);
  EXPECT_EQ(box.radius(), 12);
  auto* field = new TTextField(QStringLiteral("Search notes"), {.height = 40});
  Stage stage(field, QSize(300, 46));
  EXPECT_EQ(field->borderColour(), tokens().border);
  field->lineEdit()->setFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(field->focused());
  // The ring colour is checked after 120 milliseconds, not at the moment the focus arrives.
  advance(Millis(120));
  EXPECT_EQ(field->borderColour(), tokens().focusRing);
  QString typed;
  auto* search = new TSearchField(QStringLiteral("Search notes"), [&](const QString& text) { typed = text; });
  Stage searchStage(search, QSize(300, 46));
  // The keys arrive one at a time, so the callback has to pass the whole text and not the last
  // letter for the check to hold.
  QTest::keyClicks(search->lineEdit(), QStringLiteral("graph"));
  EXPECT_EQ(typed, "graph");
}

TEST_F(TouchSheetsTest, RowPlacesTrailingBeforeTheChevronAndElidesLongTitles) {
  auto* badge = new TBadge(QStringLiteral("new"));
  // The title comes to 222 characters, far more than two lines can hold in a row 320 wide.
  auto* row = new TListRow(QString(QStringLiteral("A very long paper title about graphs ")).repeated(6),
                           [] {}, {.trailing = badge, .chevron = true, .maxLines = 2});
  Stage stage(row, QSize(320, 60));
  EXPECT_LT(badge->geometry().right(), row->chevronRect().left());
  EXPECT_EQ(int(row->chevronRect().right()), 320 - 16);
  EXPECT_TRUE(row->titleElided());
  EXPECT_LE(row->height(), 80);
}

TEST_F(TouchSheetsTest, GroupRoundsItsEndRowsInsideTheBorder) {
  auto* first = new TListRow(QStringLiteral("First"), [] {});
  auto* middle = new TListRow(QStringLiteral("Middle"), [] {});
  auto* last = new TListRow(QStringLiteral("Last"), [] {});
  TGroup group({first, middle, last});
  // The expected values put the top corners first and the bottom ones last: the end rows are round
  // only on their outer side, the middle row nowhere.
  EXPECT_EQ(first->look().radii, (Radii{11, 11, 0, 0}));
  EXPECT_EQ(middle->look().radii, (Radii{0, 0, 0, 0}));
  EXPECT_EQ(last->look().radii, (Radii{0, 0, 11, 11}));
}

TEST_F(TouchSheetsTest, NavBarsSpeakTheirDotsAndShowPressAsTheirShapeAllows) {
  QList<int> selected;
  const QList<TNavItem> items = {{QStringLiteral("Library"), icons::library, std::nullopt},
                                 {QStringLiteral("Inbox"), icons::inbox, TNavDot::pending},
                                 {QStringLiteral("Notes"), icons::stickyNote, TNavDot::unread}};
  auto* bar = new TBottomBar(items, 0, [&](int i) { selected << i; });
  auto* rail = new TRail(items, 0, [&](int i) { selected << i; });
  Stage barStage(bar, QSize(390, 59));
  Stage railStage(rail, QSize(76, 400));
  EXPECT_EQ(bar->buttons()[1]->spokenLabel(), "Inbox, changes waiting");
  EXPECT_EQ(bar->buttons()[2]->spokenLabel(), "Notes, unread");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->buttons()[1])->text(QAccessible::Name),
            "Inbox, changes waiting");
  // Three items share the width evenly: 390 / 3 = 130.
  EXPECT_EQ(bar->buttons()[0]->width(), 130);
  // The bottom bar shows no pressed colour; the rail's other items do.
  TNavButton* barItem = bar->buttons()[1];
  QTest::mousePress(barItem, Qt::LeftButton, Qt::NoModifier, barItem->rect().center());
  EXPECT_TRUE(barItem->pressed());
  EXPECT_FALSE(barItem->background().isValid());
  // The release completes a tap, so this press and the rail's below each add a 1 to the list of
  // selections checked at the end.
  QTest::mouseRelease(barItem, Qt::LeftButton, Qt::NoModifier, barItem->rect().center());
  TNavButton* railItem = rail->buttons()[1];
  QTest::mousePress(railItem, Qt::LeftButton, Qt::NoModifier, railItem->rect().center());
  EXPECT_EQ(railItem->background(), tokens().fill);
  QTest::mouseRelease(railItem, Qt::LeftButton, Qt::NoModifier, railItem->rect().center());
  EXPECT_EQ(rail->buttons()[0]->background(), TTones::light().accentTint);
  EXPECT_EQ(rail->buttons()[0]->inkColour(), tokens().accent);
  // Reads a pixel that was really painted, so the tint is checked on screen and not only in what
  // background() reports.
  EXPECT_TRUE(near(railStage.at(rail->buttons()[0]->geometry().topLeft() + QPoint(20, 4)),
                   TTones::light().accentTint, 3));
  // The current item still reports a tap.
  QTest::mouseClick(bar->buttons()[0], Qt::LeftButton);
  // One entry for the tap on the bar's second item, one for the rail's, and 0 for the tap on the
  // item that was already current.
  EXPECT_EQ(selected, (QList<int>{1, 1, 0}));
}

TEST_F(TouchSheetsTest, BackLinkAndTopBarShowOnlyWhatTheyAreGiven) {
  int backs = 0;
  auto* bar = new TTopBar(
      QStringLiteral("Library"), [&] { ++backs; }, QStringLiteral("Paper"));
  // An empty callback leaves nothing to go back to, so the bar makes no back link even though it
  // has a label for one.
  TTopBar noAction(QStringLiteral("Library"), {}, QStringLiteral("Paper"));
  EXPECT_EQ(noAction.backLink(), nullptr);
  Stage stage(bar, QSize(390, 48));
  ASSERT_NE(bar->backLink(), nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->backLink())->text(QAccessible::Name),
            "Back to Library");
  QTest::mouseClick(bar->backLink(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);
  TNoProject empty;
  EXPECT_EQ(empty.titleLabel()->text(), "No projects yet");
  EXPECT_EQ(empty.messageLabel()->text(),
            "Create a project on the web. It appears here after the next sync.");
}

}  // namespace
}  // namespace quorvel::test
