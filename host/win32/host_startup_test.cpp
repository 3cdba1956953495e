/*
 * Runs RunHost inside the test process with a fake engine, then a copy of the real program in
 * processes of its own. The first part uses its own mutex name, but windows are found by class
 * alone, so a host window left open by another test or program would be found as well.
 */
#include "host/win32/host_startup.h"

#include <gtest/gtest.h>

#include "engine/win32/minimal_engine.h"
#include "host/win32/command_line.h"
#include "host/win32/testing/fake_embedding.h"
#include "host/win32/win32_window.h"

namespace quorvel {
namespace {

constexpr wchar_t kTestMutex[] = L"Local\\com.quorvel.test.host-startup";

// A running first instance: the mutex held and a window of the host class.
class FirstInstance {
 public:
  explicit FirstInstance(const wchar_t* mutexName, int show) : _window(_embedding) {
    _mutex = ::CreateMutexW(nullptr, TRUE, mutexName);
    if (!_window.Create(L"Quorvel", {10, 10}, {400, 300})) return;
    if (show != SW_HIDE) ::ShowWindow(_window.GetHandle(), show);
  }
  ~FirstInstance() {
    ::ReleaseMutex(_mutex);
    ::CloseHandle(_mutex);
  }
  [[nodiscard]] HWND window() const { return _window.GetHandle(); }

