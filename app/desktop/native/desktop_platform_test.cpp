/*
 * Runs PluginDesktopPlatform against a fake clock, a recording tray, canned file dialogs and
 * messengers in memory, so that window, tray, dialog, login and clipboard behaviour can be checked
 * without a user. DesktopPlatformTest builds the platform over a real QWidget and records what it
 * emits; ClipboardPlatformTest needs a messenger but no window. Tests await a task to its end, or
 * process events once to see whether it is still pending. Application-wide state such as the
 * palette, the version and the clipboard is put back or cleared by the test that changes it.
 */
#include "desktop/native/desktop_platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <QMimeData>

#include <QGuiApplication>

#include <QClipboard>

#include <memory>
#include <optional>

#include "engine/channel_call.h"
#include "engine/core/plugin_registrar.h"
#include "engine/queued_messenger.h"
#include "fake_clock.h"
#include "host/common/plugin_registration.h"
#include "quorvel_clipboard/client/quorvel_clipboard.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Processes the events already queued and reports whether the task is done. It does not wait, so
// false shows that the task is still pending at this point, which the time-limit tests rely on.
template <class T>
bool finishedAfterEvents(const QCoro::Task<T>& task) {
  QCoreApplication::processEvents();
  return task.isReady();
}

// A tray host that records what it shows and clicks on demand.
class RecordingTray final : public TrayBackend {
 public:
  [[nodiscard]] bool available() const override { return hasHost; }
  void show(const QList<TrayMenuItem>& shownItems, const QString&,
            std::function<void(const QString&)> onAction) override {
    items = shownItems;
    // Each show replaces the kept callback, so a test that wants to click an earlier tray must
    // copy `click` first.
    click = std::move(onAction);
    isShown = true;
  }
  // The callback is left in place on purpose: a click after the removal can then still be fired,
  // and the platform has to ignore it.
  void remove() override { isShown = false; }
  [[nodiscard]] bool shown() const override { return isShown; }

  bool hasHost = true;
  bool isShown = false;
  QList<TrayMenuItem> items;
  std::function<void(const QString&)> click;
};

// Throws a different type from each method, because the platform treats them differently: the
// failed read becomes false, the failed write reaches the caller.
class FailingLoginStart final : public LoginStartBackend {
 public:
  bool enabled() override { throw std::runtime_error("no registry"); }
  void setEnabled(bool) override { throw PlatformStateError(kLoginStartFailed); }
};

// Finishes without suspending. The list is taken by value, so it lives in the coroutine's own
// frame.
QCoro::Task<QStringList> answerWith(QStringList paths) { co_return paths; }

class DesktopPlatformTest : public ::testing::Test {
 protected:
  DesktopPlatformTest() {
    PluginDesktopPlatform::Options options;
    // Records the code in place of ending the process, which would take the test run with it.
    options.exitProcess = [this](int code) { exitCode = code; };
    options.clock = &clock;
    options.backends.tray = tray;
    options.backends.loginStart = std::make_shared<FailingLoginStart>();
    // `dialogAnswer` is read at each call, so a test can change the answer between two dialogs,
    // and `dialogs` keeps the requests in order.
    options.fileDialog = [this](FileDialogRequest request) {
      dialogs << request;
      return answerWith(dialogAnswer);
    };
    platform = std::make_unique<PluginDesktopPlatform>(window.get(), std::move(options));
    QObject::connect(platform.get(), &DesktopPlatform::windowEvent, platform.get(),
                     [this](WindowEventKind kind) { events.append(kind); });
  }

  test::FakeClock clock;
  std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
  QList<FileDialogRequest> dialogs;
  QStringList dialogAnswer;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Declared after the clock, the tray and the window, and so destroyed before them: the platform
  // holds plain pointers to some of these and must go first.
  std::unique_ptr<PluginDesktopPlatform> platform;
  std::optional<int> exitCode;
  QList<WindowEventKind> events;
};

