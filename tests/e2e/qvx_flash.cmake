# qvx flash runs end to end: the host qvx against ecsim serve over the
# remote port protocol, on a couple of flash parts.
if(TARGET qvx AND TARGET ecsim)
  foreach(preset IN ITEMS w25q80 sst25vf080b)
    add_test(NAME e2e_qvx_flash_${preset}
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_flash/done_when.sh"
                     $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx> ${preset})
    set_tests_properties(e2e_qvx_flash_${preset} PROPERTIES LABELS e2e TIMEOUT 900)
  endforeach()
  add_test(NAME e2e_qvx_flash_modes
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_flash/modes.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_qvx_flash_modes PROPERTIES LABELS e2e TIMEOUT 600)
endif()
