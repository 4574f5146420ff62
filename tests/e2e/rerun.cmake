# A run after a host that died in flash mode: the EC does not answer its
# 0xDC (a page program left open is written by its way out), or a byte
# waits before it; the State line and the record say an earlier run may
# have left the EC in flash mode and the flash changed, and the next step
# they give recovers the notebook.
if(TARGET ecsim AND TARGET TrellicTool AND TARGET TrellicToolUefi AND TARGET qvx)
  add_test(NAME e2e_rerun_after_cut
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/rerun/rerun.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE_DIR:qvx>)
  set_tests_properties(e2e_rerun_after_cut PROPERTIES LABELS e2e TIMEOUT 300 COST 30)
endif()