TEST_F(DesktopPlatformTest, InitWindowPreparesTheWindowAndShowsItUnlessHidden) {
  // A dark theme's palette, as the application sets it.
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Window, QColor("#0F0E0D"));
  QApplication::setPalette(dark);
  // Restores the palette on each way out of the test, as it is shared by the whole application.
  const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
  // Both starts run through the same checks; visibility at the end is the one expectation that
  // differs.
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    // Each round needs a window that no earlier initWindow has prepared.
    window = std::make_unique<QWidget>();
    PluginDesktopPlatform::Options options;
    options.exitProcess = [](int) {};
    // A tray host holds a hidden window (without one it starts minimised).
    options.backends.tray = tray;
    PluginDesktopPlatform each(window.get(), std::move(options));
    test::await(each.initWindow(hidden));
    EXPECT_EQ(window->windowTitle(), "Quorvel");
    EXPECT_EQ(window->minimumSize(), QSize(1120, 720));
    EXPECT_EQ(window->size(), QSize(1280, 800));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The launch colour shows where no view covers the window, but the
    // widgets inside keep the theme's colours: a dark panel stays dark.
    auto* panel = new QWidget(window.get());
    // Makes the panel paint its own palette's window colour; otherwise the parent's background
    // would show through and the second pixel check would prove nothing.
    panel->setAutoFillBackground(true);
    panel->setGeometry(0, 0, 40, 40);
    panel->show();
    // grab() renders the widget even while it is hidden, so the colours can be checked in both
    // rounds.
    const QImage frame = window->grab().toImage();
    // The panel covers 0 to 39 in both directions: (100, 100) lies outside it and shows the launch
    // colour, (20, 20) lies inside and shows the theme's.
    EXPECT_EQ(frame.pixelColor(100, 100), QColor("#F6F5F4"));
    EXPECT_EQ(frame.pixelColor(20, 20), QColor("#0F0E0D"));
    delete panel;
    EXPECT_EQ(window->isVisible(), !hidden);
    EXPECT_EQ(each.isVisible(), !hidden);
  }
}

TEST_F(DesktopPlatformTest, FirstFrameCompletesOnceTheShownWindowWasDrawn) {
  test::await(platform->initWindow(false));
  ASSERT_TRUE(window->isVisible());
  test::await(platform->firstFrame());
  EXPECT_TRUE(platform->frameDrawn());
  // Hiding (into a shown tray) forgets the frame; a hidden window does not
  // wait at all.
  test::await(platform->showTray({}, QStringLiteral("Quorvel")));
  // The tray was shown just before, so this really hides the window; without it hide() would
  // minimise.
  platform->hide();
  EXPECT_FALSE(platform->frameDrawn());
  auto hiddenWait = platform->firstFrame();
  EXPECT_TRUE(finishedAfterEvents(hiddenWait));
}

TEST_F(DesktopPlatformTest, FirstFrameGivesUpAtItsLimitWhenNoFrameComes) {
  // A window shown but never exposed (its native window is never mapped).
  window->setAttribute(Qt::WA_DontShowOnScreen, true);
  window->show();
  // The wait starts with the fake clock at its first reading, and time moves on only where the
  // test advances it.
  auto task = platform->firstFrame();
  QCoreApplication::processEvents();
  if (platform->frameDrawn()) GTEST_SKIP() << "this platform exposes windows that are not on screen";
  EXPECT_FALSE(finishedAfterEvents(task));
  // A second caller joins the same wait and ends with it.
  clock.advance(std::chrono::seconds(1));
  auto joined = platform->firstFrame();
  // Two seconds have now passed for the first caller but one for the second. Both finish, which
  // shows that joining does not start a new limit.
  clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(test::waitUntil([&] { return task.isReady() && joined.isReady(); }));

  // After the limit a new wait has a limit of its own.
  auto later = platform->firstFrame();
  EXPECT_FALSE(finishedAfterEvents(later));
  // The new wait needs the full two seconds again, counted from its own start.
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(test::waitUntil([&] { return later.isReady(); }));

  // A platform that goes away ends the wait instead of leaving it hanging.
  auto orphan = platform->firstFrame();
  EXPECT_FALSE(finishedAfterEvents(orphan));
  // The task outlives the platform here, so it must be completed by the platform's destruction and
  // not by the clock.
  platform.reset();
  EXPECT_TRUE(test::waitUntil([&] { return orphan.isReady(); }));
}

