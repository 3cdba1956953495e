# Build configuration: the two service addresses and the root certificates
# that ship with the application.

set(QUORVEL_API_BASE_URL "https://api.quorvel.app/api/v1" CACHE STRING
    "Base address of the Quorvel JSON API")
set(QUORVEL_WEB_BASE_URL "https://quorvel.app" CACHE STRING
    "Base address of the Quorvel web application (empty: derived from the API address)")
option(QUORVEL_RELEASE "A release build: only public https service addresses are accepted" OFF)

set(_quorvel_config_definitions
    "QUORVEL_API_BASE_URL=\"${QUORVEL_API_BASE_URL}\""
    "QUORVEL_WEB_BASE_URL=\"${QUORVEL_WEB_BASE_URL}\"")
if(QUORVEL_RELEASE)
  list(APPEND _quorvel_config_definitions QUORVEL_RELEASE)
endif()
# Only this file reads the addresses, so changing them rebuilds one file.
set_source_files_properties(app_config.cpp TARGET_DIRECTORY quorvel_data
  PROPERTIES COMPILE_DEFINITIONS "${_quorvel_config_definitions}")

# The service's certificates chain to Google Trust Services' roots; the
# application carries the four of them (GTS Root R1 to R4, taken from Debian's
# ca-certificates) so the service is trusted even where the system's own store
# lacks them.
set(QUORVEL_ROOTS_DIR "/usr/share/ca-certificates/mozilla" CACHE PATH
    "Folder holding GTS_Root_R1.crt to GTS_Root_R4.crt (Debian's ca-certificates)")
set(_quorvel_roots_pem "")
foreach(_root GTS_Root_R1 GTS_Root_R2 GTS_Root_R3 GTS_Root_R4)
  set(_root_file "${QUORVEL_ROOTS_DIR}/${_root}.crt")
  if(NOT EXISTS "${_root_file}")
    message(FATAL_ERROR "${_root_file} is missing: install the ca-certificates package")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_root_file}")
  file(READ "${_root_file}" _root_text)
  string(APPEND _quorvel_roots_pem "${_root_text}")
endforeach()
set(QUORVEL_BUNDLED_ROOTS_PEM "${_quorvel_roots_pem}")
configure_file(bundled_roots.cpp.in "${PROJECT_BINARY_DIR}/generated/data/bundled_roots.cpp" @ONLY)

quorvel_sources(data
  app_config.h app_config.cpp
  windows_trust.h windows_trust.cpp
  "${PROJECT_BINARY_DIR}/generated/data/bundled_roots.cpp")

quorvel_tests(data
  app_config_test.cpp
  windows_trust_test.cpp)
