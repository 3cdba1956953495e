/*
 * Drives ChromePopover, its controller, header and menu rows through real widgets in a shown 800
 * by 600 window. The fixture sets up the window with a trigger and a second focusable button, and
 * make() attaches a popover whose builder records what it built and which row ran. Most tests open
 * the popover, call endFrame() so that the delayed focus move happens, then send keys or presses
 * and check focus, open state and the recorded choices. The height and placement checks call
 * static functions and need no open panel.
 */
#include "desktop/shell/chrome_popover.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

class ChromePopoverTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    trigger = new QPushButton(QStringLiteral("Account"), window.get());
    trigger->setGeometry(600, 20, 120, 30);
    before = new QPushButton(QStringLiteral("Before"), window.get());
    before->setGeometry(20, 20, 80, 30);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The popover goes first, while the trigger it was attached to still exists, and the window goes
  // before the base fixture is torn down.
  void TearDown() override {
    popover.reset();
    window.reset();
    KitTest::TearDown();
  }
  void make(ChromePopoverController* controller = nullptr) {
    popover = std::make_unique<ChromePopover>(
        trigger,
        [this](QWidget* parent, std::function<void()> close) -> QWidget* {
          ++builds;
          auto* content = new QWidget(parent);
          auto* column = new QVBoxLayout(content);
          for (const char* label : {"Profile", "Settings"}) {
            // The row starts without a parent; adding it to the column hands it to `content`, so
            // it is destroyed with the panel. `label` points at a string literal and stays valid
            // when the callback runs after the loop.
            auto* row = new ChromeMenuRow(QString::fromLatin1(label), icons::user, [this, close, label] {
              close();
              chosen << QString::fromLatin1(label);
            });
            column->addWidget(row);
            rows << row;
          }
          // The empty callback is what disables this row: enabledRow() is true only while a
          // callback is set.
          disabled = new ChromeMenuRow(QStringLiteral("Sign out"), icons::logOut, {});
          column->addWidget(disabled);
          return content;
        },
        ChromePopoverOptions{264, true, false, 8, QMargins(6, 6, 6, 6), QStringLiteral("Account")},
        controller);
  }
  // Lets work queued for the event loop run, such as the focus move that follows an opening. Tests
  // that send keys to the focused widget need this first.
  static void endFrame() { QCoreApplication::processEvents(); }

  std::unique_ptr<QWidget> window;
  QPushButton* trigger = nullptr;
  QPushButton* before = nullptr;
  std::unique_ptr<ChromePopover> popover;
  // Grows with each build and is not cleared: after a second opening indexes 0 and 1 still mean
  // the first panel's rows, and the new ones are at 2 and 3. The QPointers turn null once their
  // rows are destroyed.
  QList<QPointer<ChromeMenuRow>> rows;
  QPointer<ChromeMenuRow> disabled;
  QStringList chosen;
  int builds = 0;
};

