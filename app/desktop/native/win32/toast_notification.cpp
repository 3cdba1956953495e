/*
 * Packs a notification's id and payload into the launch string of a toast and reads them back when
 * the toast is activated. On the way out the payload goes through three layers in a fixed order:
 * UTF-8 bytes, percent escapes, then XML escapes over the whole launch string. On the way back
 * only the percent and UTF-8 layers are undone here, because reading the XML attribute already
 * removes the outermost one. The writing and reading functions share no constants, so a change to
 * the prefixes or their order has to be made in both.
 */
#include "toast_notification.h"

#include <windows.h>

#include <cwchar>

namespace quorvel {

namespace {

// The first call measures and the second fills. The explicit length keeps a terminator out of the
// result, and empty text returns early because the conversion treats a zero length as an error.
std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

// Gives nothing for malformed UTF-8 rather than replacing the bad bytes. Empty input is valid and
// must be answered first, since a size of 0 below means failure.
std::optional<std::wstring> Wide(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring text(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      text.data(), size);
  return text;
}

std::wstring PercentEncoded(const std::wstring& text) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring encoded;
  // The byte is unsigned so that values from 0x80 up still index the digit table: 0xC3 gives 12
  // and 3, written as %C3.
  for (const unsigned char byte : Utf8(text)) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '_' || byte == '.' || byte == '~') {
      encoded += static_cast<wchar_t>(byte);
    } else {
      encoded += L'%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 15];
    }
  }
  return encoded;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Bytes are gathered first and converted together at the end, because one character may span
// several escapes: %C3%A9 is a single letter.
std::optional<std::wstring> PercentDecoded(const std::wstring& text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%') {
      // Both hex digits must exist: "%4" has size 2 and fails at i = 0, while "%41" has size 3 and
      // passes.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (text[i] < 0x80) {
      bytes += static_cast<char>(text[i]);
    } else {
      return std::nullopt;
    }
  }
  return Wide(bytes);
}

std::wstring XmlEscaped(const std::wstring& text) {
  std::wstring escaped;
  for (const wchar_t c : text) {
    switch (c) {
      case L'&':
        escaped += L"&amp;";
        break;
      case L'<':
        escaped += L"&lt;";
        break;
      case L'>':
        escaped += L"&gt;";
        break;
      case L'"':
        escaped += L"&quot;";
        break;
      case L'\'':
        escaped += L"&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::wstring ToastLaunchArguments(std::int64_t id, const std::wstring& payload) {
  return L"id=" + std::to_wstring(id) + L"&payload=" + PercentEncoded(payload);
}

std::wstring ToastXml(std::int64_t id, const std::wstring& title, const std::wstring& body,
                      const std::wstring& payload) {
  // The launch string is escaped as a whole, so its own separator becomes &amp;payload= inside the
  // attribute.
  return L"<toast activationType=\"foreground\" launch=\"" + XmlEscaped(ToastLaunchArguments(id, payload)) +
         L"\"><visual><binding template=\"ToastGeneric\"><text>" + XmlEscaped(title) + L"</text><text>" +
         XmlEscaped(body) + L"</text></binding></visual></toast>";
}

std::optional<ToastActivation> DecodeToastActivation(const std::wstring& arguments) {
  constexpr wchar_t idPrefix[] = L"id=";
  constexpr wchar_t payloadPrefix[] = L"&payload=";
  if (arguments.rfind(idPrefix, 0) != 0) return std::nullopt;
  const size_t separator = arguments.find(payloadPrefix);
  if (separator == std::wstring::npos) return std::nullopt;
  // The separator cannot start inside the prefix, so the subtraction does not wrap. In
  // "id=42&payload=a%20b" it is at 5, which leaves the two digits "42".
  const std::wstring digits = arguments.substr(3, separator - 3);
  // Eighteen digits at most stay below the 64-bit limit of about 9.22e18, so the sum below cannot
  // overflow.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t id = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    id = id * 10 + (c - L'0');
  }
  const auto payload = PercentDecoded(arguments.substr(separator + std::wcslen(payloadPrefix)));
  if (!payload) return std::nullopt;
  return ToastActivation{id, *payload};
}

}  // namespace quorvel
