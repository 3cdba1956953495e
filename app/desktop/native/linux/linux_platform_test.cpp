#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "desktop/native/desktop_platform.h"
#include "desktop/native/linux/freedesktop_notifications.h"
#include "desktop/native/linux/inotify_directory_watch.h"
#include "desktop/native/linux/linux_tray_backend.h"
#include "desktop/native/linux/system_colour_scheme.h"
#include "desktop/native/linux/xcb_hot_keys.h"
#include "desktop/native/linux/xdg_autostart.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Set by the desktop-session run, where a tray host, an X display and a
// session bus are all there: a missing one is a failure, not a skip.
bool desktopSessionRequired() { return qEnvironmentVariableIsSet("QUORVEL_REQUIRE_DESKTOP_SESSION"); }

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

TEST(SystemColourScheme, ThePortalDecidesAndGtkIsTheFallback) {
  EXPECT_EQ(portalPrefersDark(1), true);
  EXPECT_EQ(portalPrefersDark(2), false);
  EXPECT_EQ(portalPrefersDark(0), std::nullopt);
  EXPECT_EQ(gtkPrefersDark(QStringLiteral("Adwaita:dark"), {}), true);
  EXPECT_EQ(gtkPrefersDark(QStringLiteral("Adwaita"), QStringLiteral("gtk-application-prefer-dark-theme=1")),
            false);
  EXPECT_EQ(gtkPrefersDark({}, QStringLiteral("[Settings]\ngtk-theme-name=Arc-Dark\n")), true);
  EXPECT_EQ(gtkPrefersDark({}, QStringLiteral("[Settings]\ngtk-application-prefer-dark-theme=true\n")), true);
  EXPECT_EQ(gtkPrefersDark({}, QStringLiteral("[Settings]\ngtk-theme-name=Adwaita\n")), false);
  EXPECT_EQ(gtkPrefersDark({}, {}), std::nullopt);
}

TEST(XdgAutostartEntry, IsWrittenCheckedAndRemoved) {
  QTemporaryDir config;
  XdgAutostart autostart(config.filePath(QStringLiteral("autostart")), QStringLiteral("com.quorvel.desktop"),
                         QStringLiteral("/opt/Quor vel/quorvel"));
  EXPECT_FALSE(autostart.enabled());
  autostart.setEnabled(true);
  EXPECT_TRUE(autostart.enabled());
  QFile entry(autostart.entryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QByteArray text = entry.readAll();
  EXPECT_TRUE(text.contains("Exec=\"/opt/Quor vel/quorvel\" --background\n")) << text.toStdString();
  entry.close();

  // The desktop's own switch turns it off although the entry is there.
  writeFile(autostart.entryPath(), text + "Hidden=true\n");
  EXPECT_FALSE(autostart.enabled());
  // An entry for another program path is not ours.
  writeFile(autostart.entryPath(), QByteArray(text).replace("/opt/", "/usr/"));
  EXPECT_FALSE(autostart.enabled());

  autostart.setEnabled(false);
  EXPECT_FALSE(QFile::exists(autostart.entryPath()));
  autostart.setEnabled(false);  // removing twice is no failure
}

TEST(XdgAutostartEntry, AFolderThatCannotBeMadeIsTheStateError) {
  QTemporaryDir config;
  writeFile(config.filePath(QStringLiteral("file")), "x");
  XdgAutostart autostart(config.filePath(QStringLiteral("file/autostart")), QStringLiteral("id"),
                         QStringLiteral("/bin/true"));
  EXPECT_THROW(autostart.setEnabled(true), PlatformStateError);
}

class InotifyWatchTest : public ::testing::Test {
 protected:
  void watch() {
    _watch = std::make_unique<InotifyDirectoryWatch>(root.path());
    QObject::connect(_watch.get(), &DirectoryWatch::fileChanged, _watch.get(),
                     [this](const QString& path) { seen << path; });
    QObject::connect(_watch.get(), &DirectoryWatch::failed, _watch.get(),
                     [this](const QString& message) { failures << message; });
    ASSERT_TRUE(test::waitUntil([&] { return !_watch->watchedFolders().isEmpty() || !failures.isEmpty(); }));
  }
  // Lets events that may still come arrive.
  void settle() {
    test::waitUntil([] { return false; }, 300);
  }

  QTemporaryDir root;
  QTemporaryDir outside;
  std::unique_ptr<InotifyDirectoryWatch> _watch;
  QStringList seen;
  QStringList failures;
};

TEST_F(InotifyWatchTest, AFileCreatedDeepInANewFolderIsReportedOnce) {
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("existing")));
  watch();
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("new/deeper/still")));
  const QString deep = root.filePath(QStringLiteral("new/deeper/still/paper.pdf"));
  // Written once the new folders joined the watch, and before.
  ASSERT_TRUE(test::waitUntil([&] { return _watch->watchedFolders().size() == 5; }));
  writeFile(deep, "%PDF-1.4");
  writeFile(root.filePath(QStringLiteral("existing/b.pdf")), "%PDF");
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
  settle();
  EXPECT_EQ(seen.count(deep), 1);
  EXPECT_EQ(seen.count(root.filePath(QStringLiteral("existing/b.pdf"))), 1);
  EXPECT_TRUE(failures.isEmpty());

  // A change is reported again; a removal is not.
  seen.clear();
  writeFile(deep, "%PDF-1.5");
  ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
  QFile::remove(deep);
  settle();
  EXPECT_EQ(seen, QStringList{deep});
}

