# The "Offline and sync" page's rows and texts.
quorvel_sources(controllers
  offline/offline_format.h offline/offline_format.cpp)

quorvel_tests(controllers
  offline/offline_format_test.cpp)
