# The Windows form of the host program: the Win32 units in a static library
# that the program and the tests link; the program adds its entry and its
# resources (icon, version block, manifest).

set(_win32 "${CMAKE_CURRENT_LIST_DIR}")
set(_common "${CMAKE_CURRENT_LIST_DIR}/../common")

add_library(quorvel_host_win32 STATIC
  "${_common}/host_identity.h"
  "${_common}/spell_check_protocol.h"
  "${_common}/spell_check_call.h" "${_common}/spell_check_call.cpp"
  "${_common}/user_dictionary_format.h" "${_common}/user_dictionary_format.cpp"
  "${_common}/plugin_registration.h" "${_common}/plugin_registration.cpp"
  "${_win32}/command_line.h" "${_win32}/command_line.cpp"
  "${_win32}/com_ref.h"
  "${_win32}/title_bar_theme.h" "${_win32}/title_bar_theme.cpp"
  "${_win32}/debug_console.h" "${_win32}/debug_console.cpp"
  "${_win32}/win32_window.h" "${_win32}/win32_window.cpp"
  "${_win32}/user_dictionary_file.h" "${_win32}/user_dictionary_file.cpp"
  "${_win32}/spell_check_handler.h" "${_win32}/spell_check_handler.cpp"
  "${_win32}/host_window.h" "${_win32}/host_window.cpp"
  "${_win32}/host_startup.h" "${_win32}/host_startup.cpp")
quorvel_defaults(quorvel_host_win32)
target_include_directories(quorvel_host_win32 PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(quorvel_host_win32 PUBLIC
  quorvel_engine_win32 quorvel_clipboard_plugin shell32 ole32 uuid dwmapi user32 gdi32 advapi32)

# Resources: the icon is drawn at build time; the version comes from the project.
find_program(QUORVEL_PYTHON NAMES python3 REQUIRED)
set(QUORVEL_ICON_FILE "${CMAKE_CURRENT_BINARY_DIR}/quorvel.ico")
set(QUORVEL_MANIFEST_FILE "${_win32}/quorvel.manifest")
add_custom_command(OUTPUT "${QUORVEL_ICON_FILE}"
  COMMAND "${QUORVEL_PYTHON}" "${_win32}/make_icon.py" "${QUORVEL_ICON_FILE}"
  DEPENDS "${_win32}/make_icon.py"
  COMMENT "Drawing the program icon")
configure_file("${_win32}/quorvel.rc.in" "${CMAKE_CURRENT_BINARY_DIR}/quorvel.rc" @ONLY)
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/quorvel.rc" PROPERTIES
  OBJECT_DEPENDS "${QUORVEL_ICON_FILE};${QUORVEL_MANIFEST_FILE}")

add_executable(quorvel WIN32 "${_win32}/main.cpp" "${CMAKE_CURRENT_BINARY_DIR}/quorvel.rc")
quorvel_defaults(quorvel)
target_link_options(quorvel PRIVATE -municode)
target_link_libraries(quorvel PRIVATE quorvel_host_win32)

add_library(quorvel_host_win32_testing STATIC
  "${_win32}/testing/fake_embedding.h" "${_win32}/testing/fake_embedding.cpp"
  "${_win32}/testing/fake_spell_checker.h" "${_win32}/testing/fake_spell_checker.cpp")
quorvel_defaults(quorvel_host_win32_testing)
target_link_libraries(quorvel_host_win32_testing PUBLIC quorvel_host_win32)

quorvel_windows_tests(host_win32_tests
  SOURCES "${_win32}/win32_test_main.cpp"
          "${_win32}/command_line_test.cpp"
          "${_common}/user_dictionary_format_test.cpp"
          "${_common}/spell_check_call_test.cpp"
          "${_win32}/user_dictionary_file_test.cpp"
          "${_win32}/title_bar_theme_test.cpp"
          "${_win32}/win32_window_test.cpp"
          "${_win32}/host_window_test.cpp"
          "${_win32}/spell_check_handler_test.cpp"
          "${_win32}/host_startup_test.cpp"
  LINKS quorvel_host_win32_testing)
# The program tests start quorvel.exe with the stand-in application code.
add_dependencies(host_win32_tests quorvel quorvel_engine_win32_test_app)