TEST_F(InotifyWatchTest, LinksOutOfTheTreeAreNeverFollowed) {
  ASSERT_TRUE(QFile::link(outside.path(), root.filePath(QStringLiteral("linked-at-start"))));
  watch();
  ASSERT_TRUE(QFile::link(outside.path(), root.filePath(QStringLiteral("linked-later"))));
  writeFile(outside.filePath(QStringLiteral("private.pdf")), "%PDF");
  ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("private.pdf")),
                          root.filePath(QStringLiteral("file-link.pdf"))));
  writeFile(root.filePath(QStringLiteral("inside.pdf")), "%PDF");
  ASSERT_TRUE(test::waitUntil([&] { return !seen.isEmpty(); }));
  settle();
  EXPECT_EQ(seen, QStringList{root.filePath(QStringLiteral("inside.pdf"))});
  EXPECT_EQ(_watch->watchedFolders(), QStringList{QDir::cleanPath(root.path())});
}

TEST_F(InotifyWatchTest, AMissingFolderAndARemovedRootArriveAsFailures) {
  auto missing = std::make_unique<InotifyDirectoryWatch>(root.filePath(QStringLiteral("nope")));
  QStringList missingFailures;
  QObject::connect(missing.get(), &DirectoryWatch::failed, missing.get(),
                   [&](const QString& message) { missingFailures << message; });
  ASSERT_TRUE(test::waitUntil([&] { return !missingFailures.isEmpty(); }));

  watch();
  ASSERT_TRUE(QDir(root.path()).removeRecursively());
  EXPECT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
}

TEST(LinuxTray, ASessionWithoutATrayGetsThePlainAnswer) {
  LinuxTrayBackend tray(QStringLiteral("/nonexistent/tray.ico"));
  if (tray.available()) GTEST_SKIP() << "this session has a tray host";
  EXPECT_THROW(tray.show({TrayMenuItem::action(QStringLiteral("open"), QStringLiteral("Open"))},
                         QStringLiteral("Quorvel"), [](const QString&) {}),
               TrayUnavailableError);
  EXPECT_FALSE(tray.shown());
}

