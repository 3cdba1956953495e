#pragma once

// Start at login on Windows: the per-user "Run" entry named "Quorvel" whose
// command is the program path in double quotes and "--background", with its
// approval value in the user's start-up approval list (12 bytes, first byte
// 2). The entry is enabled when its command is the expected one and the
// approval value is absent, empty, or has an even first byte: an odd one means
// the user switched it off in the system's start-up settings.

#include <windows.h>

#include <string>
#include <vector>

namespace quorvel {

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kStartupApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr wchar_t kLoginStartName[] = L"Quorvel";

struct LoginStartKeys {
  HKEY root = HKEY_CURRENT_USER;
  const wchar_t* run = kRunKey;
  const wchar_t* approved = kStartupApprovedKey;
  const wchar_t* name = kLoginStartName;
};

// "\"<program>\" --background".
std::wstring LoginStartCommand(const std::wstring& program);
// Whether an approval value lets the entry run.
bool LoginStartApproved(const std::vector<BYTE>& value);

// False when the check fails.
bool LoginStartEnabled(const std::wstring& program, const LoginStartKeys& keys = {});
// False when the system refused the change.
bool SetLoginStart(bool enabled, const std::wstring& program, const LoginStartKeys& keys = {});

}  // namespace quorvel
