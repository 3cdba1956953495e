/*
 * Drives the welcome guide's layer, and the desktop wrapper around it, against a fake guide that
 * holds the state and logs the calls made on it. A test changes the step through the fake, which
 * notifies its listeners, then advances the fake clock by frames so the layer can measure its
 * targets and place the card. Clicks and keys travel back through callbacks into the same fake, so
 * a test compares its call list with the expected one. The desktop tests add a fake host with a
 * log of its own for navigation and messages.
 */
#include "widgets/welcome_guide.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "desktop/widgets/welcome_guide_overlay.h"
#include "models/change_notifier.h"
#include "test_support.h"
#include "widgets/welcome_guide_card.h"

namespace quorvel {
namespace {

// Model and notifier in one object: notifier() returns the fake itself, so a layer listens to the
// same instance it reads.
class FakeGuide final : public ChangeNotifier, public WelcomeGuideModel {
 public:
  // Step numbers start at 1 while stepIndex() starts at 0, so all[0] carries number 1 and index 4
  // shows step 5.
  explicit FakeGuide(test::FakeClock& clock) : _clock(clock) {
    for (int i = 1; i <= 5; ++i)
      all.append({i, QStringLiteral("Step title %1").arg(i), QStringLiteral("What step %1 shows.").arg(i)});
  }
  // Writing open or index directly tells no listener; go through set() when a layer must react.
  bool open = false;
  int index = 0;
  QList<GuideStep> all;
  // Logs what the code under test asks for, in order. set() adds nothing, so a test can arrange a
  // step and still expect an empty list.
  QStringList calls;
  std::optional<QString> project = QStringLiteral("sample-project");
  std::optional<qint64> paper = 42;
  // When filled, reopen() returns it and the guide stays as it was.
  std::optional<GuideHold> hold;

  // Both fields are written before the notification, so a listener that reads back at once sees
  // the new pair.
  void set(bool isOpen, int step) {
    open = isOpen;
    index = step;
    notifyListeners();
  }
  bool isOpen() const override { return open; }
  int stepIndex() const override { return index; }
  std::optional<QList<GuideStep>> steps(GuideForm) const override { return all; }
  void next() override {
    calls << QStringLiteral("next");
    set(open, index + 1);
  }
  // At index 0 the call is still logged and listeners still notified, but the index stays 0.
  void back() override {
    calls << QStringLiteral("back");
    set(open, std::max(0, index - 1));
  }
  void finish(GuideOutcome outcome) override {
    calls << (outcome == GuideOutcome::dismissed ? QStringLiteral("dismissed") : QStringLiteral("completed"));
    set(false, index);
  }
  std::optional<QString> sampleProjectId() const override { return project; }
  // The task starts running at the call, so "lookup" is logged at once, while the answer waits
  // until the fake clock has moved 50 ms. That gap lets a test close the guide during the lookup.
  QCoro::Task<std::optional<qint64>> loadSamplePaper() override {
    calls << QStringLiteral("lookup");
    co_await _clock.sleep(Millis(50));
    co_return paper;
  }
  std::optional<GuideHold> reopen(const QList<Project>&) override {
    calls << QStringLiteral("reopen");
    if (!hold) set(true, 0);
    return hold;
  }
  ChangeNotifier* notifier() override { return this; }

