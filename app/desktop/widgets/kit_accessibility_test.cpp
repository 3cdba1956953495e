// The kit as assistive technology reaches it: each control is found in the
// accessibility tree by role and name from the window down, and operated
// through its accessible actions and value, never through the widget.

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/shell/native_title_strip.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_panes.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/tag_chip.h"
#include "models/change_notifier.h"
#include "test_support.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"
#include "widgets/welcome_guide_card.h"

namespace quorvel {
namespace {

// The same name the widgets compare with in doAccessibleAction; a different string would be
// ignored by them.
const QString kPress = QAccessibleActionInterface::pressAction();

// Gives each test a window of 900 by 600 with a column layout. A test adds its controls to the
// column, calls show and then looks them up with find, which searches from the window down.
class KitAccessibilityTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(900, 600);
    // The window owns the layout, so this pointer is valid only until TearDown destroys the
    // window.
    column = new QVBoxLayout(window.get());
  }
  void TearDown() override {
    // The window and its controls go first, while what the base fixture set up is still in place.
    window.reset();
    KitTest::TearDown();
  }
  // Makes the window active so that its widgets can hold keyboard focus, then runs the pending
  // events so that the layout has settled before the tree is searched.
  void show() {
    window->show();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }
  // Gives null when nothing matches. Tests use that both ways: they assert on it before using a
  // node, and compare with it to show that something cannot be reached.
  QAccessibleInterface* find(QAccessible::Role role, const QString& name) const {
    return test::findAccessible(window.get(), role, name);
  }

  std::unique_ptr<QWidget> window;
  QVBoxLayout* column = nullptr;
};

// One control of the kit that a click runs: built with a counter as its
// action, then pressed through the accessibility tree.
struct AccessiblePressCase {
  const char* name;
  QAccessible::Role role;
  // The accessible name to search for, which need not be a text the control paints.
  QString label;
  // Receives the counting action and returns a control without a parent, which the window's column
  // then adopts.
  std::function<QWidget*(std::function<void()>)> build;
};

// Joins the window fixture with the table of cases, so that each case gets its own window.
class KitPressTest : public KitAccessibilityTest,
                     public ::testing::WithParamInterface<AccessiblePressCase> {};

TEST_P(KitPressTest, ThePressActionRunsTheControl) {
  int presses = 0;
  // The control has to be in the window before show, because the search starts at the window.
  column->addWidget(GetParam().build([&] { ++presses; }));
  show();
  QAccessibleInterface* node = find(GetParam().role, GetParam().label);
  ASSERT_NE(node, nullptr) << "not in the accessibility tree";
  ASSERT_TRUE(test::runAccessibleAction(node, kPress)) << "offers no press action";
  // Exactly one: an action that ran twice for a single press would fail as well.
  EXPECT_EQ(presses, 1);
}

// A new control needs only a row here. The folded strip is built without a label on purpose of the
// search: its caption would take the tooltip as its name too, and two buttons would answer to
// "Show papers".
INSTANTIATE_TEST_SUITE_P(
    Controls, KitPressTest,
    ::testing::Values(
        AccessiblePressCase{"PushButton", QAccessible::Button, "Continue in browser",
                            [](auto run) { return new DButton(QStringLiteral("Continue in browser"), run); }},
        AccessiblePressCase{"IconButton", QAccessible::Button, "Copy the citation key",
                            [](auto run) {
                              return new DIconButton(icons::copy, QStringLiteral("Copy the citation key"),
                                                     run);
                            }},
        AccessiblePressCase{"Link", QAccessible::Link, "Invite",
                            [](auto run) { return new DLink(QStringLiteral("Invite"), run); }},
        AccessiblePressCase{
            "NavRow", QAccessible::Button, "Attention survey",
            [](auto run) { return new NavRow(QStringLiteral("Attention survey"), false, run); }},
        AccessiblePressCase{"FoldedStripButton", QAccessible::Button, "Show papers",
                            [](auto run) { return new FoldedStrip(run, QStringLiteral("Show papers")); }},
        AccessiblePressCase{"TagChip", QAccessible::Button, "Methods",
                            [](auto run) {
                              auto* chip = new DTagChip(QStringLiteral("Methods"));
                              // The tap belongs to the chip itself, so this case finds it by the
                              // chip's own text.
                              chip->setOnTap(run);
                              return chip;
                            }},
        AccessiblePressCase{"TagChipRemove", QAccessible::Button, "Remove tag",
                            [](auto run) {
                              auto* chip = new DTagChip(QStringLiteral("Methods"));
                              // Removing is a button of its own with its own name, so this case
                              // searches for "Remove tag" and not for the chip's text.
                              chip->setOnRemove(run);
                              return chip;
                            }},
        AccessiblePressCase{"Toggle", QAccessible::CheckBox, "Keep offline",
                            [](auto run) {
                              // The toggle reports its new state, while the counter takes no
                              // argument, so the lambda drops the value.
                              auto* toggle = new DToggle(false, [run](bool) { run(); });
                              // No text is passed to the toggle's constructor; the name it is
                              // found by is given here.
                              toggle->setSemanticLabel(QStringLiteral("Keep offline"));
                              return toggle;
                            }}),
    test::CaseName());