TEST_F(DesktopPlatformTest, ClosePreventionTurnsTheCloseIntoAnEventUntilQuit) {
  test::await(platform->initWindow(false));
  platform->setPreventClose(true);
  // close() answers false when the close event was refused, so the window stays and the request
  // arrives as an event.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(events.contains(WindowEventKind::closeRequested));

  // Quitting has to lift the prevention first, or the window would refuse its own shutdown.
  platform->quit();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(platform->preventsClose());
  // Drops the request recorded above, so the last check sees just the close made after quit().
  events.clear();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(events.contains(WindowEventKind::closeRequested));
}

TEST_F(DesktopPlatformTest, WindowStateChangesBecomeWindowEvents) {
  test::await(platform->initWindow(false));
  platform->toggleMaximize();
  // State changes reach the platform as events, so they are processed before the state is read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(platform->isMaximized());
  platform->toggleMaximize();
  QCoreApplication::processEvents();
  EXPECT_FALSE(platform->isMaximized());
  // Focus events depend on the windowing system and may fall anywhere in between, so they are
  // removed before the exact comparison.
  events.removeAll(WindowEventKind::focus);
  events.removeAll(WindowEventKind::blur);
  EXPECT_EQ(events, (QList<WindowEventKind>{WindowEventKind::maximize, WindowEventKind::unmaximize}));

  events.clear();
  platform->minimize();
  QCoreApplication::processEvents();
  // Minimising has no event of its own; at most the loss of focus may be reported.
  EXPECT_TRUE(events.isEmpty() || events == QList<WindowEventKind>{WindowEventKind::blur});
  platform->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.contains(WindowEventKind::show));
}

TEST_F(DesktopPlatformTest, AnswersTheVersionAndNoLoginStart) {
  EXPECT_FALSE(test::await(platform->launchedAtLogin()));
  const QString previous = QCoreApplication::applicationVersion();
  // With no version set on the application the build's own version is the answer; a version that
  // is set, as 2.3.4 below, wins over it.
  QCoreApplication::setApplicationVersion({});
  EXPECT_EQ(test::await(platform->applicationVersion()), PluginDesktopPlatform::buildVersion());
  EXPECT_FALSE(PluginDesktopPlatform::buildVersion().isEmpty());
  QCoreApplication::setApplicationVersion(QStringLiteral("2.3.4"));
  EXPECT_EQ(test::await(platform->applicationVersion()), "2.3.4");
  // The version belongs to the whole application, so later tests must find the old one.
  QCoreApplication::setApplicationVersion(previous);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// The fake tray has a host from the start but shows no icon yet. That is the case in which hiding
// must leave the window reachable.
TEST_F(DesktopPlatformTest, HidingWithoutAShownTrayMinimisesInstead) {
  test::await(platform->initWindow(false));
  platform->hide();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMinimized());

  // Brings the window back first, so the second hide starts from a visible window and now finds a
  // shown tray.
  platform->show();
  test::await(platform->showTray({}, QStringLiteral("Quorvel")));
  platform->hide();
  EXPECT_FALSE(window->isVisible());
  // Without the tray nothing would bring it back.
  test::await(platform->removeTray());
  // Qt counts a minimised window as visible, so this holds although the window comes back
  // minimised.
  EXPECT_TRUE(window->isVisible());
}

TEST_F(DesktopPlatformTest, AHiddenStartWithoutATrayHostComesUpMinimised) {
  // Must be set before initWindow, which decides there between hiding and minimising.
  tray->hasHost = false;
  test::await(platform->initWindow(true));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isMinimized());
  EXPECT_FALSE(platform->traySupported());
  EXPECT_THROW(test::await(platform->showTray({}, QStringLiteral("Quorvel"))), TrayUnavailableError);
}