 private:
  test::FakeClock& _clock;
};

class WelcomeGuideTest : public test::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    explore = new QWidget(window.get());
    explore->setGeometry(100, 100, 200, 120);
    row = new QWidget(window.get());
    row->setGeometry(40, 300, 500, 40);
    // Children made before this call appear with the window; a widget added later needs its own
    // show() before it counts as visible.
    window->show();
    // Qt gives keyboard focus only inside the active window, and several tests read
    // QApplication::focusWidget().
    QApplication::setActiveWindow(window.get());
    new GuideAnchor(GuideAnchorId::exploreCard, explore);
    new GuideAnchor(GuideAnchorId::paperRow, row);
  }
  // The window owns its child widgets, so explore, row and any layer built on it go here, before
  // the base class tears down.
  void TearDown() override {
    window.reset();
    KitTest::TearDown();
  }
  // Wires the buttons straight to the fake with no host between, unlike DesktopWelcomeGuide. The
  // callbacks hold the guide by reference, and the window owns the returned layer.
  WelcomeGuideLayer* layer(FakeGuide& guide) {
    return new WelcomeGuideLayer(
        &guide, GuideForm::desktop, GuidePresentation::desktopCard, DesktopWelcomeGuide::targets(),
        {[&] { guide.next(); }, [&] { guide.back(); }, [&](GuideOutcome o) { guide.finish(o); }, {}},
        window.get());
  }
  // Steps one frame at a time instead of making one long jump, so work that a frame leaves for the
  // next gets its turn.
  void frames(int count = 3) {
    for (int i = 0; i < count; ++i) advance(FrameClock::kFrame);
  }
  std::unique_ptr<QWidget> window;
  QWidget* explore = nullptr;
  QWidget* row = nullptr;
};

TEST_F(WelcomeGuideTest, AnchorsRegisterWhileEnabledAndTheFirstMeasurableWins) {
  auto* hidden = new QWidget(window.get());
  hidden->setGeometry(5, 5, 30, 30);
  hidden->hide();
  auto* add = new QWidget(window.get());
  add->setGeometry(900, 20, 80, 30);
  add->show();
  auto* first = new GuideAnchor(GuideAnchorId::addPaper, hidden);
  auto* second = new GuideAnchor(GuideAnchorId::addPaper, add, false);
  // Neither anchor can answer yet: the first one's widget is hidden and the second is registered
  // as disabled.
  EXPECT_FALSE(GuideAnchor::rectIn(GuideAnchorId::addPaper, window.get()));
  second->setAnchorEnabled(true);
  EXPECT_EQ(GuideAnchor::rectIn(GuideAnchorId::addPaper, window.get()), QRectF(900, 20, 80, 30));
  delete add;  // the anchor goes with its widget
  EXPECT_FALSE(GuideAnchor::rectIn(GuideAnchorId::addPaper, window.get()));
  EXPECT_EQ(first->registeredId(), GuideAnchorId::addPaper);
}

TEST_F(WelcomeGuideTest, ClosedGuideDrawsNothingAndLeavesEscapeToThePage) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  EXPECT_FALSE(guideLayer->isVisible());
  test::key(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(guide.calls.isEmpty());
}

TEST_F(WelcomeGuideTest, FirstStepCentresItsCardFadesInAndTakesFocus) {
  FakeGuide guide(clock);
  auto* button = new QWidget(window.get());
  button->setFocusPolicy(Qt::StrongFocus);
  button->show();
  // Focus is placed before the guide opens, so there is a known widget for it to return to after
  // Escape.
  button->setFocus();
  auto* guideLayer = layer(guide);
  guide.set(true, 0);
  ASSERT_TRUE(guideLayer->isVisible());
  frames();
  ASSERT_TRUE(guideLayer->layout());
  EXPECT_TRUE(guideLayer->layout()->ready);
  EXPECT_EQ(guideLayer->layout()->placement->side, GuideSide::centre);
  EXPECT_TRUE(guideLayer->layout()->rings.isEmpty());
  EXPECT_EQ(guideLayer->card()->back(), nullptr);
  EXPECT_EQ(guideLayer->card()->leftButton()->label(), QStringLiteral("Skip guide"));
  EXPECT_EQ(guideLayer->barrierColour(), QColor(Qt::transparent));
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), guideLayer->forwardButton());
  EXPECT_EQ(guideLayer->card()->accessibleDescription(), guide.all[0].announce());
  // Escape ends the guide as dismissed, and focus goes back.
  test::key(guideLayer->forwardButton(), Qt::Key_Escape);
  EXPECT_EQ(guide.calls, QStringList{QStringLiteral("dismissed")});
  EXPECT_FALSE(guideLayer->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), button);
}