// Under Xvfb with an XEmbed tray host (trayer) the icon is shown and a menu
// entry reports its id; the suite runs it with QT_QPA_PLATFORM=xcb.
TEST(LinuxTray, AMenuActionIsDeliveredThroughARealTrayHost) {
  LinuxTrayBackend tray(QStringLiteral("/nonexistent/tray.ico"));
  if (desktopSessionRequired()) {
    // The tray host starts beside the tests and may not own the tray yet.
    ASSERT_TRUE(test::waitUntil([&] { return tray.available(); }, 20000)) << "the tray host never came";
  }
  if (!tray.available()) GTEST_SKIP() << "no tray host in this session";
  QPixmap pixels(16, 16);
  pixels.fill(Qt::darkGreen);
  QGuiApplication::setWindowIcon(QIcon(pixels));
  QStringList reported;
  tray.show(
      {TrayMenuItem::action(QStringLiteral("sync"), QStringLiteral("Sync now")), TrayMenuItem::separator(),
       TrayMenuItem::action(QStringLiteral("off"), QStringLiteral("Disabled"), false)},
      QStringLiteral("Quorvel"), [&](const QString& id) { reported << id; });
  ASSERT_TRUE(tray.shown());
  const auto actions = tray.menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_FALSE(actions[2]->isEnabled());
  actions[0]->trigger();
  actions[2]->trigger();
  emit tray.icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(reported, (QStringList{"sync", "open"}));
  tray.remove();
  EXPECT_FALSE(tray.shown());
}

// Whether a window manager has announced itself on the display's root window
// (the EWMH check window), which is what moving and resizing on request needs.
bool windowManagerRunning() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return false;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
  bool running = false;
  if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    running = property != nullptr && xcb_get_property_value_length(property) > 0;
    std::free(property);
  }
  std::free(atom);
  xcb_disconnect(connection);
  return running;
}

bool runXdotool(const QString& xdotool, const QStringList& arguments) {
  return QProcess::execute(xdotool, arguments) == 0;
}

QStringList pointerTo(const QPoint& point) {
  return {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())};
}

// Counts presses on the window, so a drag starts only once the window
// manager has delivered the button that it will follow.
class PressCounter : public QObject {
 public:
  int presses = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return QObject::eventFilter(watched, event);
  }
};

