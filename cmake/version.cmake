# The project's one version, and the commit a build was made from, as
# ec_version.h in the build tree. The header is rewritten only when either
# changes, so a new commit rebuilds just the few files that include it.
#
# Used two ways: included from the top CMakeLists (defines the target
# ec_version), and run with `cmake -P` at build time (writes the header).
if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND git -C "${EC_SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE git_status)
  if(NOT git_status EQUAL 0 OR commit STREQUAL "")
    set(commit "unknown")
  endif()
  set(text "// Written by the build (cmake/version.cmake); do not edit.\n")
  string(APPEND text "#pragma once\n")
  string(APPEND text "#define EC_PROJECT_VERSION \"${EC_VERSION}\"\n")
  string(APPEND text "#define EC_PROJECT_COMMIT \"${commit}\"\n")
  string(APPEND text "#define EC_PROJECT_VERSION_MAJOR ${EC_VERSION_MAJOR}\n")
  string(APPEND text "#define EC_PROJECT_VERSION_MINOR ${EC_VERSION_MINOR}\n")
  string(APPEND text "#define EC_PROJECT_VERSION_PATCH ${EC_VERSION_PATCH}\n")
  set(old "")
  if(EXISTS "${EC_VERSION_HEADER}")
    file(READ "${EC_VERSION_HEADER}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${EC_VERSION_HEADER}" "${text}")
  endif()
  return()
endif()

set(EC_VERSION_DIR "${CMAKE_BINARY_DIR}/generated")
set(EC_VERSION_HEADER "${EC_VERSION_DIR}/ec_version.h")
set(ec_version_args
    -DEC_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DEC_VERSION_HEADER=${EC_VERSION_HEADER}
    -DEC_VERSION=${PROJECT_VERSION} -DEC_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    -DEC_VERSION_MINOR=${PROJECT_VERSION_MINOR} -DEC_VERSION_PATCH=${PROJECT_VERSION_PATCH})
# Once at configure time, so the header exists before anything compiles,
# then at every build, so a new commit is seen without reconfiguring.
execute_process(COMMAND "${CMAKE_COMMAND}" ${ec_version_args} -P "${CMAKE_CURRENT_LIST_FILE}")
add_custom_target(ec_version_header
  COMMAND "${CMAKE_COMMAND}" ${ec_version_args} -P "${CMAKE_CURRENT_LIST_FILE}"
  BYPRODUCTS "${EC_VERSION_HEADER}"
  COMMENT "Writing ec_version.h" VERBATIM)
# Link ec_version to see <ec_version.h>.
add_library(ec_version INTERFACE)
target_include_directories(ec_version INTERFACE "${EC_VERSION_DIR}")
add_dependencies(ec_version ec_version_header)
