# The application's entry and what it starts: the composition root, the
# desktop platform over the host's window, the desktop start with its routes
# and the least projects page.
quorvel_sources(views
  bootstrap.h bootstrap.cpp
  launch_native.h launch_native.cpp
  desktop/desktop_start.h desktop/desktop_start.cpp
  desktop/app_platform_sources.h desktop/app_platform_sources.cpp
  desktop/native/desktop_platform.h desktop/native/desktop_platform.cpp
  desktop/native/system_browser.h desktop/native/system_browser.cpp
  desktop/navigation/desktop_route.h
  desktop/navigation/desktop_navigator.h desktop/navigation/desktop_navigator.cpp
  desktop/pages/projects/projects_page.h desktop/pages/projects/projects_page.cpp)

# The launch page shows the version this build was made with.
set_source_files_properties(desktop/native/desktop_platform.cpp
  PROPERTIES COMPILE_DEFINITIONS "QUORVEL_APP_VERSION=\"${PROJECT_VERSION}\"")

quorvel_tests(views
  bootstrap_test.cpp
  desktop/app_platform_sources_test.cpp
  desktop/native/desktop_platform_test.cpp
  desktop/navigation/desktop_navigator_test.cpp)

# The start-up tests run the services against the scripted service on loopback.
target_link_libraries(views_tests PRIVATE quorvel_fixture_service)
