#include "desktop/native/scriptable_desktop_platform.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

class ScriptablePlatformTest : public ::testing::Test {
 protected:
  ScriptablePlatformTest() {
    QObject::connect(&platform, &DesktopPlatform::trayAction, &platform,
                     [this](const QString& id) { actions << id; });
    QObject::connect(&platform, &DesktopPlatform::windowEvent, &platform,
                     [this](WindowEventKind kind) { events << kind; });
  }
  void showTray() {
    test::await(platform.showTray(
        {TrayMenuItem::action(QStringLiteral("open"), QStringLiteral("Open")), TrayMenuItem::separator(),
         TrayMenuItem::action(QStringLiteral("sync"), QStringLiteral("Sync"), false),
         TrayMenuItem::action(QStringLiteral("quit"), QStringLiteral("Quit"))},
        QStringLiteral("Quorvel")));
  }

  test::ScriptableDesktopPlatform platform;
  QStringList actions;
  QList<WindowEventKind> events;
};

TEST_F(ScriptablePlatformTest, TrayReportsEnabledEntriesAndDropsLateClicks) {
  showTray();
  const qint64 shownUnder = platform.clickTray(QStringLiteral("quit"));
  platform.clickTray(QStringLiteral("sync"));  // disabled: reports nothing
  EXPECT_EQ(actions, QStringList{"quit"});

  test::await(platform.removeTray());
  platform.clickTrayOf(shownUnder, QStringLiteral("quit"));
  EXPECT_EQ(actions, QStringList{"quit"});
  EXPECT_EQ(platform.trayGeneration(), shownUnder + 1);

  showTray();
  platform.clickTray(QStringLiteral("open"));
  EXPECT_EQ(actions, (QStringList{"quit", "open"}));
}

TEST_F(ScriptablePlatformTest, WithoutATrayShowingFailsPlainlyAndHidingMinimises) {
  platform.hasTray = false;
  EXPECT_THROW(showTray(), TrayUnavailableError);
  test::await(platform.initWindow(true));
  // A hidden start with no tray would leave the window out of reach.
  EXPECT_TRUE(platform.isVisible());
  EXPECT_TRUE(platform.isMinimized());
  platform.show();
  platform.hide();
  EXPECT_TRUE(platform.isVisible());
  EXPECT_TRUE(platform.isMinimized());
}

TEST_F(ScriptablePlatformTest, RemovingTheTrayBringsAHiddenWindowBackMinimised) {
  test::await(platform.initWindow(false));
  showTray();
  platform.hide();
  EXPECT_FALSE(platform.isVisible());
  test::await(platform.removeTray());
  EXPECT_TRUE(platform.isVisible());
  EXPECT_TRUE(platform.isMinimized());
}

TEST_F(ScriptablePlatformTest, ANotificationThatLaunchedTheProcessIsDeliveredOnceAfterInit) {
  QObject listener;
  QStringList taps;
  platform.launchResponse = NotificationResponse{9, {}, {}, QStringLiteral("{\"paper_id\":\"p1\"}"), 0};
  platform.tapNotification(platform.launchResponse.value());  // the same click, also queued
  platform.tapNotification({3, {}, {}, QStringLiteral("early"), 0});
  test::await(platform.initNotifications(
      &listener, [&](const QString& payload) { taps << payload; }, [] { return true; }));
  EXPECT_EQ(taps, (QStringList{"{\"paper_id\":\"p1\"}", "early"}));
  test::await(platform.clearNotifications(&listener));
  platform.tapNotification({4, {}, {}, QStringLiteral("late"), 0});
  EXPECT_EQ(taps.size(), 2);
}

TEST_F(ScriptablePlatformTest, HotKeysLoginStartAndSavesAreRecorded) {
  int presses = 0;
  EXPECT_TRUE(
      test::await(platform.registerGlobalShortcut(GlobalShortcut::quickCapture(), [&] { ++presses; })));
  // Another holder of the same combination is refused.
  EXPECT_FALSE(test::await(platform.registerGlobalShortcut(GlobalShortcut::quickCapture(), [] {})));
  EXPECT_TRUE(platform.pressShortcut(GlobalShortcut::quickCapture()));
  EXPECT_EQ(presses, 1);
  test::await(platform.unregisterGlobalShortcuts());
  EXPECT_FALSE(platform.pressShortcut(GlobalShortcut::quickCapture()));

  test::await(platform.setLaunchAtLogin(true));
  EXPECT_TRUE(test::await(platform.launchAtLoginEnabled()));
  platform.loginStartRefused = true;
  EXPECT_THROW(test::await(platform.setLaunchAtLogin(false)), PlatformStateError);

  EXPECT_EQ(test::await(platform.saveFile("x", {QStringLiteral("csv")}, QStringLiteral("../a.csv"))),
            std::nullopt);
  ASSERT_EQ(platform.dialogs.size(), 1);
  EXPECT_EQ(platform.dialogs[0].suggestedName, "a.csv");
  EXPECT_EQ(platform.dialogs[0].group->label, "CSV");
}

TEST_F(ScriptablePlatformTest, WatchesAreDrivenByTheTest) {
  auto watch = platform.watchDirectory(QStringLiteral("/papers"));
  QStringList seen;
  QObject::connect(watch.get(), &DirectoryWatch::fileChanged, watch.get(),
                   [&](const QString& p) { seen << p; });
  ASSERT_EQ(platform.watchesOf(QStringLiteral("/papers")).size(), 1);
  emit platform.watchesOf(QStringLiteral("/papers")).first()->fileChanged(QStringLiteral("/papers/a.pdf"));
  EXPECT_EQ(seen, QStringList{"/papers/a.pdf"});
  watch.reset();
  EXPECT_TRUE(platform.watchesOf(QStringLiteral("/papers")).isEmpty());
}

TEST(FileDropTargetEvents, ADropMovesOnceMoreBeforeItReportsThePaths) {
  QStringList log;
  DropCallbacks callbacks;
  callbacks.onEnter = [&] { log << "enter"; };
  callbacks.onMove = [&](const QPointF& at) { log << QStringLiteral("move %1,%2").arg(at.x()).arg(at.y()); };
  callbacks.onExit = [&] { log << "exit"; };
  callbacks.onDrop = [&](const QStringList& paths) { log << "drop " + paths.join(QLatin1Char('|')); };
  FileDropTarget target(new QWidget, callbacks);
  target.resize(200, 200);

  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.pdf")),
                QUrl(QStringLiteral("https://x.example/a")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf"))});
  QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QDragMoveEvent move(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &move);
  QDropEvent drop(QPointF(50, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  EXPECT_EQ(log,
            (QStringList{"enter", "move 10,20", "move 30,40", "move 50,60", "drop /tmp/b.pdf|/tmp/a.pdf"}));
  log.clear();
  QCoreApplication::sendEvent(&target, &enter);
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(&target, &leave);
  EXPECT_EQ(log, (QStringList{"enter", "move 10,20", "exit"}));
}

}  // namespace
}  // namespace quorvel
