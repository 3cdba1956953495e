# Endpoint files of projects, presence and writing, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
quorvel_sources(data
  presence_api.h presence_api.cpp
  projects_api.h projects_api.cpp
  writing_api.h writing_api.cpp)

quorvel_tests(data
  projects_endpoints_test.cpp
  writing_endpoints_test.cpp)
