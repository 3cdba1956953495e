# The "Offline and sync" page's rows and texts.
quorvel_sources(controllers
  offline/offline_format.h offline/offline_format.cpp
  offline/offline_state_source.h
  offline/offline_controller.h offline/offline_controller.cpp)

quorvel_tests(controllers
  offline/offline_format_test.cpp
  offline/offline_controller_test.cpp)
