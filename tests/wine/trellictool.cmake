# wine suite: TrellicTool.exe (64-bit) with the test doubles of the port
# driver library, from dist/ (./run build fills it before ctest). The tests
# share the named mutex of one wine prefix, so they never overlap.
# Fails, naming the package, when wine is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME wine_trellictool_stops
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/trellictool/trellictool_wine.py"
                 stops --dist "${CMAKE_SOURCE_DIR}/dist"
                 --work "${CMAKE_BINARY_DIR}/wine/trellictool-stops")
set_tests_properties(wine_trellictool_stops PROPERTIES LABELS wine TIMEOUT 300
                     RESOURCE_LOCK trellictool_wine_mutex)
if(TARGET ecsim)
  # The wire: the remote double against ecsim serve (the SSID stop and a
  # run to the first sector's erase).
  add_test(NAME wine_trellictool_remote
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/trellictool/trellictool_wine.py"
                   remote --dist "${CMAKE_SOURCE_DIR}/dist" --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim"
                   --work "${CMAKE_BINARY_DIR}/wine/trellictool-remote")
  set_tests_properties(wine_trellictool_remote PROPERTIES LABELS wine TIMEOUT 300
                       RESOURCE_LOCK trellictool_wine_mutex)
  # The full 96 KB run with the machine inside the double.
  add_test(NAME wine_trellictool_flash
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/trellictool/trellictool_wine.py"
                   flash --dist "${CMAKE_SOURCE_DIR}/dist" --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim"
                   --work "${CMAKE_BINARY_DIR}/wine/trellictool-flash")
  set_tests_properties(wine_trellictool_flash PROPERTIES LABELS wine TIMEOUT 300
                       RESOURCE_LOCK trellictool_wine_mutex)
endif()
