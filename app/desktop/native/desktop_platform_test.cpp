#include "desktop/native/desktop_platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "fake_clock.h"
#include "test_support.h"

namespace quorvel {
namespace {

template <class T>
bool finishedAfterEvents(const QCoro::Task<T>& task) {
  QCoreApplication::processEvents();
  return task.isReady();
}

class DesktopPlatformTest : public ::testing::Test {
 protected:
  DesktopPlatformTest() {
    PluginDesktopPlatform::Options options;
    options.exitProcess = [this](int code) { exitCode = code; };
    options.clock = &clock;
    platform = std::make_unique<PluginDesktopPlatform>(window.get(), std::move(options));
    QObject::connect(platform.get(), &DesktopPlatform::windowEvent, platform.get(),
                     [this](WindowEventKind kind) { events.append(kind); });
  }

  test::FakeClock clock;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::unique_ptr<PluginDesktopPlatform> platform;
  std::optional<int> exitCode;
  QList<WindowEventKind> events;
};

TEST_F(DesktopPlatformTest, InitWindowPreparesTheWindowAndShowsItUnlessHidden) {
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    window = std::make_unique<QWidget>();
    PluginDesktopPlatform::Options options;
    options.exitProcess = [](int) {};
    PluginDesktopPlatform each(window.get(), std::move(options));
    test::await(each.initWindow(hidden));
    EXPECT_EQ(window->windowTitle(), "Quorvel");
    EXPECT_EQ(window->minimumSize(), QSize(1120, 720));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->autoFillBackground());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor("#F6F5F4"));
    EXPECT_EQ(window->isVisible(), !hidden);
    EXPECT_EQ(each.isVisible(), !hidden);
  }
}

TEST_F(DesktopPlatformTest, FirstFrameCompletesOnceTheShownWindowWasDrawn) {
  test::await(platform->initWindow(false));
  ASSERT_TRUE(window->isVisible());
  test::await(platform->firstFrame());
  EXPECT_TRUE(platform->frameDrawn());
  // Hiding forgets the frame; a hidden window does not wait at all.
  platform->hide();
  EXPECT_FALSE(platform->frameDrawn());
  auto hiddenWait = platform->firstFrame();
  EXPECT_TRUE(finishedAfterEvents(hiddenWait));
}

TEST_F(DesktopPlatformTest, FirstFrameGivesUpAtItsLimitWhenNoFrameComes) {
  // A window shown but never exposed (its native window is never mapped).
  window->setAttribute(Qt::WA_DontShowOnScreen, true);
  window->show();
  auto task = platform->firstFrame();
  QCoreApplication::processEvents();
  if (platform->frameDrawn()) GTEST_SKIP() << "this platform exposes windows that are not on screen";
  EXPECT_FALSE(finishedAfterEvents(task));
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(test::waitUntil([&] { return task.isReady(); }));
}

TEST_F(DesktopPlatformTest, ClosePreventionTurnsTheCloseIntoAnEventUntilQuit) {
  test::await(platform->initWindow(false));
  platform->setPreventClose(true);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(events.contains(WindowEventKind::closeRequested));

  platform->quit();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(platform->preventsClose());
  events.clear();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(events.contains(WindowEventKind::closeRequested));
}

TEST_F(DesktopPlatformTest, WindowStateChangesBecomeWindowEvents) {
  test::await(platform->initWindow(false));
  platform->toggleMaximize();
  QCoreApplication::processEvents();
  EXPECT_TRUE(platform->isMaximized());
  platform->toggleMaximize();
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform->isMaximized());
  events.removeAll(WindowEventKind::focus);
  events.removeAll(WindowEventKind::blur);
  EXPECT_EQ(events, (QList<WindowEventKind>{WindowEventKind::maximize, WindowEventKind::unmaximize}));

  events.clear();
  platform->minimize();
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.isEmpty() || events == QList<WindowEventKind>{WindowEventKind::blur});
  platform->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.contains(WindowEventKind::show));
}

TEST_F(DesktopPlatformTest, AnswersTheVersionAndNoLoginStart) {
  EXPECT_FALSE(test::await(platform->launchedAtLogin()));
  const QString previous = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion({});
  EXPECT_EQ(test::await(platform->applicationVersion()), PluginDesktopPlatform::buildVersion());
  EXPECT_FALSE(PluginDesktopPlatform::buildVersion().isEmpty());
  QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
  EXPECT_EQ(test::await(platform->applicationVersion()), "2.3.4");
  QCoreApplication::setApplicationVersion(previous);
}

}  // namespace
}  // namespace quorvel
