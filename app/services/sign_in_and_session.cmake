# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  auth_service.h auth_service.cpp)

quorvel_tests(controllers
  auth_service_test.cpp)
