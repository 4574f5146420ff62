# The host TrellicToolUefi end to end: the "done when" through ecsim serve
# with the published release programs (a 96 KB run is about a million read
# round trips to the server), and every other way a start can end on the
# in-process simulator with this tree's sanitized programs.
if(TARGET ecsim AND TARGET TrellicToolUefi)
  add_test(NAME e2e_trellictool_uefi_done_when
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/trellictool_uefi/done_when.sh"
                   "${CMAKE_SOURCE_DIR}/dist/host/ecsim" "${CMAKE_SOURCE_DIR}/dist/host/TrellicToolUefi")
  set_tests_properties(e2e_trellictool_uefi_done_when PROPERTIES LABELS e2e TIMEOUT 600 COST 150)
  add_test(NAME e2e_trellictool_uefi_cases
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/trellictool_uefi/cases.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:TrellicToolUefi>)
  set_tests_properties(e2e_trellictool_uefi_cases PROPERTIES LABELS e2e TIMEOUT 300 COST 60)
endif()
