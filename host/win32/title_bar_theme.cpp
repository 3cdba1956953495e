/*
 * Turns the registry's app mode into a window attribute, and makes no call at all when the mode
 * cannot be read.
 */
#include "host/win32/title_bar_theme.h"

#include <dwmapi.h>

namespace quorvel {

std::optional<bool> DarkTitleBarSetting(const TitleBarThemeSource& source) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(source.root, source.key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS ||
      size != sizeof value) {
    return std::nullopt;
  }
  return value == 0;
}

void ApplyTitleBarTheme(HWND window, const TitleBarThemeSource& source) {
  const auto dark = DarkTitleBarSetting(source);
  if (!dark) return;
  // The attribute is passed as a 4-byte BOOL, so the address of the bool itself would not do.
  const BOOL useDarkMode = *dark ? TRUE : FALSE;
  const auto setAttribute = source.setAttribute != nullptr ? source.setAttribute : &::DwmSetWindowAttribute;
  setAttribute(window, kImmersiveDarkModeAttribute, &useDarkMode, sizeof useDarkMode);
}

}  // namespace quorvel
