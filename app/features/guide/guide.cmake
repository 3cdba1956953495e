# The welcome guide: its steps, card placement and controller.
quorvel_sources(controllers
  guide/guide_steps.h guide/guide_steps.cpp
  guide/welcome_guide_model.h
  guide/welcome_guide_controller.h guide/welcome_guide_controller.cpp)

quorvel_tests(controllers
  guide/guide_steps_test.cpp
  guide/welcome_guide_controller_test.cpp)
