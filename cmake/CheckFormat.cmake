# Fails when a tracked C++ file of ours differs from what clang-format makes of
# it, and names each such file. `make format` rewrites the same set of files.
# Run as: cmake -DROOT=<source dir> [-DCLANG_FORMAT=<program>] -P CheckFormat.cmake
#
# The style file is read by clang-format 14 (Debian 12's); another major
# version formats some constructs differently, so it is looked for first.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckFormat.cmake: pass -DROOT=<source dir>")
endif()

if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT NAMES clang-format-14 clang-format REQUIRED)
endif()

# The folders of our own code; generated code, the script bundle's packages and
# the build trees are not ours to format.
set(_folders app engine host quorvel_clipboard tests bench tools)
set(_pathspecs "")
foreach(_folder IN LISTS _folders)
  list(APPEND _pathspecs "${_folder}/*.h" "${_folder}/*.cpp")
endforeach()

find_program(GIT_PROGRAM git)
set(_files "")
if(GIT_PROGRAM AND EXISTS "${ROOT}/.git")
  execute_process(COMMAND "${GIT_PROGRAM}" ls-files -- ${_pathspecs}
    WORKING_DIRECTORY "${ROOT}"
    OUTPUT_VARIABLE _listed
    RESULT_VARIABLE _git_result)
  if(NOT _git_result EQUAL 0)
    message(FATAL_ERROR "CheckFormat.cmake: git ls-files failed in ${ROOT}")
  endif()
  string(REPLACE "\n" ";" _files "${_listed}")
else()
  # A source tree without its history (an exported archive): every file there.
  foreach(_folder IN LISTS _folders)
    file(GLOB_RECURSE _found RELATIVE "${ROOT}" "${ROOT}/${_folder}/*.h" "${ROOT}/${_folder}/*.cpp")
    list(APPEND _files ${_found})
  endforeach()
endif()
list(FILTER _files EXCLUDE REGEX "(^|/)(node_modules|build)/")
list(FILTER _files EXCLUDE REGEX "^$")
list(LENGTH _files _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "CheckFormat.cmake: no C++ files found under ${ROOT}")
endif()

# One run over every file: clang-format goes on past the first difference and
# reports each as <file>:<line>:<column>: error: ... [-Wclang-format-violations].
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${_files}
  WORKING_DIRECTORY "${ROOT}"
  RESULT_VARIABLE _result
  OUTPUT_QUIET
  ERROR_VARIABLE _report)

if(_result EQUAL 0)
  message(STATUS "clang-format: ${_count} files formatted")
  return()
endif()

string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: (error|warning): code should be clang-formatted" _hits "${_report}")
set(_differing "")
foreach(_hit IN LISTS _hits)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: (error|warning): code should be clang-formatted$" "" _file "${_hit}")
  list(APPEND _differing "${_file}")
endforeach()
list(REMOVE_DUPLICATES _differing)
list(LENGTH _differing _differing_count)

if(_differing_count EQUAL 0)
  # clang-format failed for another reason (an unreadable file, a bad style file).
  message(FATAL_ERROR "clang-format failed (exit ${_result}):\n${_report}")
endif()

list(JOIN _differing "\n  " _named)
message(FATAL_ERROR
  "clang-format: ${_differing_count} of ${_count} files differ from the formatter's output "
  "(run `make format`, or clang-format -i on the files you changed):\n  ${_named}")
