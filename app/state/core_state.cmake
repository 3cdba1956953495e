# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  app_host.h
  link_target.h link_target.cpp
  platform_gates_controller.h platform_gates_controller.cpp
  sync_status.h sync_status.cpp
  toasts.h toasts.cpp)

quorvel_tests(controllers
  core_state_test.cpp
  platform_gates_controller_test.cpp)