TEST_F(WelcomeGuideTest, StepRingsItsTargetAndPlacesTheCardBeside) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 1);
  frames();
  // Lets the card's movement end; until then cardRect() may differ from the placement it is
  // heading for.
  settle();
  const auto& l = *guideLayer->layout();
  ASSERT_EQ(l.rings.size(), 1);
  // The ring is the target grown by 4 pixels on each side: 100 - 4 = 96, 200 + 8 = 208 and 120 + 8
  // = 128.
  EXPECT_EQ(l.rings.first().first, QRectF(96, 96, 208, 128));
  EXPECT_EQ(l.placement->side, GuideSide::right);
  EXPECT_EQ(guideLayer->cardRect().topLeft(), l.placement->offset);
  auto* pointer = guideLayer->findChild<QWidget*>(QStringLiteral("guide-pointer"));
  ASSERT_NE(pointer, nullptr);
  test::render(guideLayer);
  EXPECT_TRUE(pointer->isVisible());
  // With the card to the right of its target, the pointer sits on the card's left edge.
  EXPECT_NEAR(pointer->geometry().center().x(), l.placement->offset.x() - 1, 1.5);
  // The target goes away: the next frame drops the ring and centres the card.
  explore->hide();
  frames();
  EXPECT_TRUE(guideLayer->layout()->rings.isEmpty());
  EXPECT_EQ(guideLayer->layout()->placement->side, GuideSide::centre);
}

TEST_F(WelcomeGuideTest, PairedRingsNeedBothTargets) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 2);
  frames();
  EXPECT_TRUE(guideLayer->layout()->rings.isEmpty());  // no paper-detail pane yet
  auto* detail = new QWidget(window.get());
  detail->setGeometry(560, 60, 600, 700);
  detail->show();
  new GuideAnchor(GuideAnchorId::paperDetail, detail);
  // No notification is sent here: advancing frames is enough for the layer to find the new anchor.
  frames();
  EXPECT_EQ(guideLayer->layout()->rings.size(), 2);
}

TEST_F(WelcomeGuideTest, BarrierClickFocusesNextWithoutClosing) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 0);
  frames();
  QCoreApplication::processEvents();
  // Opening already focuses the forward button, so focus is moved away first; otherwise the last
  // check would hold even if the click did nothing.
  guideLayer->card()->leftButton()->setFocus();
  // A centred card 360 wide in a 1200 window starts at x = 420, so (5, 5) hits the barrier.
  test::click(guideLayer, QPoint(5, 5));
  EXPECT_TRUE(guide.calls.isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), guideLayer->forwardButton());
}

TEST_F(WelcomeGuideTest, LastStepOffersDoneAndTheGuide) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 4);
  frames();
  EXPECT_EQ(guideLayer->card()->forward()->label(), QStringLiteral("Done"));
  EXPECT_EQ(guideLayer->card()->leftButton()->label(), QStringLiteral("Read the guide"));
  ASSERT_NE(guideLayer->card()->back(), nullptr);
  test::click(guideLayer->card()->back());
  EXPECT_EQ(guide.calls, QStringList{QStringLiteral("back")});
}

TEST_F(WelcomeGuideTest, ReducedMotionMakesTheCardJumpAndKeepsThePulseStill) {
  FrameClock::instance().setReducedMotion(true);
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 1);
  frames();
  QCoreApplication::processEvents();
  // Compared without settle(), since the card must already be at its place.
  EXPECT_EQ(guideLayer->cardRect().topLeft(), guideLayer->layout()->placement->offset);
  EXPECT_EQ(guideLayer->pulse(), 0);
  // The frame clock is shared, so the setting is put back for later tests. The checks above are
  // EXPECT ones, which carry on after a failure and still reach this line.
  FrameClock::instance().setReducedMotion(false);
}

TEST_F(WelcomeGuideTest, PulseRunsTwiceWhenAStepAppears) {
  FakeGuide guide(clock);
  auto* guideLayer = layer(guide);
  guide.set(true, 1);
  frames();
  QCoreApplication::processEvents();
  advance(Millis(800));
  EXPECT_GT(guideLayer->pulse(), 0.3);
  // 800 + 3200 = 4000 ms after the first check began, the pulse must be back at rest.
  advance(Millis(3200));
  EXPECT_EQ(guideLayer->pulse(), 0);
}

