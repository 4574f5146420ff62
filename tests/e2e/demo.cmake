# ./run demo's steps on the built programs, on a terminal as a newcomer sees
# them, and ./run build's own lines with cmake stood in for.
if(TARGET ecsim AND TARGET ecports AND TARGET qvx AND TARGET TrellicTool AND TARGET TrellicToolUefi)
  add_test(NAME e2e_demo_lines
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/demo/demo_lines.sh"
                   "${CMAKE_SOURCE_DIR}/tools/demo.sh" $<TARGET_FILE_DIR:ecsim>)
  set_tests_properties(e2e_demo_lines PROPERTIES LABELS e2e TIMEOUT 300)
endif()
add_test(NAME e2e_run_build_lines
         COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/demo/run_build.sh" "${CMAKE_SOURCE_DIR}/run")
set_tests_properties(e2e_run_build_lines PROPERTIES LABELS e2e TIMEOUT 120)
