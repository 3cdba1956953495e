/*
 * Answers the clipboard channel's method calls by moving data between the Win32 clipboard and byte
 * or string values. The constructor ties the channel to HandleClipboardCall, which picks one
 * private method by name and hands it the result object to answer. Reads copy out of
 * clipboard-owned handles while the clipboard is open and answer after closing it. The write
 * checks and converts its arguments first, then empties the clipboard and places both formats in
 * one open session. PngOfBitmap and SetClipboardBlock do the GDI+ and global memory work and clean
 * up after themselves when a step fails.
 */
#include "quorvel_clipboard/plugin/win32/clipboard_plugin.h"

#include <objidl.h>
// GDI+ needs the declarations of objidl.h first.
#include <gdiplus.h>

#include <cstring>
#include <string>

#include "quorvel_clipboard/plugin/clipboard_protocol.h"

namespace quorvel {
namespace {

// GDI+'s PNG encoder, by its fixed class identifier.
constexpr CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// No bytes become a null value, so the client sees the same answer for no image, an unreadable
// block and a failed conversion.
engine::MessageValue bytesOrNull(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  return engine::MessageValue(std::move(bytes));
}

// Copies a locked global block; nothing when it cannot be locked.
template <class Copy>
void withLockedBlock(HANDLE block, Copy copy) {
  // GlobalSize gives the allocated size, which can exceed what the block's maker asked for, so
  // callers that need the exact length must find it themselves.
  const SIZE_T size = ::GlobalSize(block);
  const void* data = ::GlobalLock(block);
  if (data == nullptr) return;
  copy(static_cast<const std::uint8_t*>(data), size);
  ::GlobalUnlock(block);
}

}  // namespace

std::vector<std::uint8_t> PngOfBitmap(HBITMAP bitmap) {
  std::vector<std::uint8_t> png;
  ULONG_PTR token = 0;
  const Gdiplus::GdiplusStartupInput input;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return png;

  // The flat GDI+ calls give back a raw image pointer: it has to be disposed of before
  // GdiplusShutdown, hence the nesting inside startup and shutdown.
  Gdiplus::GpBitmap* image = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok &&
      image != nullptr) {
    IStream* stream = nullptr;
    // TRUE makes the stream free its global block on the last Release, so the bytes must be copied
    // out before that.
    if (SUCCEEDED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && stream != nullptr) {
      if (Gdiplus::DllExports::GdipSaveImageToStream(image, stream, &kPngEncoder, nullptr) == Gdiplus::Ok) {
        HGLOBAL block = nullptr;
        STATSTG stat{};
        if (SUCCEEDED(::GetHGlobalFromStream(stream, &block)) && block != nullptr &&
            SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
          // The stream's own length ends the PNG exactly; the block beneath may be larger, and its
          // size would add stray bytes.
          const auto size = static_cast<std::size_t>(stat.cbSize.QuadPart);
          withLockedBlock(block, [&](const std::uint8_t* data, SIZE_T blockSize) {
            if (size <= blockSize) png.assign(data, data + size);
          });
        }
      }
      stream->Release();
    }
    Gdiplus::DllExports::GdipDisposeImage(image);
  }
  Gdiplus::GdiplusShutdown(token);
  return png;
}

// The caller must have the clipboard open and emptied, and passes at least a terminator, since a
// moveable block of zero bytes cannot be locked.
bool SetClipboardBlock(UINT format, const void* bytes, std::size_t count) {
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, count);
  if (block == nullptr) return false;
  void* data = ::GlobalLock(block);
  if (data == nullptr) {
    ::GlobalFree(block);
    return false;
  }
  std::memcpy(data, bytes, count);
  ::GlobalUnlock(block);
  // On success the system owns the block, which must no longer be written or freed here.
  if (::SetClipboardData(format, block) == nullptr) {
    ::GlobalFree(block);
    return false;
  }
  return true;
}

QuorvelClipboardPlugin::QuorvelClipboardPlugin(HWND viewWindow, engine::BinaryMessenger& messenger)
    : _viewWindow(viewWindow), _channel(messenger, kClipboardChannel) {
  // The handler captures this, so the plug-in must stay at its address while the channel can
  // deliver calls.
  _channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult& result) {
    HandleClipboardCall(call, result);
  });
}