TEST_F(KitAccessibilityTest, ADisabledOrBusyButtonOffersNoPress) {
  // No action is passed, and that alone makes the button disabled.
  auto* idle = new DButton(QStringLiteral("Cancel"));
  // The action is there but must not run, so it fails the test if it does. This separates a busy
  // button from one that merely has nothing to do.
  auto* busy = new DButton(QStringLiteral("Sign out"), [] { FAIL() << "a busy button ran"; });
  busy->setBusy(true);
  column->addWidget(idle);
  column->addWidget(busy);
  show();
  EXPECT_FALSE(test::runAccessibleAction(find(QAccessible::Button, QStringLiteral("Cancel")), kPress));
  QAccessibleInterface* signOut = find(QAccessible::Button, QStringLiteral("Sign out"));
  ASSERT_NE(signOut, nullptr);
  // A busy button stays in the tree and is marked disabled, so it can still be found and read.
  EXPECT_TRUE(signOut->state().disabled);
  EXPECT_FALSE(test::runAccessibleAction(signOut, kPress));
}

TEST_F(KitAccessibilityTest, MenuEntriesAreItemsThatChooseAndDisabledOnesDoNot) {
  auto* anchor = new DButton(QStringLiteral("More"), [] {});
  column->addWidget(anchor);
  show();
  // Declared before the menu, whose entries refer to it, so it outlives them.
  QStringList chosen;
  // Covers the kinds of entry: a normal one, a dividing rule, a disabled one without an action,
  // and one marked as dangerous.
  DMenu menu({{.label = QStringLiteral("Rename"), .onSelected = [&] { chosen << QStringLiteral("rename"); }},
              DMenuItem::rule(),
              {.label = QStringLiteral("Applies to the next question only"), .enabled = false},
              {.label = QStringLiteral("Delete"),
               .onSelected = [&] { chosen << QStringLiteral("delete"); },
               .danger = true}},
             {.title = QStringLiteral("Attention is all you need"), .width = 240});
  // Opened after show, since the menu takes its place from an anchor that has to be laid out
  // first.
  menu.open(anchor);
  // The menu's title serves as the accessible name of the popup.
  ASSERT_NE(find(QAccessible::PopupMenu, QStringLiteral("Attention is all you need")), nullptr);
  QAccessibleInterface* info =
      find(QAccessible::MenuItem, QStringLiteral("Applies to the next question only"));
  ASSERT_NE(info, nullptr);
  // A disabled entry is not left out of the tree: its text can be read, but pressing it is
  // refused.
  EXPECT_TRUE(info->state().disabled);
  EXPECT_FALSE(test::runAccessibleAction(info, kPress));
  QAccessibleInterface* remove = find(QAccessible::MenuItem, QStringLiteral("Delete"));
  ASSERT_NE(remove, nullptr);
  // Entries are 10 narrower than the menu's width of 240, so 230. The height may differ by 1.
  EXPECT_EQ(remove->rect().width(), 240 - 10);
  EXPECT_NEAR(remove->rect().height(), 32, 1);
  ASSERT_TRUE(test::runAccessibleAction(remove, kPress));
  // Comparing the whole list shows that "Rename" did not run along with it.
  EXPECT_EQ(chosen, QStringList{QStringLiteral("delete")});
  EXPECT_FALSE(menu.isOpen()) << "choosing closes the menu";
}

