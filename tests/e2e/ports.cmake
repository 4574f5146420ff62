# Real ports on Linux: refused, with one line naming what is missing, for an
# unprivileged user.
if(TARGET qvx AND TARGET TrellicTool AND TARGET TrellicToolUefi)
  add_test(NAME e2e_ports_refusal
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/ports/refusal.sh" $<TARGET_FILE_DIR:qvx>)
  set_tests_properties(e2e_ports_refusal PROPERTIES LABELS e2e TIMEOUT 120)
endif()
