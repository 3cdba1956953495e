/*
 * These tests open real top-level windows and check them through Win32 calls, while a fake
 * embedding supplies the DPI and records which monitors it was asked about. Each test creates the
 * embedding before the window, because the window keeps a reference to it and must be destroyed
 * first. Messages are delivered with SendMessageW, which returns after the window procedure has
 * run, so no message loop is needed. The thread's quit message and the registered window class
 * outlive a single window object, so the tests that touch them check both the set and the cleared
 * state.
 */
#include "host/win32/win32_window.h"

#include <gtest/gtest.h>

#include "host/win32/testing/fake_embedding.h"

namespace quorvel {
namespace {

struct ScaleCase {
  const char* name;
  UINT dpi;
  Win32Window::Point origin;
  Win32Window::Size size;
  // Only left and top are coordinates here; right and bottom hold the expected width and height,
  // which is why the test compares them with differences of the frame's edges.
  RECT expected;
};

class WindowScale : public ::testing::TestWithParam<ScaleCase> {};

// Sizes stay below the test display's, which caps a window's tracking size.
TEST_P(WindowScale, CreatesHiddenAtTheRectangleScaledByTheMonitorsDpi) {
  test::FakeEmbedding embedding;
  embedding.dpi = GetParam().dpi;
  Win32Window window(embedding);
  // ASSERT ends the test when creation fails, so the calls below do not work on a null handle.
  ASSERT_TRUE(window.Create(L"Quorvel", GetParam().origin, GetParam().size));
  RECT frame{};
  ASSERT_TRUE(::GetWindowRect(window.GetHandle(), &frame));
  EXPECT_EQ(frame.left, GetParam().expected.left);
  EXPECT_EQ(frame.top, GetParam().expected.top);
  EXPECT_EQ(frame.right - frame.left, GetParam().expected.right);
  EXPECT_EQ(frame.bottom - frame.top, GetParam().expected.bottom);
  EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
  // One creation asks for the monitor's DPI exactly once.
  EXPECT_EQ(embedding.monitorsAsked.size(), 1u);
}

// The factor is dpi / 96. At 144 it is 1.5, so 10 becomes 15 and 600x400 becomes 900x600; at 120
// it is 1.25, so the origin 10 becomes 12.5 and is cut to 12.
INSTANTIATE_TEST_SUITE_P(
    Monitors, WindowScale,
    ::testing::Values(ScaleCase{"Dpi96", 96, {10, 10}, {1280, 800}, {10, 10, 1280, 800}},
                      ScaleCase{"Dpi144", 144, {10, 10}, {600, 400}, {15, 15, 900, 600}},
                      ScaleCase{"Dpi120", 120, {10, 10}, {640, 400}, {12, 12, 800, 500}},
                      // Products are truncated toward zero: 8.75, 416.25, 251.25.
                      ScaleCase{"Dpi120Truncated", 120, {7, 7}, {333, 201}, {8, 8, 416, 251}}),
    [](const ::testing::TestParamInfo<ScaleCase>& c) { return std::string(c.param.name); });

TEST(Win32Window, CarriesTheTitleAndTheHostClass) {
  test::FakeEmbedding embedding;
  Win32Window window(embedding);
  ASSERT_TRUE(window.Create(L"Quorvel", {10, 10}, {400, 300}));
  wchar_t text[32] = {};
  ::GetWindowTextW(window.GetHandle(), text, 32);
  EXPECT_STREQ(text, L"Quorvel");
  // A null title matches any title, so this finds the window by class alone and relies on no other
  // window of that class being open.
  EXPECT_EQ(::FindWindowW(kHostWindowClassName, nullptr), window.GetHandle());
  // WS_OVERLAPPEDWINDOW is several style bits, so the masked value is compared with the whole
  // constant; a plain non-zero test would pass with just one of them set.
  EXPECT_EQ(::GetWindowLongW(window.GetHandle(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
}

TEST(Win32Window, ChildViewFillsTheClientAreaAndFollowsItsSize) {
  test::FakeEmbedding embedding;
  Win32Window window(embedding);
  ASSERT_TRUE(window.Create(L"Quorvel", {10, 10}, {400, 300}));
  // A WS_CHILD window needs a parent at creation, so it starts under the message-only parent. The
  // 5x5 size differs from the client area, so the checks pass only if embedding both reparents and
  // resizes it.
  HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
  window.EmbedChildView(child);
  EXPECT_EQ(::GetParent(child), window.GetHandle());

  // A client rectangle starts at 0,0, so the child's right and bottom are its width and height.
  // The lambda reads both rectangles afresh, which lets it serve before and after the resize.
  const auto expectFills = [&] {
    RECT client = window.ClientRect();
    RECT childRect{};
    ::GetClientRect(child, &childRect);
    EXPECT_EQ(childRect.right, client.right - client.left);
    EXPECT_EQ(childRect.bottom, client.bottom - client.top);
  };
  expectFills();
  ::SetWindowPos(window.GetHandle(), nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  expectFills();
}

TEST(Win32Window, DpiChangeTakesTheSuggestedRectangle) {
  test::FakeEmbedding embedding;
  Win32Window window(embedding);
  ASSERT_TRUE(window.Create(L"Quorvel", {10, 10}, {400, 300}));
  // The size is 400x300 times 1.5, but the position is not the scaled origin (that would be
  // 15,15), so the test tells taking the given rectangle from computing a new one.
  RECT suggested{30, 40, 30 + 600, 40 + 450};
  EXPECT_EQ(::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                           reinterpret_cast<LPARAM>(&suggested)),
            0);
  RECT frame{};
  ::GetWindowRect(window.GetHandle(), &frame);
  EXPECT_EQ(frame.left, 30);
  EXPECT_EQ(frame.top, 40);
  EXPECT_EQ(frame.right - frame.left, 600);
  EXPECT_EQ(frame.bottom - frame.top, 450);
}

// PM_REMOVE takes the quit message off the thread's queue, so asking also resets the state for the
// next check.
bool quitPosted() {
  MSG message;
  return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(Win32Window, CloseDestroysTheWindowAndEndsTheLoopWhenAsked) {
  test::FakeEmbedding embedding;
  {
    Win32Window window(embedding);
    ASSERT_TRUE(window.Create(L"Quorvel", {10, 10}, {400, 300}));
    window.SetQuitWhenClosed(true);
    // The handle is kept aside because the object's own handle is null once the window is closed.
    HWND handle = window.GetHandle();
    ::SendMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_TRUE(quitPosted());
  }
  {
    Win32Window window(embedding);
    ASSERT_TRUE(window.Create(L"Quorvel", {10, 10}, {400, 300}));
    ::SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
    // Quitting is off by default. The check has meaning only because the first block already
    // consumed its own quit message.
    EXPECT_FALSE(quitPosted());
  }
}

TEST(Win32Window, ClassIsUnregisteredWhenTheLastWindowObjectGoes) {
  test::FakeEmbedding embedding;
  {
    Win32Window first(embedding);
    Win32Window second(embedding);
    ASSERT_TRUE(first.Create(L"one", {10, 10}, {200, 100}));
    ASSERT_TRUE(second.Create(L"two", {10, 10}, {200, 100}));
    EXPECT_EQ(Win32Window::LiveWindowCount(), 2);
    // This window goes through Destroy and later through its destructor, and the count must still
    // end at exactly 0.
    first.Destroy();
    EXPECT_TRUE(Win32Window::IsClassRegistered());  // the second one is alive
  }
  EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
  EXPECT_FALSE(Win32Window::IsClassRegistered());
  // Asks the system itself, independently of what the class reports about its registration.
  WNDCLASSW info{};
  EXPECT_FALSE(::GetClassInfoW(::GetModuleHandleW(nullptr), kHostWindowClassName, &info));

  // And comes back for the next window.
  Win32Window again(embedding);
  EXPECT_TRUE(again.Create(L"three", {10, 10}, {200, 100}));
}

}  // namespace
}  // namespace quorvel
