# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  session_host.h
  observable.h
  project_session.h project_session.cpp
  app_controller.h app_controller.cpp app_controller_offline.cpp
  boot_controller.h boot_controller.cpp)

quorvel_tests(controllers
  app_stack_test_fixture.h
  project_session_test.cpp
  app_controller_test.cpp
  boot_controller_test.cpp)
