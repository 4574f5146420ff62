# The qvx front end end to end on the in-process simulated notebook: the
# save and the version compare, plus the usage and the save failures.
if(TARGET qvx AND TARGET ecsim)
  add_test(NAME e2e_qvx_front_done_when
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_front/done_when.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_qvx_front_done_when PROPERTIES LABELS e2e TIMEOUT 600)
endif()
