# wine32 suite: the shipped 32-bit TrellicTool.exe (dist/windows/) under the
# 32-bit wine root that ./run setup makes (tools/wine32_root.sh), with the
# 32-bit port driver doubles of dist/test/win32/. The runs share the root's
# prefix and run one at a time. Fails, naming what to set up, without the
# root; on a kernel without 32-bit support the runs are emulated (one line
# says so), never skipped.
# trellictool_wine32_test(MODE ARGS...): trellictool_wine.py MODE --bits 32
# (trellictool_wine_run comes from trellictool.cmake, included first). The
# time-out leaves room for the emulated runs.
function(trellictool_wine32_test mode)
  trellictool_wine_run(wine32 32 900 wine32_root ${mode} ${ARGN})
endfunction()

# No driver, a closed one, one without the open check.
trellictool_wine32_test(stops)
if(TARGET ecsim)
  set(ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
  # The remote double against ecsim serve: a wrong project identifier, and
  # a run to the first sector's erase.
  trellictool_wine32_test(remote --ecsim "${ecsim}")
  # The full 96 KB run with the machine inside the double.
  trellictool_wine32_test(flash --ecsim "${ecsim}")
  # A bit that will not program: the failed verify.
  trellictool_wine32_test(verify --ecsim "${ecsim}")
  # The same full run by the 32-bit program and its 64-bit twin: the same
  # accesses, one for one (the twin under the host's wine).
  trellictool_wine_run(wine32 32 900 "wine32_root;trellictool_wine_mutex" twin --ecsim "${ecsim}")
endif()

# The version resource as Windows' own version API reads it from the
# shipped program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME wine32_version_resource
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_version_resource.py"
                 --reader "${CMAKE_SOURCE_DIR}/dist/test/win32/version_info.exe"
                          "${CMAKE_BINARY_DIR}/wine32/version-info"
                 "${PROJECT_VERSION}" "${EC_VERSION_HEADER}"
                 "${CMAKE_SOURCE_DIR}/dist/windows/TrellicTool.exe")
set_tests_properties(wine32_version_resource PROPERTIES LABELS wine32 TIMEOUT 600
                     RESOURCE_LOCK wine32_root)
