// The plug-in library is loaded as the host loads it and spoken to over
// "quorvel/clipboard" as the application's client speaks; the clipboard is the
// real one (wine's), and GDI+ makes and reads the PNG files.

#include <windows.h>
// IStream, which GDI+ needs declared first.
#include <objidl.h>
// Needs both above.
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/method_channel.h"
#include "quorvel_clipboard/plugin/quorvel_clipboard_plugin.h"

namespace quorvel {
namespace {

using engine::MessageBytes;
using engine::MessageMap;
using engine::MessageValue;
using engine::MethodResponse;

// The offsets count bytes from the start: the header lines take 105, the fragment "abc" runs from
// 137 to 140, and the whole ends at 172. Changing the text means counting them again.
const std::string kEnvelope =
    "Version:1.0\r\nStartHTML:0000000105\r\nEndHTML:0000000172\r\n"
    "StartFragment:0000000137\r\nEndFragment:0000000140\r\n"
    "<html><body><!--StartFragment-->abc<!--EndFragment--></body></html>";

// Registering a name again returns the same identifier, so the test and the plug-in reach the same
// format.
UINT htmlFormat() { return ::RegisterClipboardFormatW(L"HTML Format"); }
UINT pngFormat() { return ::RegisterClipboardFormatW(L"PNG"); }

// The bytes of one format on the clipboard, as the block holds them.
std::string blockOf(UINT format) {
  std::string out;
  // A marker rather than an empty string, so a clipboard that could not be opened is not mistaken
  // for one without the format.
  if (!::OpenClipboard(nullptr)) return "<busy>";
  if (HANDLE data = ::GetClipboardData(format)) {
    const auto* bytes = static_cast<const char*>(::GlobalLock(data));
    if (bytes != nullptr) {
      out.assign(bytes, ::GlobalSize(data));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return out;
}

std::wstring unicodeText() {
  const std::string block = blockOf(CF_UNICODETEXT);
  // A wchar_t is two bytes on Windows. The cut at the first NUL drops the terminator and any
  // padding of the block.
  std::wstring text(reinterpret_cast<const wchar_t*>(block.data()), block.size() / 2);
  return text.substr(0, text.find(L'\0'));
}

// The block is handed over unlocked and is not freed here: the clipboard or stream that receives
// it takes ownership.
HGLOBAL globalBlock(const void* bytes, std::size_t size) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(::GlobalLock(block), bytes, size);
  ::GlobalUnlock(block);
  return block;
}

HBITMAP solidBitmap(int width, int height, COLORREF colour) {
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  // Made compatible with the screen, because a new memory DC holds a monochrome bitmap and would
  // lose the colour.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  // The earlier object is kept to be selected back, which releases the new bitmap from the DC
  // before it is handed on.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  HBRUSH brush = ::CreateSolidBrush(colour);
  RECT all{0, 0, width, height};
  ::FillRect(memory, &all, brush);
  ::DeleteObject(brush);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return bitmap;
}

// Holds the clipboard open on another thread, as another program would.
class ClipboardHolder {
 public:
  // Returns only after the thread has tried to open the clipboard, so holding() is settled when a
  // test reads it.
  ClipboardHolder() : _thread([this] { hold(); }) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _opened; });
  }
  // Wakes the thread and joins it, so the clipboard is closed again before the next step of the
  // test.
  ~ClipboardHolder() {
    {
      std::lock_guard lock(_mutex);
      _release = true;
    }
    _changed.notify_all();
    _thread.join();
  }
  [[nodiscard]] bool holding() const { return _holding; }

