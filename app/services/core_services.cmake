# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  local_error_log.h local_error_log.cpp
  push_service.h push_service.cpp
  share_service.h share_service.cpp)

quorvel_tests(controllers
  local_error_log_test.cpp)

# The error log writes frames relative to the application's own source folder.
set_source_files_properties(local_error_log.cpp TARGET_DIRECTORY quorvel_controllers
  PROPERTIES COMPILE_DEFINITIONS "QUORVEL_APP_SOURCE_ROOT=\"${PROJECT_SOURCE_DIR}/app/\"")