TEST_F(KitAccessibilityTest, ThePaneResizerIsASliderWithAValueAndSteps) {
  // The callbacks only record. The resizer does not take a new width by itself, so the test plays
  // the page's part and passes each one back with setPaneWidth.
  QList<double> changed, committed;
  auto* resizer = new PaneResizer(
      new QWidget, 300, 220, 310, PaneEdge::left, QStringLiteral("Resize the assistant"),
      [&](double w) { changed << w; }, [&](double w) { committed << w; });
  column->addWidget(resizer);
  show();
  QAccessibleInterface* handle = find(QAccessible::Slider, QStringLiteral("Resize the assistant"));
  ASSERT_NE(handle, nullptr);
  QAccessibleValueInterface* value = handle->valueInterface();
  ASSERT_NE(value, nullptr) << "no value interface";
  EXPECT_EQ(value->currentValue().toDouble(), 300);
  EXPECT_EQ(value->minimumValue().toDouble(), 220);
  EXPECT_EQ(value->maximumValue().toDouble(), 310);
  // The step offered to assistive technology is the resizer's kStep, the same as for the arrow
  // keys.
  EXPECT_EQ(value->minimumStepSize().toDouble(), 16);

  // Increase widens a left-edge pane too, up to its limit.
  ASSERT_TRUE(test::runAccessibleAction(handle, QAccessibleActionInterface::increaseAction()));
  // 300 + 16 = 316 is held to the maximum of 310.
  EXPECT_EQ(committed, QList<double>{310});
  // Without this the slider would still read 300, and the decrease below would give 284 instead of
  // 294.
  resizer->setPaneWidth(310);
  EXPECT_EQ(value->currentValue().toDouble(), 310);
  ASSERT_TRUE(test::runAccessibleAction(handle, QAccessibleActionInterface::decreaseAction()));
  EXPECT_EQ(committed.last(), 294);
  resizer->setPaneWidth(294);
  // Setting a value goes through the same step code: from 294 to 100 is a step of -194, and the
  // result is held to the minimum of 220.
  value->setCurrentValue(100);
  EXPECT_EQ(changed.last(), 220) << "a new value is held to the limits";
  // A value set directly is committed at once, as there is no drag whose end could do it.
  EXPECT_EQ(committed.last(), 220);
}

TEST_F(KitAccessibilityTest, NavigationCardAndDialogTitlesAreHeadings) {
  // The entries are keyed by number, and the 1 after the list picks "Profile" as the current one.
  column->addWidget(new SideNav<int>(QStringLiteral("Settings"), QStringLiteral("This account only."),
                                     {{1, QStringLiteral("Profile")}, {2, QStringLiteral("Security")}}, 1,
                                     [](int) {}));
  column->addWidget(new DSectionCard(QStringLiteral("Members"), {new TextLabel(QStringLiteral("Ada"))}));
  show();
  EXPECT_NE(find(QAccessible::Heading, QStringLiteral("Settings")), nullptr);
  EXPECT_NE(find(QAccessible::Heading, QStringLiteral("Members")), nullptr);
  // The dialog is already open when the call returns, and the result stays pending until it is
  // answered. It is kept so that it can be awaited after the press.
  auto confirm = confirmDialog(window.get(), QStringLiteral("Delete this note?"), QStringLiteral("Gone."),
                               QStringLiteral("Delete note"), true);
  EXPECT_NE(find(QAccessible::Heading, QStringLiteral("Delete this note?")), nullptr);
  ASSERT_TRUE(test::runAccessibleAction(find(QAccessible::Button, QStringLiteral("Delete note")), kPress));
  // Pressing the confirming button settles the pending answer as true.
  EXPECT_TRUE(test::await(std::move(confirm)));
}

TEST_F(KitAccessibilityTest, TheCaptionButtonsCanBeFocusedAndPressedButAreNoTabStops) {
  auto* strip = new NativeTitleStrip(nullptr, QStringLiteral("Quorvel"));
  column->addWidget(strip);
  auto* page = new DButton(QStringLiteral("Continue in browser"), [] {});
  column->addWidget(page);
  show();
  QAccessibleInterface* maximise = find(QAccessible::Button, QStringLiteral("Maximise"));
  ASSERT_NE(maximise, nullptr);
  // Focusable and yet no tab stop: assistive technology can put focus here, while the Tab key
  // passes by, as the loop below checks.
  EXPECT_TRUE(maximise->state().focusable);
  ASSERT_TRUE(test::runAccessibleAction(maximise, QAccessibleActionInterface::setFocusAction()));
  // Checked on the widget itself, to show that the accessible action moved the real keyboard
  // focus.
  EXPECT_TRUE(strip->button(NativeTitleStrip::Button::maximise)->hasFocus());
  ASSERT_TRUE(test::runAccessibleAction(maximise, kPress));
  // Lets the change of window state arrive before the window and the button's name are checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isMaximized());
  // The same button is renamed once the window is maximised, so a search for "Maximise" would no
  // longer describe it.
  EXPECT_NE(find(QAccessible::Button, QStringLiteral("Restore")), nullptr);

  // Starts from the page's own button, so that Tab would enter the strip if its buttons took part
  // in the tab order.
  page->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 3; ++i) {
    // Each key goes to whichever widget has focus by then, so the loop follows the focus from stop
    // to stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_FALSE(strip->isAncestorOf(QApplication::focusWidget())) << "Tab never lands on a caption button";
  }
}

