# Every C++ source follows the repository's .clang-format.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  add_test(NAME clang_format
           COMMAND bash -c "git ls-files -z '*.cpp' '*.h' | xargs -0 '${CLANG_FORMAT}' --dry-run -Werror"
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set_tests_properties(clang_format PROPERTIES LABELS style TIMEOUT 120)
endif()

# Every fault of the mutation check still finds its text: a file that moved
# or a line that changed must take its fault along.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME mutation_faults_apply
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tools/mutate" --check
         WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
set_tests_properties(mutation_faults_apply PROPERTIES LABELS style TIMEOUT 60)

# qvx's parts form a one-way chain (qvx/CMakeLists.txt names them in order):
# no file includes a header of a later part.
get_property(qvx_parts GLOBAL PROPERTY QVX_PARTS)
add_test(NAME qvx_include_chain
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/tests/style/include_chain.py"
                 "${CMAKE_SOURCE_DIR}/qvx" ${qvx_parts}
         WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
set_tests_properties(qvx_include_chain PROPERTIES LABELS style TIMEOUT 60)
