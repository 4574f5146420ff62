# wine suite: TrellicTool.exe (64-bit) with the test doubles of the port
# driver library, from dist/ (./run build fills it before ctest). The tests
# share the named mutex of one wine prefix, so they never overlap.
# Fails, naming the package, when wine is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# trellictool_wine_test(MODE ARGS...): trellictool_wine.py MODE on dist/,
# one wine test at a time.
function(trellictool_wine_test mode)
  add_test(NAME wine_trellictool_${mode}
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/trellictool/trellictool_wine.py"
                   ${mode} --dist "${CMAKE_SOURCE_DIR}/dist" ${ARGN}
                   --work "${CMAKE_BINARY_DIR}/wine/trellictool-${mode}")
  set_tests_properties(wine_trellictool_${mode} PROPERTIES LABELS wine TIMEOUT 300
                       RESOURCE_LOCK trellictool_wine_mutex)
endfunction()

trellictool_wine_test(stops)
if(TARGET ecsim)
  # The wire: the remote double against ecsim serve (the SSID stop and a
  # run to the first sector's erase).
  trellictool_wine_test(remote --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # The full 96 KB run with the machine inside the double.
  trellictool_wine_test(flash --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # The same run, then Ctrl-C at the prompt.
  trellictool_wine_test(prompt --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
endif()
