# The wire records are generated from schema.json at build time. Included from
# app/CMakeLists.txt: a generated file gets its build rule only in the directory
# that defines the targets using it.
set(schema "${CMAKE_CURRENT_LIST_DIR}/schema.json")
set(generator "${PROJECT_SOURCE_DIR}/tools/wiregen/wiregen.py")
set(outdir "${PROJECT_BINARY_DIR}/generated")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${schema}" "${generator}")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${generator}" "${schema}" "${outdir}" --list
  OUTPUT_VARIABLE generated OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
add_custom_command(
  OUTPUT ${generated}
  COMMAND "${Python3_EXECUTABLE}" "${generator}" "${schema}" "${outdir}"
  DEPENDS "${schema}" "${generator}"
  COMMENT "Generating wire records"
  VERBATIM)

set(records ${generated})
list(FILTER records EXCLUDE REGEX "wire_catalogue\\.cpp$")
set(catalogue ${generated})
list(FILTER catalogue INCLUDE REGEX "wire_catalogue\\.cpp$")

quorvel_sources(models data/wire/wire_view.h data/wire/wire_view.cpp ${records})
quorvel_tests(models data/wire/wire_catalogue.h ${catalogue}
  data/wire/wire_view_test.cpp
  data/wire/wire_fixture.h data/wire/wire_fixture.cpp
  data/wire/wire_library_families_test.cpp
  data/wire/wire_project_families_test.cpp
  data/wire/wire_account_families_test.cpp)
# The service answers that the family tests read through the records.
set_source_files_properties(data/wire/wire_fixture.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVEL_WIRE_TESTDATA=\"${CMAKE_CURRENT_LIST_DIR}/testdata\"")
