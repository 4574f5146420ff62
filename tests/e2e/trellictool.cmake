# TrellicTool end to end: the host build against `ecsim serve` over the
# remote port protocol (the "done when" run, the one served run, with the
# published programs of dist/host, as a user runs them), and its stops on
# the in-process simulated notebook with this tree's sanitized program.
if(TARGET TrellicTool AND TARGET ecsim)
  add_test(NAME e2e_trellictool_done_when
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/trellictool/done_when.sh"
                   "${CMAKE_SOURCE_DIR}/dist/host/ecsim" "${CMAKE_SOURCE_DIR}/dist/host/TrellicTool")
  add_test(NAME e2e_trellictool_stops
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/trellictool/stops.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:TrellicTool>)
  set_tests_properties(e2e_trellictool_done_when e2e_trellictool_stops
                       PROPERTIES LABELS e2e TIMEOUT 600)
  set_tests_properties(e2e_trellictool_done_when PROPERTIES COST 80)
endif()