 private:
  void hold() {
    // Opened and closed on the same thread, since the clipboard is held by the thread that opened
    // it. The result is stored before _opened is set under the mutex, which makes it visible to
    // the waiting constructor.
    _holding = ::OpenClipboard(nullptr);
    std::unique_lock lock(_mutex);
    _opened = true;
    _changed.notify_all();
    _changed.wait(lock, [this] { return _release; });
    if (_holding) ::CloseClipboard();
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  bool _opened = false;
  bool _release = false;
  bool _holding = false;
  // Declared last, so the mutex, the condition and the flags exist before the thread starts using
  // them.
  std::thread _thread;
};

// As the application's client sends them: the fragment too, which the
// plug-in does not use.
MessageMap writeArguments(std::string text, MessageValue windowsHtml = kEnvelope) {
  return MessageMap{{"html", "abc"}, {"text", std::move(text)}, {"windows_html", std::move(windowsHtml)}};
}

// Gives each test a registered plug-in, a view window and an empty clipboard. The clipboard is
// shared by the whole session, so content left by an earlier test has to be cleared here.
class ClipboardPlugin : public ::testing::Test {
 protected:
  ClipboardPlugin() {
    _view =
        ::CreateWindowExW(0, L"STATIC", L"view", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
    _registry = std::make_unique<engine::PluginRegistry>(_messenger, _view);
    QuorvelClipboardPluginRegisterWithRegistrar(
        _registry->registrarForPlugin("QuorvelClipboardPlugin").handle());
    put({});
  }
  ~ClipboardPlugin() override {
    // The plug-in goes first, because it keeps the window's handle.
    _registry.reset();
    ::DestroyWindow(_view);
  }

  MethodResponse call(const std::string& method, const MessageValue& arguments = {}) {
    // Starts as a missing plug-in, so a call that nobody answers cannot pass for a success.
    MethodResponse response = MethodResponse::missingPlugin();
    int answers = 0;
    engine::MethodChannel(_messenger, "quorvel/clipboard")
        .invokeMethod(method, arguments, [&](MethodResponse r) {
          response = std::move(r);
          ++answers;
        });
    // Exactly one answer must have come by the time invokeMethod returns; a late or second one
    // fails the test.
    EXPECT_EQ(answers, 1);
    return response;
  }

  // Replaces the clipboard's content with these blocks (format, bytes) and
  // bitmaps.
  static void put(std::initializer_list<std::pair<UINT, std::string>> blocks, HBITMAP bitmap = nullptr) {
    // ASSERT_TRUE returns from the enclosing function, which therefore has to return void; the
    // test itself goes on.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    for (const auto& [format, bytes] : blocks)
      ::SetClipboardData(format, globalBlock(bytes.data(), bytes.size()));
    if (bitmap != nullptr) ::SetClipboardData(CF_BITMAP, bitmap);
    ::CloseClipboard();
  }

  HWND _view = nullptr;
  engine::DirectMessenger _messenger;
  std::unique_ptr<engine::PluginRegistry> _registry;
};

TEST_F(ClipboardPlugin, WriteHtmlPutsTheEnvelopeAndTheTextTogether) {
  EXPECT_EQ(call("writeHtml", writeArguments("abc \xe2\x82\xac")), MethodResponse::success());
  const std::string html = blockOf(htmlFormat());
  // The comparison stops after the first NUL, as the block may be larger than what was written.
  // With no NUL, npos + 1 wraps to 0 and the empty result fails the check.
  EXPECT_EQ(html.substr(0, html.find('\0') + 1), kEnvelope + '\0');
  EXPECT_EQ(unicodeText(), L"abc \u20ac");
  EXPECT_EQ(call("readHtml"), MethodResponse::success(kEnvelope));
}

TEST_F(ClipboardPlugin, PlainTextEndsAtItsFirstNul) {
  // The explicit length keeps the inner NUL: 6 bytes, the NUL and 5 more make 12.
  EXPECT_EQ(call("writeHtml", writeArguments(std::string("before\0after", 12))), MethodResponse::success());
  EXPECT_EQ(unicodeText(), L"before");
  EXPECT_EQ(call("readHtml"), MethodResponse::success(kEnvelope));
}

TEST_F(ClipboardPlugin, EmptyTextIsATerminatingUnitBesideTheHtml) {
  EXPECT_EQ(call("writeHtml", writeArguments("")), MethodResponse::success());
  const std::string block = blockOf(CF_UNICODETEXT);
  // Two bytes are the single terminating UTF-16 unit.
  ASSERT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(0, 2), std::string(2, '\0'));
  EXPECT_EQ(call("readHtml"), MethodResponse::success(kEnvelope));
}

// One refused write: the name becomes part of the test's name, so it may hold only letters, digits
// and underscores.
struct BadWriteCase {
  const char* name;
  MessageValue arguments;
  const char* message;
};

class BadWrite : public ClipboardPlugin, public ::testing::WithParamInterface<BadWriteCase> {};

TEST_P(BadWrite, IsRefusedAndTheClipboardIsUntouched) {
  // The 13 bytes are the 12 characters and their NUL, a marker that must survive the refused
  // write.
  put({{htmlFormat(), std::string("Version:kept", 13)}});
  EXPECT_EQ(call("writeHtml", GetParam().arguments),
            MethodResponse::error("invalid-arguments", GetParam().message));
  EXPECT_EQ(call("readHtml"), MethodResponse::success("Version:kept"));
}

// The first three cases fail the argument lookup; the last has two strings but ends in a lone lead
// byte, so it fails in the UTF-8 conversion.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadWrite,
    ::testing::Values(
        BadWriteCase{"MissingText", MessageMap{{"windows_html", kEnvelope}}, "HTML and text are required."},
        BadWriteCase{"HtmlNotAString", writeArguments("x", MessageValue(5)), "HTML and text are required."},
        BadWriteCase{"NoArguments", MessageValue(), "HTML and text are required."},
        BadWriteCase{"TextNotUtf8", writeArguments("caf\xe9"), "The clipboard payload is invalid."}),
    [](const ::testing::TestParamInfo<BadWriteCase>& c) { return std::string(c.param.name); });

