# The Windows form of the clipboard plug-in: a DLL exporting only its
# registration function; the plug-in itself is a static library that the DLL
# and the tests link.

add_library(quorvel_clipboard_plugin_win32 STATIC
  "${CMAKE_CURRENT_LIST_DIR}/../quorvel_clipboard_plugin.h"
  "${CMAKE_CURRENT_LIST_DIR}/../clipboard_protocol.h"
  "${CMAKE_CURRENT_LIST_DIR}/clipboard_plugin.h" "${CMAKE_CURRENT_LIST_DIR}/clipboard_plugin.cpp")
quorvel_defaults(quorvel_clipboard_plugin_win32)
target_link_libraries(quorvel_clipboard_plugin_win32 PUBLIC quorvel_engine_core gdiplus ole32 user32)

add_library(quorvel_clipboard_plugin SHARED "${CMAKE_CURRENT_LIST_DIR}/plugin_registration.cpp")
quorvel_defaults(quorvel_clipboard_plugin)
target_compile_definitions(quorvel_clipboard_plugin PRIVATE QUORVEL_CLIPBOARD_PLUGIN_BUILD)
target_link_libraries(quorvel_clipboard_plugin PRIVATE quorvel_clipboard_plugin_win32)
target_include_directories(quorvel_clipboard_plugin PUBLIC "${PROJECT_SOURCE_DIR}")
set_target_properties(quorvel_clipboard_plugin PROPERTIES PREFIX "")

quorvel_windows_tests(clipboard_win32_tests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/clipboard_plugin_test.cpp"
          "${PROJECT_SOURCE_DIR}/host/win32/win32_test_main.cpp"
  LINKS quorvel_clipboard_plugin quorvel_engine_core gdiplus ole32)