// The focus starts on `before` rather than on the trigger, so the check after Escape shows that
// the earlier focus is restored, not simply given to the trigger.
TEST_F(ChromePopoverTest, TheFocusMovesInWhileOpenByArrowsAndGoesBackOnEscape) {
  make();
  before->setFocus();
  popover->toggle();
  popover->open();  // already open: nothing changes, the focus is not taken twice
  ASSERT_TRUE(popover->isOpen());
  EXPECT_EQ(builds, 1);
  endFrame();
  ASSERT_TRUE(rows.at(0)->hasFocus()) << "the focus goes into the panel after the frame";
  // Anchored at the trigger's right edge, 8 below it.
  const QRect panel(popover->panel()->mapTo(window.get(), QPoint()), popover->panel()->size());
  // QRect::right() and bottom() name the last pixel inside. The trigger covers y 20 to 49, so the
  // panel's top is 49 + 1 + 8 = 58, and both right edges are at 719.
  EXPECT_EQ(panel.right(), trigger->geometry().right());
  EXPECT_EQ(panel.top(), trigger->geometry().bottom() + 1 + 8);
  EXPECT_EQ(panel.width(), 264);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(rows.at(1)->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(rows.at(0)->hasFocus()) << "the disabled row takes no focus; the focus wraps";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(popover->isOpen());
  EXPECT_TRUE(before->hasFocus());

  // Each opening builds the content afresh; Enter runs the focused row after closing.
  popover->open();
  endFrame();
  EXPECT_EQ(builds, 2);
  // The new panel's focus starts on "Profile", so one Down reaches "Settings".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(chosen, QStringList{"Settings"});
  EXPECT_FALSE(popover->isOpen());
}

TEST_F(ChromePopoverTest, APressOutsideClosesAndAFocusThatLeftTheTreeIsNotRestored) {
  make();
  // This widget holds the focus at the opening, which makes it the one to return to, and it is
  // deleted while the panel is still open.
  auto* gone = new QPushButton(QStringLiteral("Gone"), window.get());
  gone->setGeometry(200, 200, 80, 30);
  gone->show();
  gone->setFocus();
  popover->open();
  endFrame();
  // A press on the panel keeps it open.
  QTest::mouseClick(rows.at(1)->parentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_TRUE(popover->isOpen());
  delete gone;
  before->setFocus();
  // The panel is 264 wide and ends at x 719, so it starts at 456; a press at x 300 misses both it
  // and the trigger.
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 500));
  EXPECT_FALSE(popover->isOpen());
  EXPECT_TRUE(before->hasFocus()) << "the remembered widget is gone: the focus stays where it is";
}

TEST_F(ChromePopoverTest, AControllerOpensAndClosesOnlyTheAttachedPopover) {
  ChromePopoverController loose;
  // With no popover attached both calls must do nothing, not crash.
  loose.open();
  loose.close();
  EXPECT_EQ(loose.attached(), nullptr);

  ChromePopoverController controller;
  make(&controller);
  controller.open();
  EXPECT_TRUE(popover->isOpen());
  controller.close();
  EXPECT_FALSE(popover->isOpen());
  // Handing the popover to another controller has to detach the first one, whose open() then has
  // no effect. Destroying the popover clears the second one's pointer too.
  ChromePopoverController other;
  popover->setController(&other);
  EXPECT_EQ(controller.attached(), nullptr);
  controller.open();
  EXPECT_FALSE(popover->isOpen());
  popover.reset();
  EXPECT_EQ(other.attached(), nullptr);
}

TEST_F(ChromePopoverTest, ThePanelHeightStaysWithinTheRoomAndNeverBelowZero) {
  struct Case {
    double top, height, window, gap;
    bool above;
    double expected;
  };
  // Below the trigger the room is window - top - height - gap - 8: 720 - 20 - 30 - 8 - 8 = 654,
  // cut to 640; a top of 600 gives 74, and 700 gives -26, raised to 0. Above it is top - gap - 8:
  // 100 - 6 - 8 = 86, and 4 - 14 is raised to 0.
  for (const Case& c : QList<Case>{{20, 30, 720, 8, false, 640},
                                   {600, 30, 720, 8, false, 74},
                                   {700, 30, 720, 8, false, 0},
                                   {100, 30, 720, 6, true, 86},
                                   {4, 30, 720, 6, true, 0}})
    EXPECT_DOUBLE_EQ(ChromePopover::maxHeight(c.top, c.height, c.window, c.gap, c.above), c.expected)
        << c.top << (c.above ? " above" : " below");
  const QRect above =
      ChromePopover::placement(QRect(100, 400, 50, 30), QSize(800, 600), 240, 100, 6, false, true);
  // Opening above puts the panel's end 6 pixels over the trigger's top, so it starts at 294;
  // without alignEnd the left edges match.
  EXPECT_EQ(above, QRect(100, 400 - 6 - 100, 240, 100));
}