TEST_F(DesktopPlatformTest, TrayClicksReportUntilTheTrayIsRemoved) {
  QStringList actions;
  QObject::connect(platform.get(), &DesktopPlatform::trayAction, platform.get(),
                   [&](const QString& id) { actions << id; });
  test::await(platform->showTray({TrayMenuItem::action(QStringLiteral("quit"), QStringLiteral("Quit"))},
                                 QStringLiteral("Quorvel")));
  // Copied because the next showTray overwrites `tray->click`, and the old callback is fired twice
  // more below.
  auto oldClick = tray->click;
  oldClick(QStringLiteral("quit"));
  test::await(platform->removeTray());
  oldClick(QStringLiteral("quit"));
  // Two clicks were made and one arrived: the second came after the removal.
  EXPECT_EQ(actions, QStringList{"quit"});
  // A newer tray reports again; the one it replaced does not.
  test::await(platform->showTray({}, QStringLiteral("Quorvel")));
  tray->click(QStringLiteral("open"));
  // The old callback still carries its earlier generation, so showing a new tray does not bring it
  // back to life.
  oldClick(QStringLiteral("quit"));
  EXPECT_EQ(actions, (QStringList{"quit", "open"}));
}

TEST_F(DesktopPlatformTest, SaveFileWritesTheBytesUnderTheChosenPath) {
  QTemporaryDir folder;
  const QString target = folder.filePath(QStringLiteral("usage.csv"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content has 26 bytes and the new one 4, so a file overwritten without being replaced
    // would show the leftover tail.
    old.write("old content that is longer");
  }
  dialogAnswer = {target};
  EXPECT_EQ(
      test::await(platform->saveFile("a,b\n", {QStringLiteral("csv")}, QStringLiteral("../../usage.csv"))),
      target);
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "a,b\n");
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_EQ(dialogs[0].kind, FileDialogRequest::Kind::save);
  // The suggestion was passed as ../../usage.csv. The folders are cut off, so a suggested name
  // cannot steer the dialog to another directory.
  EXPECT_EQ(dialogs[0].suggestedName, "usage.csv");
  EXPECT_EQ(dialogs[0].group->label, "CSV");

  // A cancel writes nothing; an unwritable place fails after the choice.
  dialogAnswer = {};
  EXPECT_EQ(test::await(platform->saveFile("x", {}, QStringLiteral("x.txt"))), std::nullopt);
  // An empty list of extensions gives no group, so the dialog filters nothing.
  EXPECT_FALSE(dialogs.last().group.has_value());
  // The parent folder does not exist, so the file cannot be opened even though a path was chosen.
  dialogAnswer = {folder.filePath(QStringLiteral("missing/folder/x.txt"))};
  EXPECT_THROW(test::await(platform->saveFile("x", {}, QStringLiteral("x.txt"))), PlatformStateError);
}

