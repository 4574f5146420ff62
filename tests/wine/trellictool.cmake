# wine suite: TrellicTool.exe (64-bit) with the test double of the port
# driver library, from dist/ (./run build fills it before ctest). The two
# tests share the named mutex of one wine prefix, so they never overlap.
# Skips (exit 77) only when wine is not installed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME wine_trellictool_stops
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/trellictool/trellictool_wine.py"
                 stops --dist "${CMAKE_SOURCE_DIR}/dist"
                 --work "${CMAKE_BINARY_DIR}/wine/trellictool-stops")
set_tests_properties(wine_trellictool_stops PROPERTIES LABELS wine TIMEOUT 300
                     SKIP_RETURN_CODE 77 RESOURCE_LOCK trellictool_wine_mutex)
if(TARGET ecsim)
  add_test(NAME wine_trellictool_flash
           COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/trellictool/trellictool_wine.py"
                   flash --dist "${CMAKE_SOURCE_DIR}/dist" --ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim"
                   --work "${CMAKE_BINARY_DIR}/wine/trellictool-flash")
  # About a million answered port reads through wine's sockets: the
  # longest test, so ctest starts it first (COST) and serves it with the
  # optimised ecsim.
  set_tests_properties(wine_trellictool_flash PROPERTIES LABELS wine TIMEOUT 3600 COST 10000
                       SKIP_RETURN_CODE 77 RESOURCE_LOCK trellictool_wine_mutex)
endif()
