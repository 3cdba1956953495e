/*
 * Drives a real HostWindow through creation, channel calls, closing and coming forward. The tests
 * get their window from the fixture, which pins the language and the user dictionary folder.
 * Application starts and channel answers may arrive after the call that causes them, so the tests
 * wait for those instead of reading them at once.
 */
#include "host/linux/host_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/channel_call.h"
#include "engine/engine.h"
#include "engine/engine_view.h"
#include "engine/testing/test_app.h"
#include "engine/view_controller.h"
#include "test_support.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;
using engine::MessageValue;

class HostWindowTest : public ::testing::Test {
 protected:
  // The default folder holds the test application's code; an empty folder instead makes creation
  // fail.
  std::unique_ptr<HostWindow> makeWindow(const QString& baseFolder = test::testAppFolder()) {
    auto project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryArguments = {QStringLiteral("--background")};
    SpellCheckSettings spelling;
    // A temporary root keeps the user's own learned words from changing the results.
    spelling.userDictionaryRoot = _home.path();
    spelling.languages = {QStringLiteral("en-US")};
    return std::make_unique<HostWindow>(project, baseFolder, spelling);
  }

  QTemporaryDir _home;
};

TEST_F(HostWindowTest, CreatedHiddenWithTheViewFillingIt) {
  test::TestApp app;
  // Compared as a difference, so starts before this window don't matter.
  const int starts = app.startCount();
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(1280, 800)));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel"));
  EXPECT_EQ(window->size(), QSize(1280, 800));
  auto* view = window->viewController()->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), window.get());
  EXPECT_EQ(view->size(), QSize(1280, 800));
  // The one request is the forceRedraw that ends the window's creation.
  EXPECT_EQ(view->redrawRequests(), 1);

  ASSERT_TRUE(test::waitUntil([&] { return app.startCount() == starts + 1; }));
  EXPECT_EQ(app.lastStart()->arguments, QStringList{QStringLiteral("--background")});
}

// Both channels answer through the real engine messenger, as the application
// reaches them.
TEST_F(HostWindowTest, ServesTheSpellCheckAndClipboardChannels) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(640, 400)));
  auto& messenger = window->viewController()->engine()->messenger();

  engine::MethodChannel spelling(messenger, "quorvel/spellcheck");
  // "a helo" has one wrong word: "a" takes offset 0 and "helo" runs from 2 to 6. This needs an
  // en-US Hunspell dictionary in the default dictionary folder.
  const auto misspelt = test::await(engine::callMethod(spelling, "check", MessageMap{{"text", "a helo"}}));
  ASSERT_NE(misspelt.list(), nullptr);
  ASSERT_EQ(misspelt.list()->size(), 1u);
  EXPECT_EQ(*misspelt.list()->front().find("from"), MessageValue(2));

  engine::MethodChannel clipboard(messenger, "quorvel/clipboard");
  // Whatever was copied before would change the answer; with nothing on the clipboard it is an
  // empty value.
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(test::await(engine::callMethod(clipboard, "readHtml")), MessageValue());
  EXPECT_NE(window->viewController()->engine()->pluginRegistry().findRegistrar("QuorvelClipboardPlugin"),
            nullptr);
}

TEST_F(HostWindowTest, WithoutApplicationCodeCreationFailsAndRegistersNothing) {
  QTemporaryDir empty;
  auto window = makeWindow(empty.path());
  EXPECT_FALSE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(1280, 800)));
  // Creation gives up before the handler is made, so the pointer is still null.
  EXPECT_EQ(window->spellCheckHandler(), nullptr);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(HostWindowTest, CloseThatTheEngineTakesKeepsTheWindow) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(640, 400)));
  window->show();
  int offered = 0;
  // Returning true takes the close; other events pass on to the window.
  window->viewController()->engine()->addWindowEventDelegate([&](QEvent* e) {
    if (e->type() != QEvent::Close) return false;
    ++offered;
    return true;
  });
  window->close();
  EXPECT_EQ(offered, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(window->viewController(), nullptr);
}

TEST_F(HostWindowTest, UnhandledCloseTearsDownHandlerAndEngine) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(640, 400)));
  window->show();
  // SetQuitWhenClosed was not called, so this close does not ask the test program's event loop to
  // end.
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->spellCheckHandler(), nullptr);
  EXPECT_EQ(window->viewController(), nullptr);
}

TEST_F(HostWindowTest, ComingForwardRestoresAMinimisedWindowButNotAHiddenOne) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(QStringLiteral("Quorvel"), QPoint(10, 10), QSize(640, 400)));
  // The window has not been shown so far, so this must change nothing.
  window->bringToFront();
  EXPECT_FALSE(window->isVisible());

  // A minimised window still counts as visible in Qt, which is what sets it apart from a hidden
  // one.
  window->showMinimized();
  window->bringToFront();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

}  // namespace
}  // namespace quorvel