TEST_F(DesktopPlatformTest, PickersAskForTheirTypeGroups) {
  // Two paths are answered whatever was asked, which shows which picker trims the list: pickPdfs
  // returns both, pickFiles with `multiple` false just the first.
  dialogAnswer = {QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf")};
  EXPECT_EQ(test::await(platform->pickPdfs()), dialogAnswer);
  EXPECT_EQ(dialogs.last().group, FileTypeGroup::pdf());
  EXPECT_TRUE(dialogs.last().multiple);
  EXPECT_EQ(test::await(platform->pickFiles(QStringLiteral("BibTeX"), {QStringLiteral("bib")}, false)),
            QStringList{"/a.pdf"});
  EXPECT_EQ(dialogs.last().group->label, "BibTeX");
  EXPECT_FALSE(dialogs.last().multiple);
  // Uses the default extensions, and the request then has no group.
  test::await(platform->pickFiles(QStringLiteral("Any")));
  EXPECT_FALSE(dialogs.last().group.has_value());
  dialogAnswer = {};
  EXPECT_EQ(test::await(platform->pickImage()), std::nullopt);
  EXPECT_EQ(dialogs.last().group, FileTypeGroup::images());
}

TEST_F(DesktopPlatformTest, LoginStartFailuresAnswerFalseOrTheStateError) {
  EXPECT_TRUE(test::await(platform->launchAtLoginSupported()));
  // The backend throws a plain runtime_error here, and the caller sees just false.
  EXPECT_FALSE(test::await(platform->launchAtLoginEnabled()));
  try {
    test::await(platform->setLaunchAtLogin(true));
    FAIL() << "no error";
  } catch (const PlatformStateError& error) {
    EXPECT_EQ(error.message(), "Login startup could not be updated.");
  }
}

class ClipboardPlatformTest : public ::testing::Test {
 protected:
  ClipboardPlatformTest() {
    PluginDesktopPlatform::Options options;
    options.exitProcess = [](int) {};
    options.messenger = &messenger;
    // The clipboard calls need no window, so none is given.
    platform = std::make_unique<PluginDesktopPlatform>(nullptr, std::move(options));
  }
  // Replaces the handler set earlier in a test, so each later call fails the way a busy clipboard
  // does.
  void answerWithError() {
    plugin.setMethodCallHandler([](const engine::MethodCall&, engine::MethodResult& result) {
      result.error("clipboard-unavailable", "The clipboard is busy.");
    });
  }

  // Declared before the channel and the platform that use it, so it is destroyed last.
  engine::QueuedMessenger messenger;
  engine::MethodChannel plugin{messenger, "quorvel/clipboard"};
  std::unique_ptr<PluginDesktopPlatform> platform;
};

TEST_F(ClipboardPlatformTest, HtmlReadsAnswerNoneWhenBusyOrMissingImageReadsPassTheErrorOn) {
  // No plug-in answers yet.
  EXPECT_EQ(test::await(platform->readClipboardHtml()), std::nullopt);
  plugin.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult& result) {
    if (call.method == "readHtml") {
      // Answers in the wrapped clipboard form, and the read must give back just the fragment. The
      // accented letters take two bytes each in UTF-8, so the fragment has 10 characters but 12
      // bytes and a mix-up of the two would show.
      result.success(QuorvelClipboard::windowsHtml(QStringLiteral("<b>\u00e9t\u00e9</b>")).toStdString());
    } else {
      // Success without a value stands for a clipboard with no image, which is nullopt and not an
      // error.
      result.success();
    }
  });
  EXPECT_EQ(test::await(platform->readClipboardHtml()), QStringLiteral("<b>\u00e9t\u00e9</b>"));
  EXPECT_EQ(test::await(platform->readClipboardImage()), std::nullopt);

  answerWithError();
  EXPECT_EQ(test::await(platform->readClipboardHtml()), std::nullopt);
  // The same busy answer that gave nullopt for HTML is thrown for an image.
  EXPECT_THROW(test::await(platform->readClipboardImage()), engine::MethodChannelException);
}

}  // namespace
// The editor demo's road to the clipboard: the host's plug-ins registered on
// a messenger and read through it, as the app reads the clipboard.
TEST(ClipboardThroughPlugins, HtmlOnTheClipboardReadsThroughTheRegisteredPlugIn) {
  engine::DirectMessenger messenger;
  EXPECT_EQ(test::await(readClipboardHtmlThrough(&messenger)), std::nullopt);  // no plug-in yet
  engine::PluginRegistry plugins(messenger, nullptr);
  // From here on the same call that answered nothing above reaches a handler, with no change on
  // the reading side.
  RegisterAllPlugins(plugins);
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<b>bold</b>"));
  data->setText(QStringLiteral("bold"));
  // The clipboard takes ownership of `data`, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  EXPECT_EQ(test::await(readClipboardHtmlThrough(&messenger)), QStringLiteral("<b>bold</b>"));
  // The clipboard outlives this test, so its content is not left for the next one.
  QGuiApplication::clipboard()->clear();
}

}  // namespace quorvel
