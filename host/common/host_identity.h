#pragma once

// Fixed names by which a second launch finds the first: the application
// identifier (it also names the start-at-login entry) and, on Windows, the
// host window class. They must not change between builds.

namespace quorvel {

inline constexpr char kApplicationId[] = "com.quorvel.desktop";
inline constexpr wchar_t kApplicationIdW[] = L"com.quorvel.desktop";
inline constexpr char kMainWindowTitle[] = "Quorvel";

}  // namespace quorvel
