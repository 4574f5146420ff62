# ecsim end to end: the foundation's "done when" through ecsim serve and the
# remote client, and ecsim's answers to bad input.
if(TARGET ecsim AND TARGET ecports)
  add_test(NAME e2e_ecsim_done_when
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/done_when.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:ecports>)
  add_test(NAME e2e_ecsim_bad_input
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/bad_input.sh" $<TARGET_FILE:ecsim>)
  add_test(NAME e2e_ecsim_serve_status
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/serve_status.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:ecports>)
  set_tests_properties(e2e_ecsim_done_when e2e_ecsim_bad_input e2e_ecsim_serve_status
                       PROPERTIES LABELS e2e TIMEOUT 120)
endif()
if(TARGET ecsim AND TARGET ecports AND TARGET qvx AND TARGET TrellicToolUefi AND TARGET TrellicTool)
  add_test(NAME e2e_ecsim_power
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/power.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:ecports> $<TARGET_FILE:qvx> $<TARGET_FILE:TrellicToolUefi>
                   $<TARGET_FILE:TrellicTool>)
  set_tests_properties(e2e_ecsim_power PROPERTIES LABELS e2e TIMEOUT 300)
endif()
if(TARGET ecsim AND TARGET ecports AND TARGET qvx)
  add_test(NAME e2e_ecsim_bench_commands
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/bench_commands.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx> $<TARGET_FILE:ecports>)
  set_tests_properties(e2e_ecsim_bench_commands PROPERTIES LABELS e2e TIMEOUT 600)
endif()
if(TARGET ecsim AND TARGET ecports AND TARGET qvx)
  add_test(NAME e2e_ecsim_held
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/held.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:ecports> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_ecsim_held PROPERTIES LABELS e2e TIMEOUT 120)
endif()
if(TARGET ecsim AND TARGET qvx AND TARGET ecports)
  add_test(NAME e2e_ecsim_report_browser
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ecsim/report_browser.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx> $<TARGET_FILE:ecports>)
  set_tests_properties(e2e_ecsim_report_browser PROPERTIES LABELS e2e TIMEOUT 600)
endif()