// The window has no system frame: the title strip moves it and its edges
// resize it by handing the held button to the window manager. Tried with a
// real one (the desktop session runs openbox) and a pointer driven from
// outside the program.
TEST(FramelessWindow, MovesAndResizesWithThePointerUnderAWindowManager) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (!desktopSessionRequired()) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || xdotool.isEmpty() ||
        !windowManagerRunning()) {
      GTEST_SKIP() << "needs X11, xdotool and a window manager";
    }
  }
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed";
  ASSERT_TRUE(test::waitUntil(windowManagerRunning, 20000)) << "no window manager came up";

  QWidget window;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.setGeometry(100, 100, 320, 220);
  PressCounter counter;
  window.installEventFilter(&counter);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PluginDesktopPlatform platform(&window);

  // Press, hand the press to the window manager, then move and release from
  // outside, as a user's drag would.
  const auto drag = [&](QPoint from, QPoint by, const std::function<void()>& start) {
    const int before = counter.presses;
    ASSERT_TRUE(runXdotool(xdotool, pointerTo(from)));
    ASSERT_TRUE(runXdotool(xdotool, {QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(test::waitUntil([&] { return counter.presses > before; }, 10000))
        << "the press never arrived";
    start();
    // In steps: the window manager follows motion, not a jump.
    for (int step = 1; step <= 4; ++step) {
      ASSERT_TRUE(runXdotool(xdotool, pointerTo(from + by * step / 4)));
      QTest::qWait(20);
    }
    ASSERT_TRUE(runXdotool(xdotool, {QStringLiteral("mouseup"), QStringLiteral("1")}));
  };

  const QRect placed = window.geometry();
  drag(placed.center(), QPoint(150, 90), [&] { platform.startDragging(); });
  EXPECT_TRUE(test::waitUntil(
      [&] { return window.geometry().topLeft() == placed.topLeft() + QPoint(150, 90); }, 10000))
      << "the window is at " << window.geometry().x() << "," << window.geometry().y();
  EXPECT_EQ(window.size(), placed.size());

  const QRect moved = window.geometry();
  drag(moved.bottomRight() - QPoint(2, 2), QPoint(80, 60),
       [&] { platform.startResizing(Qt::RightEdge | Qt::BottomEdge); });
  EXPECT_TRUE(test::waitUntil([&] { return window.size() == moved.size() + QSize(80, 60); }, 10000))
      << "the window is " << window.width() << "x" << window.height();
  EXPECT_EQ(window.geometry().topLeft(), moved.topLeft());
}

TEST(XcbHotKeysForm, AnswersFalseWithoutX11AndGrabsARealKeyWithIt) {
  XcbHotKeys keys;
  int presses = 0;
  // Not Ctrl+Alt+F7: the X server keeps Ctrl+Alt with a function key for
  // switching terminals and never hands it to a client.
  const GlobalShortcut shortcut{Qt::Key_F7, true, true, false};
  if (!keys.available()) {
    EXPECT_FALSE(desktopSessionRequired()) << "no X11 display in the desktop session";
    EXPECT_FALSE(keys.registerShortcut(shortcut, [&] { ++presses; }));
    return;
  }
  {
    // Another program holding every key with these modifiers, on an X
    // connection of its own: the grab is refused and none of it is kept.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    std::free(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, modifiers, XCB_GRAB_ANY,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    EXPECT_FALSE(keys.registerShortcut(shortcut, [&] { ++presses; }));
    // Released with a round trip, so the server has let go before we grab.
    std::free(xcb_request_check(other, xcb_ungrab_key_checked(other, XCB_GRAB_ANY, root, modifiers)));
    xcb_disconnect(other);
  }
  ASSERT_TRUE(keys.registerShortcut(shortcut, [&] { ++presses; }));
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) {
    ASSERT_FALSE(desktopSessionRequired()) << "xdotool is not installed";
    GTEST_SKIP() << "xdotool is not installed";
  }
  ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+shift+F7")}), 0);
  EXPECT_TRUE(test::waitUntil([&] { return presses == 1; }, 10000));
  keys.unregisterAll();
}

// A notification service on the test's own bus connection, answering Notify
// and clicking on request.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QList<QVariantList> shown;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
    Q_UNUSED(replaces);
    Q_UNUSED(icon);
    Q_UNUSED(hints);
    Q_UNUSED(timeout);
    shown << QVariantList{app, summary, body, actions};
    return static_cast<uint>(100 + shown.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
};

TEST(FreedesktopNotificationsForm, ANotificationIsShownAndItsActionComesBack) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    ASSERT_FALSE(desktopSessionRequired()) << "no session bus in the desktop session";
    GTEST_SKIP() << "no session bus";
  }
  QDBusConnection serverBus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
  FakeNotificationService service;
  if (!serverBus.registerService(FreedesktopNotifications::service)) {
    GTEST_SKIP() << "a notification service already runs on this bus";
  }
  ASSERT_TRUE(
      serverBus.registerObject(FreedesktopNotifications::path, &service, QDBusConnection::ExportAllSlots));

  FreedesktopNotifications notifications{bus};
  QList<NotificationResponse> responses;
  EXPECT_EQ(test::await(notifications.setUp([&](const NotificationResponse& r) { responses << r; })),
            std::nullopt);
  test::await(notifications.show(7, QStringLiteral("Paper ready"), QStringLiteral("It was read."),
                                 QStringLiteral("{\"paper_id\":\"p1\"}")));
  ASSERT_EQ(service.shown.size(), 1);
  EXPECT_EQ(service.shown[0][0].toString(), "Quorvel");
  EXPECT_EQ(service.shown[0][3].toStringList().first(), "default");

  QDBusMessage invoked = QDBusMessage::createSignal(FreedesktopNotifications::path,
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
  invoked << uint(101) << QStringLiteral("default");
  ASSERT_TRUE(serverBus.send(invoked));
  ASSERT_TRUE(test::waitUntil([&] { return !responses.isEmpty(); }, 10000));
  EXPECT_EQ(responses[0].notificationId, 7);
  EXPECT_EQ(responses[0].payload, "{\"paper_id\":\"p1\"}");

  // A member's title and a paper's description reach a service that reads
  // markup as text: no image is loaded, no link made.
  test::await(notifications.show(8, QStringLiteral("<img src=/dev/zero>"),
                                 QStringLiteral("<a href=\"https://x.test\">open</a> & more"), QString()));
  ASSERT_EQ(service.shown.size(), 2);
  EXPECT_EQ(service.shown[1][1].toString(), "&lt;img src=/dev/zero&gt;");
  EXPECT_EQ(service.shown[1][2].toString(),
            "&lt;a href=&quot;https://x.test&quot;&gt;open&lt;/a&gt; &amp; more");
  serverBus.unregisterService(FreedesktopNotifications::service);
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));

  // With the service gone the next alert fails plainly (the centre keeps it
  // for a later poll) instead of hanging.
  const QStringList activatable = bus.interface()->activatableServiceNames().value();
  if (!activatable.contains(FreedesktopNotifications::service)) {
    EXPECT_THROW(test::await(notifications.show(9, QStringLiteral("t"), QStringLiteral("b"), QString())),
                 PlatformStateError);
  }
}

