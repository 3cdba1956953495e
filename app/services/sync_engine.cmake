# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  sync_shared_run.h
  sync_service.h sync_service.cpp
  sync_flush.cpp
  sync_offline_content.cpp)
quorvel_tests(controllers
  sync_test_fixture.h
  sync_service_test.cpp
  sync_flush_test.cpp
  sync_offline_content_test.cpp)
