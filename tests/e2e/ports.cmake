# Real ports on Linux: refused, with one line naming what is missing, for an
# unprivileged user.
if(TARGET qvx AND TARGET TrellicTool AND TARGET TrellicToolUefi)
  add_test(NAME e2e_ports_refusal
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ports/refusal.sh" $<TARGET_FILE_DIR:qvx>)
  set_tests_properties(e2e_ports_refusal PROPERTIES LABELS e2e TIMEOUT 120)
endif()
# SIGHUP and a closed pipe during runs on sim: and at ecsim serve.
if(TARGET ecsim AND TARGET qvx AND TARGET TrellicToolUefi)
  add_test(NAME e2e_ports_signals
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ports/signals.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:qvx> $<TARGET_FILE:TrellicToolUefi>)
  set_tests_properties(e2e_ports_signals PROPERTIES LABELS e2e TIMEOUT 300)
endif()
