/*
 * Checks the theme code against a registry key of its own, with a recording function in place of
 * the window manager call, so no window is needed. The fixture clears key and record before each
 * test and deletes the key afterwards.
 */
#include "host/win32/title_bar_theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

constexpr wchar_t kTestKey[] = L"Software\\QuorvelTests\\Personalize";

struct SetCall {
  DWORD attribute;
  BOOL value;
  DWORD size;
};
// Global because the setter is a plain function pointer and cannot carry state.
std::vector<SetCall> calls;

HRESULT WINAPI recordSet(HWND, DWORD attribute, LPCVOID value, DWORD size) {
  // The value is copied at once, since the pointer leads to a local variable of
  // ApplyTitleBarTheme.
  calls.push_back({attribute, *static_cast<const BOOL*>(value), size});
  return S_OK;
}

class TitleBarTheme : public ::testing::Test {
 protected:
  TitleBarTheme() {
    calls.clear();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey);
  }
  ~TitleBarTheme() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }

  // A failed ASSERT returns from this helper only; the test body goes on.
  static void store(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kTestKey, L"AppsUseLightTheme", type, data, size),
              ERROR_SUCCESS);
  }
  static TitleBarThemeSource source() { return {HKEY_CURRENT_USER, kTestKey, &recordSet}; }
};

TEST_F(TitleBarTheme, DarkAppModeGivesADarkTitleBar) {
  const DWORD dark = 0;
  store(REG_DWORD, &dark, sizeof dark);
  ApplyTitleBarTheme(nullptr, source());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].attribute, 20u);
  EXPECT_EQ(calls[0].value, TRUE);
  EXPECT_EQ(calls[0].size, sizeof(BOOL));
}

TEST_F(TitleBarTheme, LightAppModeGivesALightTitleBar) {
  const DWORD light = 1;
  store(REG_DWORD, &light, sizeof light);
  ApplyTitleBarTheme(nullptr, source());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value, FALSE);
}

TEST_F(TitleBarTheme, SettingThatCannotBeReadLeavesTheTitleBarAlone) {
  ApplyTitleBarTheme(nullptr, source());  // absent
  // The text "0" and the 64-bit zero below would look like dark mode if the value's type were not
  // checked.
  const wchar_t text[] = L"0";
  store(REG_SZ, text, sizeof text);
  ApplyTitleBarTheme(nullptr, source());
  const ULONGLONG wide = 0;
  store(REG_QWORD, &wide, sizeof wide);
  ApplyTitleBarTheme(nullptr, source());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(DarkTitleBarSetting(source()), std::nullopt);
}

}  // namespace
}  // namespace quorvel
