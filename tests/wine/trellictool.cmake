# wine suite: TrellicTool.exe (64-bit) with the test doubles of the port
# driver library, from dist/ (./run build fills it before ctest). The tests
# share the named mutex of one wine prefix, so they never overlap.
# Fails, naming the package, when wine is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# trellictool_wine_run(SUITE BITS TIMEOUT LOCK MODE ARGS...): the test
# SUITE_trellictool_MODE, trellictool_wine.py MODE on dist/ with the
# program of BITS, labelled SUITE, holding LOCK (one run at a time).
function(trellictool_wine_run suite bits timeout lock mode)
  add_test(NAME ${suite}_trellictool_${mode}
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trellictool/trellictool_wine.py"
                   ${mode} --bits ${bits} --dist "${CMAKE_SOURCE_DIR}/dist" ${ARGN}
                   --work "${CMAKE_BINARY_DIR}/${suite}/trellictool-${mode}")
  set_tests_properties(${suite}_trellictool_${mode} PROPERTIES LABELS ${suite} TIMEOUT ${timeout}
                       RESOURCE_LOCK "${lock}")
endfunction()

# trellictool_wine_test(MODE ARGS...): the 64-bit twin under the host's wine.
function(trellictool_wine_test mode)
  trellictool_wine_run(wine 64 300 trellictool_wine_mutex ${mode} ${ARGN})
endfunction()

trellictool_wine_test(stops)
if(TARGET ecsim)
  # The wire: the remote double against ecsim serve (the SSID stop and a
  # run to the first sector's erase).
  trellictool_wine_test(remote --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # The full 96 KB run with the machine inside the double.
  trellictool_wine_test(flash --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # A bit that will not program: the failed verify.
  trellictool_wine_test(verify --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # A passed full run, then Ctrl-C at the prompt.
  trellictool_wine_test(prompt --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
endif()
