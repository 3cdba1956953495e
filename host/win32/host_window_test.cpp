/*
 * Creates real hidden windows against a fake embedding that records the size, the project, the
 * redraws and a log of teardown steps. The fixture supplies the embedding and a window maker; each
 * test sets the fake's switches or window procedure before Create, since that is when the
 * controller is made. Later messages are sent with SendMessageW, which returns after the window
 * has handled them, so results can be checked at once.
 */
#include "host/win32/host_window.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/win32/testing/fake_embedding.h"

namespace quorvel {
namespace {

class HostWindowTest : public ::testing::Test {
 protected:
  // The factory that fails keeps the system's spell checker out of these tests. The handler is
  // still created, because its constructor does not call the factory.
  std::unique_ptr<HostWindow> makeWindow() {
    auto project = engine::win32::EngineProject::fromDataFolder(L"data");
    project.entryArguments = {"--background"};
    SpellCheckEnvironment spelling;
    spelling.createFactory = [](ISpellCheckerFactory**) { return E_FAIL; };
    return std::make_unique<HostWindow>(project, _embedding, spelling);
  }

  // Outlives the windows, which are locals of the test bodies and hold on to the embedding.
  test::FakeEmbedding _embedding;
};

TEST_F(HostWindowTest, CreationMakesTheEngineRegistersPluginsAndEmbedsTheView) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(L"Quorvel", {10, 10}, {1280, 800}));
  EXPECT_FALSE(::IsWindowVisible(window->GetHandle()));

  const RECT client = window->ClientRect();
  EXPECT_EQ(_embedding.lastWidth, client.right - client.left);
  EXPECT_EQ(_embedding.lastHeight, client.bottom - client.top);
  EXPECT_EQ(_embedding.lastProject.aotLibraryPath, L"data\\app.so");
  EXPECT_EQ(_embedding.lastProject.entryArguments, std::vector<std::string>{"--background"});

  auto* controller = _embedding.current;
  ASSERT_NE(controller, nullptr);
  auto* engine = controller->engine();
  auto* clipboard = engine->pluginRegistry().findRegistrar("QuorvelClipboardPlugin");
  ASSERT_NE(clipboard, nullptr);
  EXPECT_EQ(clipboard->pluginCount(), 1u);
  // The registrar already knows the view, so a plug-in can use the native window while it
  // registers.
  EXPECT_EQ(clipboard->view(), controller->view()->nativeWindow());
  EXPECT_TRUE(engine->messenger().hasHandler("quorvel/clipboard"));
  EXPECT_TRUE(engine->messenger().hasHandler("quorvel/spellcheck"));
  EXPECT_NE(window->spellCheckHandler(), nullptr);

  HWND view = controller->view()->nativeWindow();
  EXPECT_EQ(::GetParent(view), window->GetHandle());
  RECT viewRect{};
  ::GetClientRect(view, &viewRect);
  EXPECT_EQ(viewRect.right, client.right - client.left);
  EXPECT_EQ(controller->redraws, 1);
}

// The two flags are copied to makeEngine and makeView and say which halves of the controller
// exist.
struct BrokenEngineCase {
  const char* name;
  bool engine;
  bool view;
};

class BrokenEngine : public HostWindowTest, public ::testing::WithParamInterface<BrokenEngineCase> {};

TEST_P(BrokenEngine, CreationFailsAndNothingIsRegistered) {
  _embedding.makeEngine = GetParam().engine;
  _embedding.makeView = GetParam().view;
  auto window = makeWindow();
  EXPECT_FALSE(window->Create(L"Quorvel", {10, 10}, {1280, 800}));
  EXPECT_EQ(window->spellCheckHandler(), nullptr);
  // With "NoView" there can still be an engine to look at. Its registry has to be empty, because
  // OnWindowCreated returns before RegisterAllPlugins when either half is null.
  if (auto* engine = _embedding.current ? _embedding.current->engine() : nullptr) {
    EXPECT_EQ(engine->pluginRegistry().findRegistrar("QuorvelClipboardPlugin"), nullptr);
  }
  // The window exists, hidden, until the host destroys it.
  ASSERT_NE(window->GetHandle(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(window->GetHandle()));
}

INSTANTIATE_TEST_SUITE_P(Engines, BrokenEngine,
                         ::testing::Values(BrokenEngineCase{"NoView", true, false},
                                           BrokenEngineCase{"NoEngine", false, true},
                                           BrokenEngineCase{"Neither", false, false}),
                         [](const ::testing::TestParamInfo<BrokenEngineCase>& c) {
                           return std::string(c.param.name);
                         });

TEST_F(HostWindowTest, MessagesGoToTheEngineFirst) {
  // Declared before the window so that it is destroyed after it: the window procedure below writes
  // to this list for messages sent while the window is being torn down too.
  std::vector<UINT> offered;
  _embedding.windowProc = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    offered.push_back(message);
    if (message == WM_CLOSE) return 0;  // the engine keeps the window open
    return std::nullopt;
  };
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(L"Quorvel", {10, 10}, {400, 300}));
  ::SendMessageW(window->GetHandle(), WM_CLOSE, 0, 0);
  // The engine answered WM_CLOSE, so the base class did not get the message and the window is
  // still there.
  EXPECT_TRUE(::IsWindow(window->GetHandle()));
  EXPECT_NE(std::find(offered.begin(), offered.end(), static_cast<UINT>(WM_CLOSE)), offered.end());
}

TEST_F(HostWindowTest, FontChangeReloadsTheEnginesFonts) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(L"Quorvel", {10, 10}, {400, 300}));
  ::SendMessageW(window->GetHandle(), WM_FONTCHANGE, 0, 0);
  EXPECT_EQ(_embedding.current->engine()->fontReloads, 1);
}

TEST_F(HostWindowTest, UnhandledCloseReleasesTheHandlerBeforeTheEngine) {
  auto window = makeWindow();
  ASSERT_TRUE(window->Create(L"Quorvel", {10, 10}, {400, 300}));
  window->SetQuitWhenClosed(true);
  // Drops the entries from creation, so that what is found below comes from the close alone.
  _embedding.log.clear();
  ::SendMessageW(window->GetHandle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window->GetHandle(), nullptr);
  EXPECT_EQ(window->viewController(), nullptr);
  const auto& log = _embedding.log;
  const auto handlerGone = std::find(log.begin(), log.end(), "removed quorvel/spellcheck");
  const auto engineGone = std::find(log.begin(), log.end(), "engine destroyed");
  ASSERT_NE(handlerGone, log.end());
  ASSERT_NE(engineGone, log.end());
  // Both iterators point into the same log, so the smaller one is the earlier entry.
  EXPECT_LT(handlerGone, engineGone);
  MSG quit;
  // PM_REMOVE also takes WM_QUIT off the thread's queue, where it could end a message loop run by
  // a later test. PeekMessageW does not wait if there is none.
  EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
}  // namespace quorvel
