# Endpoint files of paper detail, notes, imports and integrations, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
quorvel_sources(data
  paper_detail_api.h paper_detail_api.cpp
  notes_api.h notes_api.cpp
  library_import_api.h library_import_api.cpp
  dropbox_api.h dropbox_api.cpp
  zotero_api.h zotero_api.cpp
  notion_api.h notion_api.cpp
  drive_api.h drive_api.cpp)

quorvel_tests(data
  paper_detail_endpoints_test.cpp
  notes_endpoints_test.cpp
  imports_endpoints_test.cpp)
