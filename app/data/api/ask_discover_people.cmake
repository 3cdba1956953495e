# Endpoint files of Ask, comparisons, Discover, people and project settings, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
quorvel_sources(data
  ask_api.h ask_api.cpp
  compare_api.h compare_api.cpp
  discover_api.h discover_api.cpp
  people_api.h people_api.cpp
  project_settings_api.h project_settings_api.cpp)

quorvel_tests(data
  ask_endpoints_test.cpp
  discover_endpoints_test.cpp
  people_endpoints_test.cpp)
