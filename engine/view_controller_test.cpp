#include "engine/view_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/testing/test_app.h"
#include "test_support.h"

namespace quorvel::engine {
namespace {

EngineProject testProject() {
  auto project = EngineProject::fromDataFolder(QStringLiteral("data"));
  // The second argument contains spaces and a colon, so splitting or rewriting it on the way to
  // the entry would fail the comparison.
  project.entryArguments = {QStringLiteral("--background"), QStringLiteral("C:/My Papers/a b.pdf")};
  return project;
}

TEST(EngineProject, PathsStayRelativeToTheDataFolder) {
  const auto project = EngineProject::fromDataFolder(QStringLiteral("data"));
  EXPECT_EQ(project.assetsPath, QStringLiteral("data/assets"));
  EXPECT_EQ(project.icuDataPath, QStringLiteral("data/icudtl.dat"));
  EXPECT_EQ(project.aotLibraryPath, QStringLiteral("data/app.so"));
  EXPECT_TRUE(project.entrypoint.isEmpty());
}

TEST(ViewController, RunsTheEntryOnTheNextTurnWithTheProjectsArguments) {
  test::TestApp app;
  const int before = app.startCount();
  ViewController controller(1280, 800, testProject(), test::testAppFolder());
  ASSERT_NE(controller.engine(), nullptr);
  ASSERT_NE(controller.view(), nullptr);
  EXPECT_EQ(controller.view()->size(), QSize(1280, 800));
  // Not inside the constructor: the host registers its plug-ins first.
  EXPECT_EQ(app.startCount(), before);

  ASSERT_TRUE(test::waitUntil([&] { return app.startCount() == before + 1; }));
  const auto* start = app.lastStart();
  EXPECT_EQ(start->arguments, testProject().entryArguments);
  EXPECT_EQ(start->assetsPath, QDir(test::testAppFolder()).absoluteFilePath(QStringLiteral("data/assets")));
  EXPECT_EQ(start->messenger, &controller.engine()->messenger());
  EXPECT_EQ(start->view, controller.view());
  EXPECT_NE(controller.view()->findChild<QLabel*>(), nullptr);
}

TEST(ViewController, EntryDoesNotRunWhenTheControllerIsGoneFirst) {
  test::TestApp app;
  const int before = app.startCount();
  { ViewController controller(10, 10, testProject(), test::testAppFolder()); }
  // Gives a timer that outlived the controller its chance to fire; without this turn the unchanged
  // count would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(app.startCount(), before);
}

TEST(ViewController, WithoutApplicationCodeThereIsNoEngineAndNoView) {
  ViewController missing(100, 100, testProject(),
                         QDir::tempPath() + QStringLiteral("/no-such-quorvel-folder"));
  EXPECT_EQ(missing.engine(), nullptr);
  EXPECT_EQ(missing.view(), nullptr);

  auto project = testProject();
  // The library is present this time, but it exports no such symbol.
  project.entrypoint = QStringLiteral("no_such_entry");
  ViewController noEntry(100, 100, project, test::testAppFolder());
  EXPECT_EQ(noEntry.engine(), nullptr);
  // A null event is fine here, as the missing engine ends the check before the event is used.
  EXPECT_FALSE(noEntry.offerWindowEvent(nullptr));
  noEntry.forceRedraw();  // harmless without a view
}

TEST(ViewController, WindowEventsGoToTheDelegatesInOrder) {
  ViewController controller(10, 10, testProject(), test::testAppFolder());
  ASSERT_NE(controller.engine(), nullptr);
  QEvent close(QEvent::Close);
  QEvent show(QEvent::Show);
  std::vector<int> seen;
  controller.engine()->addWindowEventDelegate([&](QEvent* e) {
    seen.push_back(1);
    return e->type() == QEvent::Close;
  });
  const int second = controller.engine()->addWindowEventDelegate([&](QEvent*) {
    seen.push_back(2);
    return false;
  });
  EXPECT_TRUE(controller.offerWindowEvent(&close));
  EXPECT_FALSE(controller.offerWindowEvent(&show));
  controller.engine()->removeWindowEventDelegate(second);
  EXPECT_FALSE(controller.offerWindowEvent(&show));
  // Close stops at the first delegate and adds 1; Show passes both and adds 1, 2; after the second
  // is removed, Show adds only 1.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 1}));
}

TEST(ViewControllerDeathTest, FailedStartEndsTheLoopWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the exit code of 3 does not leak into other tests.
  // The entry returns 3, the controller passes it to QCoreApplication::exit, exec returns it and
  // std::exit ends the child with it.
  EXPECT_EXIT(
      {
        test::TestApp app;
        app.setExitCode(3);
        ViewController controller(10, 10, testProject(), test::testAppFolder());
        std::exit(QCoreApplication::exec());
      },
      ::testing::ExitedWithCode(3), "did not start");
}

}  // namespace
}  // namespace quorvel::engine