 private:
  // Declared before the window, which is built on it and must be destroyed first.
  test::FakeEmbedding _embedding;
  Win32Window _window;
  HANDLE _mutex = nullptr;
};

bool mutexIsFree(const wchar_t* name) {
  // Opens the mutex if it exists and creates it otherwise. A mutex lasts until its last handle is
  // closed, so one that was released but not closed still counts as not free.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
  // Read at once, before CloseHandle() can change the last error.
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  ::CloseHandle(mutex);
  return mutex != nullptr && !existed;
}

TEST(SingleInstance, NameIsLocalAndTheApplicationIdentifier) {
  EXPECT_EQ(SingleInstanceMutexName(), L"Local\\com.quorvel.desktop");
}

TEST(HostStartup, SecondLaunchRestoresAndRaisesAMinimisedFirstAndExitsZero) {
  FirstInstance first(kTestMutex, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(::IsIconic(first.window()));
  test::FakeEmbedding embedding;
  EXPECT_EQ(RunHost(embedding, kTestMutex), 0);
  EXPECT_FALSE(::IsIconic(first.window()));
  EXPECT_TRUE(::IsWindowVisible(first.window()));
  EXPECT_EQ(embedding.controllersMade, 0);  // this launch starts nothing
}

// A hidden window is not iconic, so it is not restored, and asking for the foreground does not
// show it.
TEST(HostStartup, SecondLaunchLeavesAHiddenFirstHidden) {
  FirstInstance first(kTestMutex, SW_HIDE);
  test::FakeEmbedding embedding;
  EXPECT_EQ(RunHost(embedding, kTestMutex), 0);
  EXPECT_FALSE(::IsWindowVisible(first.window()));
}

// The state of a first instance that holds the mutex but has no window yet.
TEST(HostStartup, SecondLaunchWithoutAWindowToFindExitsZero) {
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, kTestMutex);
  test::FakeEmbedding embedding;
  EXPECT_EQ(RunHost(embedding, kTestMutex), 0);
  EXPECT_EQ(embedding.controllersMade, 0);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

TEST(HostStartup, FirstLaunchRunsUntilTheWindowClosesThenFreesTheMutex) {
  test::FakeEmbedding embedding;
  bool wasHidden = false;
  // The engine's first frame closes the window, as a user would.
  embedding.onRedraw = [&](test::FakeViewController& controller) {
    // Goes up from the engine's view to the top-level host window. The close is posted, so
    // RunHost's message loop handles it after this callback has returned.
    HWND top = ::GetAncestor(controller.view()->nativeWindow(), GA_ROOT);
    wasHidden = !::IsWindowVisible(top);
    ::PostMessageW(top, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(RunHost(embedding, kTestMutex), 0);
  EXPECT_TRUE(wasHidden);
  EXPECT_EQ(embedding.lastProject.assetsPath, L"data\\assets");
  EXPECT_EQ(embedding.lastProject.entryArguments, CommandLineArguments());
  EXPECT_TRUE(mutexIsFree(kTestMutex));
  EXPECT_EQ(::FindWindowW(kHostWindowClassName, nullptr), nullptr);
}

// Window creation fails, so the message loop is not entered, yet the mutex is still given up.
TEST(HostStartup, EngineWithoutAViewExitsOneAndFreesTheMutex) {
  test::FakeEmbedding embedding;
  embedding.makeView = false;
  EXPECT_EQ(RunHost(embedding, kTestMutex), 1);
  EXPECT_TRUE(mutexIsFree(kTestMutex));
  EXPECT_EQ(::FindWindowW(kHostWindowClassName, nullptr), nullptr);
}

// The real program, from a folder of its own.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps test processes running at the same time apart. Tests within one process
    // share the name, so TearDown must clear the folder.
    _folder = std::wstring(temp) + L"quorvel-host-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(_folder.c_str(), nullptr);
    // No "data" folder is copied, so a test starts without application code until it calls
    // giveApplicationCode().
    const auto built = engine::win32::executableFolder();
    ASSERT_TRUE(::CopyFileW((built + L"\\quorvel.exe").c_str(), (_folder + L"\\quorvel.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW((built + L"\\quorvel_clipboard_plugin.dll").c_str(),
                            (_folder + L"\\quorvel_clipboard_plugin.dll").c_str(), FALSE));
  }
  // RemoveDirectoryW takes only empty folders, so files go before their folder and "data" before
  // the outer one. Windows does not delete the file of a running program, so the processes must
  // have ended.
  void TearDown() override {
    ::DeleteFileW((_folder + L"\\data\\app.so").c_str());
    ::RemoveDirectoryW((_folder + L"\\data").c_str());
    ::DeleteFileW((_folder + L"\\quorvel.exe").c_str());
    ::DeleteFileW((_folder + L"\\quorvel_clipboard_plugin.dll").c_str());
    ::RemoveDirectoryW(_folder.c_str());
  }

  void giveApplicationCode() {
    ::CreateDirectoryW((_folder + L"\\data").c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW((engine::win32::executableFolder() + L"\\data\\app.so").c_str(),
                            (_folder + L"\\data\\app.so").c_str(), FALSE));
  }

  PROCESS_INFORMATION start(const std::wstring& arguments = {}) {
    // The path is quoted because a temporary folder's path may hold spaces. CreateProcessW may
    // write into the command line, so it gets this string's own buffer.
    std::wstring commandLine = L"\"" + _folder + L"\\quorvel.exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    EXPECT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 _folder.c_str(), &startup, &process));
    return process;
  }

  static DWORD finish(PROCESS_INFORMATION& process) {
    // Remains when the process has not ended within 60 seconds, so a comparison with the expected
    // code fails.
    DWORD code = 9999;
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
      ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
  }

  static HWND waitForWindow() {
    // 600 tries 100 ms apart give the process about 60 seconds to make its window.
    for (int i = 0; i < 600; ++i) {
      if (HWND window = ::FindWindowW(kHostWindowClassName, nullptr)) return window;
      ::Sleep(100);
    }
    return nullptr;
  }

  std::wstring _folder;
};

TEST_F(HostProgram, WithoutApplicationCodeExitsOne) {
  auto process = start();
  EXPECT_EQ(finish(process), 1u);
  EXPECT_EQ(::FindWindowW(kHostWindowClassName, nullptr), nullptr);
}

TEST_F(HostProgram, SecondLaunchRaisesTheRunningOneAndExitsZero) {
  giveApplicationCode();
  auto first = start();
  HWND window = waitForWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(window));
  RECT frame{};
  ::GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, 10);
  EXPECT_EQ(frame.right - frame.left, 1280);
  ::ShowWindow(window, SW_SHOWMINNOACTIVE);

  auto second = start(L"--background");
  // Waiting for the second launch to end ensures that it has already restored the window when the
  // next line looks.
  EXPECT_EQ(finish(second), 0u);
  EXPECT_FALSE(::IsIconic(window));

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(finish(first), 0u);
}

}  // namespace
}  // namespace quorvel