void QuorvelClipboardPlugin::HandleClipboardCall(const engine::MethodCall& call,
                                                 engine::MethodResult& result) {
  if (call.method == "readImage") return readImage(result);
  if (call.method == "writeHtml") return writeHtml(call.arguments, result);
  if (call.method == "readHtml") return readHtml(result);
  result.notImplemented();
}

void QuorvelClipboardPlugin::readImage(engine::MethodResult& result) {
  // Unlike readHtml, this opens before looking for a format, so a busy clipboard is an error even
  // when it holds no image.
  if (!::OpenClipboard(_viewWindow)) return result.error(kClipboardUnavailable, kClipboardBusy);
  std::vector<std::uint8_t> bytes;
  const UINT pngFormat = ::RegisterClipboardFormatW(L"PNG");
  HANDLE png = pngFormat != 0 ? ::GetClipboardData(pngFormat) : nullptr;
  if (png != nullptr) {
    // PNG data is answered as it is; the bitmap is not tried even when
    // nothing could be read.
    withLockedBlock(png, [&](const std::uint8_t* data, SIZE_T size) { bytes.assign(data, data + size); });
  } else if (auto bitmap = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))) {
    // The bitmap still belongs to the clipboard: it is converted before closing and not deleted.
    bytes = PngOfBitmap(bitmap);
  }
  ::CloseClipboard();
  result.success(bytesOrNull(std::move(bytes)));
}

void QuorvelClipboardPlugin::readHtml(engine::MethodResult& result) {
  const UINT htmlFormat = ::RegisterClipboardFormatW(L"HTML Format");
  // This query needs no open clipboard, so missing HTML is answered with null even while another
  // program holds it.
  if (htmlFormat == 0 || !::IsClipboardFormatAvailable(htmlFormat)) return result.success();
  if (!::OpenClipboard(_viewWindow)) return result.error(kClipboardUnavailable, kClipboardBusy);
  std::string html;
  if (HANDLE data = ::GetClipboardData(htmlFormat)) {
    withLockedBlock(data, [&](const std::uint8_t* bytes, SIZE_T size) {
      const auto* begin = reinterpret_cast<const char*>(bytes);
      // Without a NUL the whole block is taken, so the search never runs past its end.
      const auto* nul = static_cast<const char*>(std::memchr(begin, '\0', size));
      html.assign(begin, nul != nullptr ? nul : begin + size);
    });
  }
  ::CloseClipboard();
  // The bytes go on unchanged: the header is the client's to read.
  if (html.empty()) return result.success();
  result.success(std::move(html));
}

void QuorvelClipboardPlugin::writeHtml(const engine::MessageValue& arguments, engine::MethodResult& result) {
  const std::string* windowsHtml = StringArgument(arguments, "windows_html");
  const std::string* text = StringArgument(arguments, "text");
  if (windowsHtml == nullptr || text == nullptr)
    return result.error(kInvalidClipboardArguments, kHtmlAndTextRequired);

  // As a NUL-terminated text: the plain text ends at its first NUL, and the
  // count includes the terminating unit.
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text->c_str(), -1, nullptr, 0);
  const UINT htmlFormat = ::RegisterClipboardFormatW(L"HTML Format");
  if (units <= 0 || htmlFormat == 0)
    return result.error(kInvalidClipboardArguments, kClipboardPayloadInvalid);
  std::wstring plain(static_cast<std::size_t>(units), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text->c_str(), -1, plain.data(), units) != units) {
    return result.error(kInvalidClipboardArguments, kClipboardPayloadInvalid);
  }

  // Opened only once the arguments have passed, so a refused call leaves the clipboard's content
  // alone.
  if (!::OpenClipboard(_viewWindow)) return result.error(kClipboardUnavailable, kClipboardBusy);
  std::vector<char> html(windowsHtml->begin(), windowsHtml->end());
  html.push_back('\0');
  // EmptyClipboard must come first, as it makes the opening window the owner; the chain stops at
  // the first step that fails. The text's byte count includes its terminator, as units did.
  const bool written = ::EmptyClipboard() && SetClipboardBlock(htmlFormat, html.data(), html.size()) &&
                       SetClipboardBlock(CF_UNICODETEXT, plain.data(), plain.size() * sizeof(wchar_t));
  ::CloseClipboard();
  if (!written) return result.error(kClipboardUnavailable, kClipboardNotWritten);
  result.success();
}

}  // namespace quorvel
