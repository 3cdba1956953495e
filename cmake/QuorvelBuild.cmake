# Shared build settings and the helpers every CMake list uses.
#
# The application code is split into layers (static libraries). A directory
# adds its sources with quorvel_sources(<layer> ...) and its tests with
# quorvel_tests(<layer> ...); each layer has one test executable.

# ccache, set up so that another checkout of the same sources (CI's clean
# clone, a second work tree) hits the same cache entries: paths under the
# checkout are hashed relative to it, the working folder is left out of the
# hash, and precompiled headers are accepted. A precompiled header is a few
# hundred megabytes that every object of its target names as an input: the
# inode cache keeps ccache from hashing it again for each object (a hit then
# costs a fraction of a second, not seconds), and cmake/ccache-launch removes
# the old one before it is built again, so its entry is the one a clean
# checkout looks for.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # coreutils' env starts far quicker than a second cmake process per object.
  find_program(QUORVEL_ENV_PROGRAM env)
  if(QUORVEL_ENV_PROGRAM)
    set(_quorvel_env "${QUORVEL_ENV_PROGRAM}")
  else()
    set(_quorvel_env "${CMAKE_COMMAND}" -E env)
  endif()
  set(_quorvel_ccache ${_quorvel_env}
      "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
      "CCACHE_NOHASHDIR=true"
      "CCACHE_INODECACHE=true"
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "${PROJECT_SOURCE_DIR}/cmake/ccache-launch" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_quorvel_ccache})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_quorvel_ccache})
endif()

# Paths compiled into the program (__FILE__, source locations, debug info) are
# relative to the checkout, whichever folder it sits in: the error log names
# frames by them, and two checkouts then build identical objects. Under ccache
# the compiler sees paths relative to the build folder, hence the second map.
file(RELATIVE_PATH _quorvel_source_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" _quorvel_source_from_build "${_quorvel_source_from_build}")
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
if(_quorvel_source_from_build)
  add_compile_options("-ffile-prefix-map=${_quorvel_source_from_build}/=")
endif()

# Links are never cached, so every build, warm or cold, pays for them; with
# debug information the test executables are large, and lld links them several
# times faster than the default linker. (Not for the mingw-w64 stage, whose
# toolchain keeps its own linker.)
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" QUORVEL_HAVE_LLD)
  if(QUORVEL_HAVE_LLD)
    add_link_options("-fuse-ld=lld")
  endif()
endif()

option(QUORVEL_WERROR "Treat warnings in our own code as errors" ON)

# Warnings for our own targets (third-party headers come in as system headers).
function(quorvel_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12's flow-based warnings fire on libstdc++'s own string and
    # container code once -O3 inlines it (a memcpy "bound exceeding the
    # maximum object size" in std::string concatenation, for one). They stay
    # warnings in optimised builds, where they are known to be wrong, and
    # errors in the development build, which inlines nothing.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
      target_compile_options(${target} PRIVATE -Wno-error=stringop-overflow -Wno-error=stringop-overread
                                               -Wno-error=restrict -Wno-error=array-bounds
                                               -Wno-error=maybe-uninitialized -Wno-error=free-nonheap-object)
    endif()
  endif()
endfunction()

# quorvel_add_layer(<name> LINKS <targets...> [PCH <headers...>])
# Creates the static library quorvel_<name> and its test executable <name>_tests.
function(quorvel_add_layer name)
  cmake_parse_arguments(ARG "" "" "LINKS;PCH;TEST_LINKS" ${ARGN})
  add_library(quorvel_${name} STATIC)
  quorvel_defaults(quorvel_${name})
  target_include_directories(quorvel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/app"
                                                    "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_LINKS})
  if(ARG_PCH)
    target_precompile_headers(quorvel_${name} PRIVATE ${ARG_PCH})
  endif()
  set_target_properties(quorvel_${name} PROPERTIES AUTOMOC ON)

  add_executable(${name}_tests)
  quorvel_defaults(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE quorvel_${name} ${ARG_TEST_LINKS})
  target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
  set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
  # Registered at the end of the directory so a layer without tests adds no entry.
  # (EVAL, because a deferred call's arguments are read only when it runs.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _quorvel_register_tests [[${name}]])")
endfunction()

function(_quorvel_register_tests name)
  get_target_property(sources ${name}_tests SOURCES)
  list(FILTER sources INCLUDE REGEX "_test\\.cpp$")
  if(NOT sources)
    set_target_properties(${name}_tests PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 900)
endfunction()

# quorvel_sources(<layer> <files...>): files relative to the calling directory.
function(quorvel_sources layer)
  target_sources(quorvel_${layer} PRIVATE ${ARGN})
endfunction()

# quorvel_tests(<layer> <files...>): *_test.cpp files and test-only helpers.
function(quorvel_tests layer)
  target_sources(${layer}_tests PRIVATE ${ARGN})
endfunction()
