# --plan, the dry run of the three host programs: a table of machines
# (good, a part too small, a wrong project identifier, a missing image, a
# protected part) on the in-process simulator, each dry run against the real
# run on a copy of the same machine.
if(TARGET ecsim AND TARGET TrellicTool AND TARGET TrellicToolUefi AND TARGET qvx)
  add_test(NAME e2e_plan
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/plan/plan.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:TrellicTool> $<TARGET_FILE:TrellicToolUefi> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_plan PROPERTIES LABELS e2e TIMEOUT 300 COST 40)
endif()