// Navigation, web pages and messages share one list, so their order is checked together; the
// guide's calls are logged apart from them.
class FakeGuideHost final : public DesktopGuideHost {
 public:
  explicit FakeGuideHost(FakeGuide* guide) : _guide(guide) {}
  QStringList calls;
  // Set by the test alone; goToProjects() logs the call without changing it.
  bool onProjects = false;
  WelcomeGuideModel* guide() override { return _guide; }
  QList<Project> projects() const override { return {}; }
  bool showingProjects() const override { return onProjects; }
  void goToProjects() override { calls << QStringLiteral("projects"); }
  // Logs "library sample-project 42", or "-" in place of the number when there is no paper.
  void goToLibrary(const QString& project, std::optional<qint64> paper) override {
    calls << QStringLiteral("library %1 %2")
                 .arg(project)
                 .arg(paper ? QString::number(*paper) : QStringLiteral("-"));
  }
  void openWebPage(const QString& path) override { calls << path; }
  void showMessage(const QString& message) override { calls << message; }

 private:
  FakeGuide* _guide;
};

TEST_F(WelcomeGuideTest, DesktopNextOpensTheSampleLibraryBeforeMovingOn) {
  FakeGuide guide(clock);
  FakeGuideHost host(&guide);
  auto* desktop = new DesktopWelcomeGuide(&host, window.get());
  guide.set(true, 1);
  frames();
  test::click(desktop->card()->forward());
  // Only the lookup has happened so far: the step must not change until the paper is known.
  EXPECT_EQ(guide.calls, QStringList{QStringLiteral("lookup")});
  advance(Millis(50));
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("library sample-project 42")});
  EXPECT_EQ(guide.calls.last(), QStringLiteral("next"));
}

TEST_F(WelcomeGuideTest, ClosingWhileTheSamplePaperLoadsNavigatesNowhere) {
  FakeGuide guide(clock);
  FakeGuideHost host(&guide);
  auto* desktop = new DesktopWelcomeGuide(&host, window.get());
  guide.set(true, 1);
  frames();
  test::click(desktop->card()->forward());
  // Closes the guide inside the 50 ms lookup, so the answer arrives for a guide that is no longer
  // open.
  guide.set(false, 1);
  advance(Millis(50));
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_FALSE(guide.calls.contains(QStringLiteral("next")));
}

TEST_F(WelcomeGuideTest, DesktopBackFromThePaperStepReturnsToProjectsFirst) {
  FakeGuide guide(clock);
  FakeGuideHost host(&guide);
  auto* desktop = new DesktopWelcomeGuide(&host, window.get());
  guide.set(true, 2);
  frames();
  test::click(desktop->card()->back());
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("projects")});
  EXPECT_EQ(guide.calls, QStringList{QStringLiteral("back")});
}

TEST_F(WelcomeGuideTest, ReadTheGuideOpensTheDocsAndCompletes) {
  FakeGuide guide(clock);
  FakeGuideHost host(&guide);
  auto* desktop = new DesktopWelcomeGuide(&host, window.get());
  guide.set(true, 4);
  frames();
  test::click(desktop->card()->leftButton());
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("/docs/getting-started/")});
  EXPECT_EQ(guide.calls, QStringList{QStringLiteral("completed")});
}

// Covers three cases in turn: held back gives a message, free gives a move to projects, and free
// while already on projects gives no host call.
TEST_F(WelcomeGuideTest, ReopeningSaysWhyItWaitsOrGoesToProjects) {
  FakeGuide guide(clock);
  FakeGuideHost host(&guide);
  guide.hold = GuideHold::offline;
  DesktopWelcomeGuide::reopen(host);
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("The welcome guide opens once you’re back online")});
  guide.hold.reset();
  host.calls.clear();
  DesktopWelcomeGuide::reopen(host);
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("projects")});
  host.onProjects = true;
  host.calls.clear();
  DesktopWelcomeGuide::reopen(host);
  EXPECT_TRUE(host.calls.isEmpty());
}

}  // namespace
}  // namespace quorvel
