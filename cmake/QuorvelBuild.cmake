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
# checkout looks for. The cache holds every preset's objects (dev, release,
# the sanitizers, fuzz, Windows), several gigabytes each, so its limit is
# raised above ccache's default 5 GB, which would evict one stage's objects
# while the next is built and leave every stage cold on the next run.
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
      "CCACHE_MAXSIZE=25G"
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

# A debug build checks the standard library's preconditions: reading an empty
# optional or an element past a container's end stops at once with its place
# named, where it would otherwise read freed or foreign memory and fail later,
# elsewhere, or not at all.
add_compile_definitions($<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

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
  # Every demo and test executable links the whole view layer with its debug
  # information, some 350 MB each and ten gigabytes for one build folder; a
  # second work tree or a sanitizer stage then runs the disk full. Compressed,
  # they take a quarter of it, and lld compresses on all cores; gdb, valgrind
  # and the sanitizers' symbolizer read them as they are.
  check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" QUORVEL_HAVE_COMPRESSED_DEBUG)
  if(QUORVEL_HAVE_COMPRESSED_DEBUG)
    add_link_options("-Wl,--compress-debug-sections=zlib")
  endif()
  # The objects and the static libraries that copy them hold the same debug
  # information again, most of a build folder; the assembler compresses it too.
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-gz=zlib" QUORVEL_HAVE_COMPRESSED_OBJECTS)
  if(QUORVEL_HAVE_COMPRESSED_OBJECTS)
    add_compile_options("-gz=zlib")
  endif()
endif()

option(QUORVEL_WERROR "Treat warnings in our own code as errors" ON)

# Warnings for our own targets (third-party headers come in as system headers).
function(quorvel_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wno-missing-field-initializers)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quorvel_add_layer(<name> LINKS <targets...> [PCH <headers...>] [BATCHED] [KEEP_TASKS])
# Creates the static library quorvel_<name> and its test executable <name>_tests;
# BATCHED compiles both in batches (quorvel_unity). KEEP_TASKS refuses, in the
# library, a call whose task is dropped (app/data/async/task_results.h); the
# header heads the precompiled header so that it comes before QCoro's own.
function(quorvel_add_layer name)
  cmake_parse_arguments(ARG "BATCHED;KEEP_TASKS" "" "LINKS;PCH;TEST_LINKS" ${ARGN})
  add_library(quorvel_${name} STATIC)
  quorvel_defaults(quorvel_${name})
  if(ARG_KEEP_TASKS)
    target_precompile_headers(quorvel_${name} PRIVATE "${PROJECT_SOURCE_DIR}/app/data/async/task_results.h")
    target_compile_options(quorvel_${name} PRIVATE -Werror=unused-result)
  endif()
  target_include_directories(quorvel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/app"
                                                    "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_LINKS})
  if(ARG_PCH)
    target_precompile_headers(quorvel_${name} PRIVATE ${ARG_PCH})
  endif()
  set_target_properties(quorvel_${name} PROPERTIES AUTOMOC ON)

  add_executable(${name}_tests)
  quorvel_defaults(${name}_tests)
  # GCC 12's flow-based string warnings misfire at -O3 on libstdc++'s own
  # string code, which the tests' JSON builders ("a" + std::string(b)) inline
  # by the hundred. The application's code keeps them as errors; the tests
  # are still built with every other warning an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name}_tests PRIVATE
      "$<$<CONFIG:Release>:-Wno-stringop-overflow;-Wno-array-bounds;-Wno-restrict;-Wno-stringop-overread>")
  endif()
  target_link_libraries(${name}_tests PRIVATE quorvel_${name} ${ARG_TEST_LINKS})
  target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${ARG_PCH})
  set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
  if(ARG_BATCHED)
    quorvel_unity(quorvel_${name})
    quorvel_unity(${name}_tests)
  endif()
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
  # Under ThreadSanitizer every memory access is checked: the controller
  # suite runs several times as long, and on a machine busy with the other
  # stages it needed more than 900 s.
  set(timeout 900)
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
    set(timeout 2400)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORVEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT ${timeout})
endfunction()

# Batched translation units. Most of a translation unit's compile time goes to
# the headers it includes and the templates they instantiate (the JSON library,
# GoogleTest, Qt), not to its own code, so a target's sources are compiled a
# few at a time: up to QUORVEL_UNITY_BATCH sources of one directory, in their
# listed order, go into one generated file that includes them. Batches never
# span directories, so a source added to one folder reshuffles only that
# folder's batches and the compiler cache keeps the rest. The generated files
# name the sources relative to the checkout (found through the checkout root
# on the include path), so two checkouts generate the same bytes and share
# cache entries, and the compiler sees the same relative paths (__FILE__, debug
# information) as it does for a source compiled alone.
#
# Sources of one batch share one translation unit: names at namespace scope in
# an unnamed namespace or declared static must be unique within the folder
# (the unity_names test, tools/check_unity_names.py, names any two sources of
# a folder that clash, whichever batch each falls in today). A source that
# cannot share (it includes its own moc output, say) is marked with the
# SKIP_UNITY_BUILD_INCLUSION source property and compiled alone.
#
# Sixteen, not eight: a batch's cost is mostly the headers and templates its
# sources share, so fewer, larger batches do less work. A cold dev build of the
# four libraries (compiler cache off, -j 4, bench/build_time.sh) took 3,087
# CPU-seconds in batches of sixteen on a machine at load 25-35, against 3,127 in
# batches of eight measured at a lighter load; a larger batch costs more memory
# (about 1.1 GB a unit in dev) and rebuilds more after a one-file change.
set(QUORVEL_UNITY_BATCH 16 CACHE STRING
    "Sources of one folder compiled together as one translation unit (0 or 1: each alone)")