// The panel is a raised surface: its shadow is drawn outside the box, not cut
// at the box's edge, and content reaching the edge is clipped to the rounded
// corners instead of covering them square.
TEST_F(ChromePopoverTest, ThePanelCastsAShadowAndClipsItsContentToTheRoundedCorners) {
  popover = std::make_unique<ChromePopover>(
      trigger,
      [](QWidget* parent, std::function<void()>) -> QWidget* {
        auto* fill = new QWidget(parent);
        fill->setAutoFillBackground(true);
        QPalette palette = fill->palette();
        palette.setColor(QPalette::Window, Qt::red);
        fill->setPalette(palette);
        // A plain QWidget has no size hint of its own, so the minimum height gives the panel
        // something to show. The zero padding below lets the red reach the corners.
        fill->setMinimumHeight(120);
        return fill;
      },
      ChromePopoverOptions{240, true, false, 8, QMargins(0, 0, 0, 0), QStringLiteral("Filled")});
  popover->open();
  endFrame();
  QWidget* panel = popover->panel();
  QWidget* frame = panel->parentWidget();
  ASSERT_NE(frame, window.get());
  const QPoint at = panel->mapTo(frame, QPoint());
  ASSERT_GT(at.x(), 0) << "the frame reaches past the box for the shadow";
  const QImage image = frame->grab().toImage();
  const double ratio = image.devicePixelRatio();
  // The grabbed image is in device pixels while the points are logical ones; at a ratio of 2 the
  // point (10, 5) is read at (20, 10).
  const auto pixel = [&](QPoint p) { return image.pixelColor((QPointF(p) * ratio).toPoint()); };
  const QRect box(at, panel->size());
  EXPECT_EQ(pixel(box.center()), QColor(Qt::red));
  EXPECT_NE(pixel(box.topLeft() + QPoint(1, 1)), QColor(Qt::red)) << "the corner is rounded off";
  EXPECT_NE(pixel(box.bottomRight() - QPoint(1, 1)), QColor(Qt::red));
  EXPECT_GT(pixel(QPoint(box.center().x(), box.bottom() + 3)).alpha(), 0) << "a shadow below the box";
}

TEST_F(ChromePopoverTest, TheHeaderCentresItsTitleWithTheViewsBesideIt) {
  auto* dot = new QWidget;
  dot->setFixedSize(8, 8);
  auto* close = new QPushButton(QStringLiteral("Close"));
  close->setFixedSize(26, 26);
  // The header is on the stack but has the window as parent. It is destroyed at the end of the
  // test, before TearDown() deletes the window, and so leaves the window's children in time.
  ChromePopoverHeader header(QStringLiteral("In this project now"), dot, close, window.get());
  header.resize(296, ChromePopoverHeader::kHeight);
  header.show();
  QCoreApplication::processEvents();
  auto* title = header.findChild<TextLabel*>();
  ASSERT_NE(title, nullptr);
  // The last pixel row is left out for the rule below the title: (36 - 1) / 2 = 17. The tolerance
  // of 1 covers rounding, as a 26-pixel view at y 4 spans 4 to 29 and QRect::center() gives 16.
  const int middle = (header.height() - 1) / 2;
  for (QWidget* part : {static_cast<QWidget*>(title), dot, static_cast<QWidget*>(close)})
    EXPECT_NEAR(part->geometry().center().y(), middle, 1) << part->metaObject()->className();
  EXPECT_LT(dot->geometry().right(), title->geometry().left());
  EXPECT_LT(title->geometry().right(), close->geometry().left());
}

TEST_F(ChromePopoverTest, ADisabledRowNeitherTakesTheFocusNorRuns) {
  make();
  popover->open();
  endFrame();
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(disabled->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(disabled, Qt::LeftButton);
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_TRUE(popover->isOpen());
  // The selected mark must also reach assistive tools, which read it from the accessible state.
  rows.at(0)->setSelected(true);
  EXPECT_TRUE(rows.at(0)->accessibleState().selected);
}

}  // namespace
}  // namespace quorvel
