# The boot root view, the shell parts it stands on, and the launch and connect
# pages; included from app/desktop, paths relative to this file.
set(_boot_dir "${CMAKE_CURRENT_LIST_DIR}")
quorvel_sources(views
  ${_boot_dir}/native_title_strip.h ${_boot_dir}/native_title_strip.cpp
  ${_boot_dir}/window_close_request.h ${_boot_dir}/window_close_request.cpp
  ${_boot_dir}/../pages/launch/launch_page.h ${_boot_dir}/../pages/launch/launch_page.cpp
  ${_boot_dir}/../pages/connect/connect_page.h ${_boot_dir}/../pages/connect/connect_page.cpp
  ${_boot_dir}/../../launch_app.h ${_boot_dir}/../../launch_app.cpp)

quorvel_tests(views
  ${_boot_dir}/../pages/launch/launch_page_test.cpp
  ${_boot_dir}/../pages/connect/connect_page_test.cpp)
# The connect page's tests run the real sign-in against the scripted service.
target_link_libraries(views_tests PRIVATE quorvel_fixture_service)
