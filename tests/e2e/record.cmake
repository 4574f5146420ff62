# The record of every host run (EC_RESULT): a flashed and a stopped run of
# each program leave one valid JSON line each, with this tree's sanitized
# programs on the in-process simulator.
if(TARGET ecsim AND TARGET TrellicTool AND TARGET TrellicToolUefi AND TARGET qvx)
  add_test(NAME e2e_record
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/record/record.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:TrellicTool> $<TARGET_FILE:TrellicToolUefi> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_record PROPERTIES LABELS e2e TIMEOUT 300 COST 40)
endif()
