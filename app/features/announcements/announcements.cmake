# The account's announcements.
quorvel_sources(controllers
  announcements/announcements_controller.h announcements/announcements_controller.cpp)

quorvel_tests(controllers
  announcements/announcements_controller_test.cpp)