// A desktop portal's settings, answering the colour-scheme read with the
// value wrapped twice, as some portal versions do.
class FakePortalSettings : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  uint scheme = 0;

 public slots:
  QDBusVariant Read(const QString& group, const QString& key) {
    if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) {
      return QDBusVariant(QVariant(uint(0)));
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
  }
};

TEST(SystemColourScheme, ThePortalIsReadWithoutWaitingAndFollowedLiveWithGtkAsTheFallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    ASSERT_FALSE(desktopSessionRequired()) << "no session bus in the desktop session";
    GTEST_SKIP() << "no session bus";
  }
  const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
  if (bus.interface()->isServiceRegistered(portal)) GTEST_SKIP() << "a desktop portal runs on this bus";
  if (bus.interface()->activatableServiceNames().value().contains(portal))
    GTEST_SKIP() << "the bus would start a real portal";
  const QByteArray savedTheme = qgetenv("GTK_THEME");
  qputenv("GTK_THEME", "Adwaita:dark");

  {
    // No portal: the GTK theme decides.
    SystemColourScheme scheme(bus);
    scheme.start();
    EXPECT_TRUE(scheme.prefersDark());
    ASSERT_TRUE(test::waitUntil([&] { return scheme.portalAnswered(); }, 10000));
    EXPECT_TRUE(scheme.prefersDark());
  }

  QDBusConnection portalBus =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
  FakePortalSettings settings;
  ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                                       QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(portalBus.registerService(portal));
  ASSERT_TRUE(test::waitUntil([&] { return bus.interface()->isServiceRegistered(portal).value(); }, 10000));

  // 2 prefers light over the dark GTK theme; the answer arrives on a later
  // turn, the start itself never waits for it.
  settings.scheme = 2;
  SystemColourScheme scheme(bus);
  int changes = 0;
  QObject::connect(&scheme, &SystemColourScheme::changed, [&] { ++changes; });
  scheme.start();
  EXPECT_TRUE(scheme.prefersDark()) << "GTK's answer until the portal's arrives";
  ASSERT_TRUE(test::waitUntil([&] { return !scheme.prefersDark(); }, 10000));
  EXPECT_EQ(changes, 1);

  // The desktop switches to dark, then states no preference (GTK decides).
  struct Case {
    uint value;
    bool dark;
  };
  for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, true}}) {
    QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.portal.Settings"),
                                                      QStringLiteral("SettingChanged"));
    changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
            << QVariant::fromValue(QDBusVariant(QVariant(c.value)));
    ASSERT_TRUE(portalBus.send(changed));
    EXPECT_TRUE(test::waitUntil([&] { return scheme.prefersDark() == c.dark; }, 10000)) << c.value;
  }

  portalBus.unregisterService(portal);
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  if (savedTheme.isNull()) {
    qunsetenv("GTK_THEME");
  } else {
    qputenv("GTK_THEME", savedTheme);
  }
}

}  // namespace
}  // namespace quorvel

#include "linux_platform_test.moc"