# quorvel_unity(<target>): batch the target's sources once all are listed.
function(quorvel_unity target)
  if(QUORVEL_UNITY_BATCH GREATER 1)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _quorvel_unity_batches [[${target}]])")
  endif()
endfunction()

set(_quorvel_generated_dir "${PROJECT_BINARY_DIR}/generated")

function(_quorvel_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  # A source that another target of the folder also compiles stays alone: the
  # property that keeps a batched source from compiling on its own belongs to
  # the folder, so it would reach that other target too.
  set(shared "")
  get_property(siblings DIRECTORY "${target_dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(sibling IN LISTS siblings)
    get_target_property(type ${sibling} TYPE)
    if(sibling STREQUAL target OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(other ${sibling} SOURCES)
    if(other)
      foreach(source IN LISTS other)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE OUTPUT_VARIABLE path)
        list(APPEND shared "${path}")
      endforeach()
    endif()
  endforeach()
  set(folders "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${target_dir}" NORMALIZE OUTPUT_VARIABLE path)
    # Generated sources are named from the generated folder, which every layer
    # has on its include path; the others from the checkout.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_checkout)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE in_build)
    cmake_path(IS_PREFIX _quorvel_generated_dir "${path}" NORMALIZE generated)
    if(generated)
      set(base "${_quorvel_generated_dir}")
    elseif(in_checkout AND NOT in_build)
      set(base "${PROJECT_SOURCE_DIR}")
    else()
      continue()
    endif()
    if(path IN_LIST shared)
      continue()
    endif()
    # A source with flags of its own keeps them only when compiled alone.
    set(own_flags FALSE)
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                     INCLUDE_DIRECTORIES)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own_flags TRUE)
      endif()
    endforeach()
    if(own_flags)
      continue()
    endif()
    # (Generated sources are written only at build time, and none includes a
    # moc output.)
    if(NOT generated)
      file(STRINGS "${path}" own_moc REGEX "^#include \"[^\"]*\\.moc\"")
      if(own_moc)
        continue()
      endif()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${base}" OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    if(generated)
      string(PREPEND folder "generated/")
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT key IN_LIST folders)
      list(APPEND folders ${key})
      set(folder_${key} "")
      set(base_${key} "${base}")
    endif()
    list(APPEND folder_${key} "${relative}")
  endforeach()

  set(unity_dir "${PROJECT_BINARY_DIR}/unity/${target}")
  set(batched "")
  set(batch_files "")
  foreach(key IN LISTS folders)
    list(LENGTH folder_${key} count)
    if(count LESS 2)
      continue()
    endif()
    set(index 0)
    set(number 0)
    while(index LESS count)
      list(SUBLIST folder_${key} ${index} ${QUORVEL_UNITY_BATCH} members)
      set(content "// Generated by the build: these sources compile as one translation unit.\n")
      foreach(member IN LISTS members)
        string(APPEND content "#include \"${member}\"\n")
        list(APPEND batched "${base_${key}}/${member}")
      endforeach()
      set(batch_file "${unity_dir}/${key}_${number}.cpp")
      file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${content}" @ONLY)
      list(APPEND batch_files "${batch_file}")
      math(EXPR index "${index} + ${QUORVEL_UNITY_BATCH}")
      math(EXPR number "${number} + 1")
    endwhile()
  endforeach()
  # Batches of an earlier configuration (another batch size, a source since
  # moved) are removed: nothing builds them, and unity_names reads the folder.
  file(GLOB stale "${unity_dir}/*.cpp")
  foreach(old IN LISTS stale)
    if(NOT old IN_LIST batch_files)
      file(REMOVE "${old}")
    endif()
  endforeach()
  if(NOT batch_files)
    return()
  endif()
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  # GCC warns of a type from an unnamed namespace inside a type with linkage
  # (a coroutine's frame, say) unless it sits in the file being compiled: in a
  # batch, every source is an included file, though each is still a source.
  set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON
                              COMPILE_OPTIONS "-Wno-subobject-linkage")
  target_sources(${target} PRIVATE ${batch_files})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# quorvel_sources(<layer> <files...>): files relative to the calling directory.
function(quorvel_sources layer)
  target_sources(quorvel_${layer} PRIVATE ${ARGN})
endfunction()

# quorvel_tests(<layer> <files...>): *_test.cpp files and test-only helpers.
function(quorvel_tests layer)
  target_sources(${layer}_tests PRIVATE ${ARGN})
endfunction()
