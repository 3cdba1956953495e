# The Windows forms of the desktop platform's Win32-only units (start at
# login, toast arguments and XML, hot keys, the directory watch), built with mingw-w64 by the
# Windows stage and tested under wine. They use no Qt.

set(_platform_win32 "${CMAKE_CURRENT_LIST_DIR}")

add_library(quorvel_platform_win32 STATIC
  "${_platform_win32}/login_start_registry.h" "${_platform_win32}/login_start_registry.cpp"
  "${_platform_win32}/toast_notification.h" "${_platform_win32}/toast_notification.cpp"
  "${_platform_win32}/hot_key_window.h" "${_platform_win32}/hot_key_window.cpp"
  "${_platform_win32}/directory_changes.h" "${_platform_win32}/directory_changes.cpp")
quorvel_defaults(quorvel_platform_win32)
target_include_directories(quorvel_platform_win32 PUBLIC "${_platform_win32}")
target_link_libraries(quorvel_platform_win32 PUBLIC user32 advapi32)

quorvel_windows_tests(platform_win32_tests
  SOURCES "${_platform_win32}/platform_win32_test.cpp"
  LINKS quorvel_platform_win32 GTest::gtest_main)
