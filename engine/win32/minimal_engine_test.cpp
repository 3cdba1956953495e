#include "engine/win32/minimal_engine.h"

#include <gtest/gtest.h>

#include "engine/core/method_channel.h"

namespace quorvel::engine::win32 {
namespace {

// Runs the thread's message loop until the condition holds (at most 5 s).
bool pumpUntil(const std::function<bool()>& condition) {
  const ULONGLONG deadline = ::GetTickCount64() + 5000;
  while (!condition()) {
    if (::GetTickCount64() > deadline) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(1);
  }
  return true;
}

// The stand-in application beside the test executable (data\app.so).
struct TestApp {
  TestApp() : library(::LoadLibraryW((executableFolder() + L"\\data\\app.so").c_str())) {}
  int calls() const { return resolve<int (*)()>("quorvel_test_app_calls")(); }
  const AppStart* lastStart() const {
    return resolve<const AppStart* (*)()>("quorvel_test_app_last_start")();
  }

  template <class Function>
  Function resolve(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
  }
  HMODULE library;
};

TEST(EngineProject, PathsAreTheDataFolderABackslashAndTheName) {
  const auto project = EngineProject::fromDataFolder(L"data");
  EXPECT_EQ(project.assetsPath, L"data\\assets");
  EXPECT_EQ(project.icuDataPath, L"data\\icudtl.dat");
  EXPECT_EQ(project.aotLibraryPath, L"data\\app.so");
  EXPECT_TRUE(project.entrypoint.empty());
}

TEST(MinimalEngine, RunsTheApplicationsEntryOnTheNextTurnOfTheLoop) {
  TestApp app;
  ASSERT_NE(app.library, nullptr);
  const int before = app.calls();
  auto project = EngineProject::fromDataFolder(L"data");
  project.entryArguments = {"C:\\My Papers\\a b.pdf", "--background"};
  MinimalViewController controller(640, 400, project);
  ASSERT_NE(controller.engine(), nullptr);
  ASSERT_NE(controller.view(), nullptr);

  std::vector<MethodCall> heard;
  MethodChannel channel(controller.engine()->messenger(), "quorvel/test");
  channel.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
    heard.push_back(call);
    result.success();
  });
  EXPECT_EQ(app.calls(), before);
  ASSERT_TRUE(pumpUntil([&] { return app.calls() == before + 1; }));

  const AppStart* start = app.lastStart();
  EXPECT_EQ(start->arguments, project.entryArguments);
  EXPECT_EQ(start->messenger, &controller.engine()->messenger());
  EXPECT_EQ(start->view, controller.view()->nativeWindow());
  EXPECT_TRUE(start->assetsPath.ends_with("\\data\\assets")) << start->assetsPath;
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].method, "started");
  EXPECT_EQ(heard[0].arguments, MessageValue(2));

  RECT client{};
  ::GetClientRect(controller.view()->nativeWindow(), &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 400);
}

TEST(MinimalEngine, WithoutApplicationCodeThereIsNoEngineAndNoView) {
  auto project = EngineProject::fromDataFolder(L"no-such-folder");
  MinimalViewController missing(640, 400, project);
  EXPECT_EQ(missing.engine(), nullptr);
  EXPECT_EQ(missing.view(), nullptr);
  EXPECT_EQ(missing.handleTopLevelWindowProc(nullptr, WM_CLOSE, 0, 0), std::nullopt);

  project = EngineProject::fromDataFolder(L"data");
  project.entrypoint = "no_such_entry";
  MinimalViewController noEntry(640, 400, project);
  EXPECT_EQ(noEntry.engine(), nullptr);
}

TEST(MinimalEngine, TopLevelMessagesGoToTheDelegates) {
  MinimalViewController controller(10, 10, EngineProject::fromDataFolder(L"data"));
  ASSERT_NE(controller.minimalEngine(), nullptr);
  controller.minimalEngine()->addWindowProcDelegate(
      [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE) return 7;
        return std::nullopt;
      });
  EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_CLOSE, 0, 0), 7);
  EXPECT_EQ(controller.handleTopLevelWindowProc(nullptr, WM_SIZE, 0, 0), std::nullopt);
}

TEST(MinimalEmbedding, MonitorDpiFallsBackToTheDefault) {
  MinimalEmbedding embedding;
  EXPECT_EQ(embedding.dpiForMonitor(nullptr), 96u);
  EXPECT_GE(embedding.dpiForMonitor(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST)), 96u);
}

}  // namespace
}  // namespace quorvel::engine::win32
