#include "host/win32/command_line.h"

// windows.h first: shellapi.h needs its declarations.
#include <windows.h>

#include <shellapi.h>

namespace quorvel {

std::string ToUtf8(const wchar_t* utf16) {
  if (utf16 == nullptr) return {};
  // The length includes the terminating NUL because the input length is -1.
  const int length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  const int written =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(), length, nullptr, nullptr);
  if (written != length) return {};
  utf8.resize(static_cast<std::size_t>(length - 1));
  return utf8;
}

std::vector<std::string> CommandLineArgumentsOf(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(commandLine, &count);
  if (arguments == nullptr) return {};
  std::vector<std::string> out;
  out.reserve(count > 1 ? static_cast<std::size_t>(count - 1) : 0);
  // Skip the first argument, the program name.
  for (int i = 1; i < count; ++i) out.push_back(ToUtf8(arguments[i]));
  ::LocalFree(arguments);
  return out;
}

std::vector<std::string> CommandLineArguments() { return CommandLineArgumentsOf(::GetCommandLineW()); }

}  // namespace quorvel