TEST_F(ClipboardPlugin, EmptyClipboardAnswersNullWithoutOpeningItForHtml) {
  // Asked before the holder exists, because readImage opens the clipboard even when it is empty.
  EXPECT_EQ(call("readImage"), MethodResponse::success());
  ClipboardHolder other;
  ASSERT_TRUE(other.holding());
  // Held by another program, but there is no HTML to read: not opened at all.
  EXPECT_EQ(call("readHtml"), MethodResponse::success());
}

TEST_F(ClipboardPlugin, HtmlComesBackWithoutItsTrailingNuls) {
  // 21 bytes of content and 4 NULs make 25; only the 21 come back.
  put({{htmlFormat(), std::string("Version:1.0\r\n<b>x</b>\0\0\0\0", 25)}});
  EXPECT_EQ(call("readHtml"), MethodResponse::success("Version:1.0\r\n<b>x</b>"));
}

TEST_F(ClipboardPlugin, BusyClipboardIsAnErrorForEveryCall) {
  // Filled before the holder takes the clipboard, and with HTML, since readHtml would otherwise
  // answer null without trying to open it.
  put({{htmlFormat(), kEnvelope}});
  ClipboardHolder other;
  ASSERT_TRUE(other.holding());
  const auto busy = MethodResponse::error("clipboard-unavailable", "The clipboard is busy.");
  EXPECT_EQ(call("readImage"), busy);
  EXPECT_EQ(call("readHtml"), busy);
  EXPECT_EQ(call("writeHtml", writeArguments("x")), busy);
}

TEST_F(ClipboardPlugin, PngDataIsAnsweredUnchangedOverABitmap) {
  // The 8 signature bytes, 10 of filler and the literal's own NUL make 19. This is no decodable
  // image, so only a plain copy can return it.
  const std::string png("\x89PNG\r\n\x1a\n-as-it-is-", 19);
  put({{pngFormat(), png}}, solidBitmap(4, 4, RGB(1, 2, 3)));
  EXPECT_EQ(call("readImage"), MethodResponse::success(MessageBytes(png.begin(), png.end())));
}

TEST_F(ClipboardPlugin, BitmapAloneIsConvertedToPng) {
  put({}, solidBitmap(5, 3, RGB(200, 40, 10)));
  const auto response = call("readImage");
  ASSERT_NE(response.value.bytes(), nullptr);
  const auto& png = *response.value.bytes();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));

  // Read back with GDI+.
  ULONG_PTR token = 0;
  const Gdiplus::GdiplusStartupInput input;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  IStream* stream = nullptr;
  // The stream takes over the block and frees it on Release.
  ASSERT_TRUE(SUCCEEDED(::CreateStreamOnHGlobal(globalBlock(png.data(), png.size()), TRUE, &stream)));
  Gdiplus::GpBitmap* image = nullptr;
  ASSERT_EQ(Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &image), Gdiplus::Ok);
  UINT width = 0;
  UINT height = 0;
  Gdiplus::ARGB pixel = 0;
  Gdiplus::DllExports::GdipGetImageWidth(image, &width);
  Gdiplus::DllExports::GdipGetImageHeight(image, &height);
  // The last pixel of the 5 by 3 image, at the corner farthest from the origin.
  Gdiplus::DllExports::GdipBitmapGetPixel(image, 4, 2, &pixel);
  // The image may still read from its stream, so it is disposed of before the stream is released,
  // and both before GDI+ shuts down.
  Gdiplus::DllExports::GdipDisposeImage(image);
  stream->Release();
  Gdiplus::GdiplusShutdown(token);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 3u);
  // The mask drops alpha. ARGB keeps red highest: 200, 40 and 10 are C8, 28 and 0A, the reverse of
  // the byte order in a COLORREF.
  EXPECT_EQ(pixel & 0xFFFFFF, 0xC8280Au);  // RGB(200, 40, 10)
}

TEST_F(ClipboardPlugin, MethodNamesAreCaseSensitive) {
  EXPECT_EQ(call("ReadImage"), MethodResponse::notImplemented());
  EXPECT_EQ(call("readHTML"), MethodResponse::notImplemented());
}

}  // namespace
}  // namespace quorvel
