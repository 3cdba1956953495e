# Files of this group, listed with quorvel_sources(controllers ...) / quorvel_tests(controllers ...).
quorvel_sources(controllers
  note_outbox.h note_outbox.cpp
  sync_queue.cpp
  sync_conflicts.cpp)

quorvel_tests(controllers
  note_outbox_test.cpp
  sync_queue_test.cpp)