// A guide model held in memory with five steps. Only next and finish change it; back does nothing,
// and there is no sample project, paper or hold to offer. It is its own notifier, so the guide
// layer hears of changes from the same object it reads.
class OpenGuide final : public ChangeNotifier, public WelcomeGuideModel {
 public:
  bool isOpen() const override { return open; }
  int stepIndex() const override { return index; }
  std::optional<QList<GuideStep>> steps(GuideForm) const override {
    QList<GuideStep> list;
    // Steps are numbered from 1 while index counts from 0, so index 0 stands for "Step title 1".
    for (int i = 1; i <= 5; ++i)
      list.append({i, QStringLiteral("Step title %1").arg(i), QStringLiteral("Body.")});
    return list;
  }
  void next() override {
    // The state changes before the listeners are told, because they read it back from the model;
    // finish keeps the same order.
    ++index;
    notifyListeners();
  }
  void back() override {}
  void finish(GuideOutcome) override {
    open = false;
    notifyListeners();
  }
  std::optional<QString> sampleProjectId() const override { return std::nullopt; }
  QCoro::Task<std::optional<qint64>> loadSamplePaper() override { co_return std::nullopt; }
  std::optional<GuideHold> reopen(const QList<Project>&) override { return std::nullopt; }
  ChangeNotifier* notifier() override { return this; }
  // Public, so that the test can read the state directly.
  bool open = true;
  int index = 0;
};

TEST_F(KitAccessibilityTest, TheGuideHidesThePageBeneathUntilItCloses) {
  auto* addPaper = new DButton(QStringLiteral("Add paper"), [] {});
  column->addWidget(addPaper);
  OpenGuide guide;
  GuideActions actions;
  // The guide's buttons call these actions rather than the model, so they are tied back to it
  // here.
  actions.next = [&] { guide.next(); };
  actions.finish = [&](GuideOutcome outcome) { guide.finish(outcome); };
  // One default target for each of the five steps. The layer is a child of the window and lies
  // over the column instead of being part of it.
  new WelcomeGuideLayer(&guide, GuideForm::desktop, GuidePresentation::desktopCard, QList<GuideTarget>(5),
                        actions, window.get());
  show();
  // Runs three frames of the clock so that the guide is in place before the tree is searched.
  for (int i = 0; i < 3; ++i) advance(FrameClock::kFrame);
  // The button still exists and sits in the layout, but it must not be reachable from the window
  // while the guide is open.
  EXPECT_EQ(find(QAccessible::Button, QStringLiteral("Add paper")), nullptr)
      << "the page is reachable under the guide";
  // The heading joins the count and the title into one name, and index 0 is read as step 1.
  EXPECT_NE(find(QAccessible::Heading, QStringLiteral("Step 1 of 5, Step title 1")), nullptr);
  // The heading already says the count, so the painted caption is kept out of the tree and not
  // read twice.
  EXPECT_EQ(find(QAccessible::StaticText, QStringLiteral("1 OF 5")), nullptr)
      << "the count caption is hidden";
  QAccessibleInterface* next = find(QAccessible::Button, QStringLiteral("Welcome guide Next"));
  ASSERT_TRUE(test::runAccessibleAction(next, kPress));
  EXPECT_EQ(guide.index, 1);
  // Skipping runs finish, which closes the model and notifies the layer.
  ASSERT_TRUE(test::runAccessibleAction(find(QAccessible::Button, QStringLiteral("Skip guide")), kPress));
  QCoreApplication::processEvents();
  QAccessibleInterface* page = find(QAccessible::Button, QStringLiteral("Add paper"));
  ASSERT_NE(page, nullptr) << "the page comes back once the guide closes";
  // The very same button is back in the tree, not a new one built in its place.
  EXPECT_EQ(page->object(), addPaper);
}

}  // namespace
}  // namespace quorvel
