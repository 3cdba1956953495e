#pragma once

// A dark or light title bar after the user's app mode: "AppsUseLightTheme"
// (REG_DWORD) under the current user's Personalize key, 0 meaning dark. When
// the value cannot be read the title bar keeps the system's default.

#include <windows.h>

#include <optional>

namespace quorvel {

inline constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr DWORD kImmersiveDarkModeAttribute = 20;

struct TitleBarThemeSource {
  using SetAttribute = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
  HKEY root = HKEY_CURRENT_USER;
  const wchar_t* key = kPersonalizeKey;
  SetAttribute setAttribute = nullptr;  // null: DwmSetWindowAttribute
};

// True for a dark title bar, false for a light one, none when the setting
// cannot be read (missing, or not a 4-byte REG_DWORD).
std::optional<bool> DarkTitleBarSetting(const TitleBarThemeSource& source = {});

void ApplyTitleBarTheme(HWND window, const TitleBarThemeSource& source = {});

}  // namespace quorvel
