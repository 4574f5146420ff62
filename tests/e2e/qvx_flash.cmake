# qvx flash runs end to end: the host qvx against ecsim serve over the
# remote port protocol, on a couple of flash parts.
if(TARGET qvx AND TARGET ecsim)
  # Through the port server (every access a socket round trip: qvx's one
  # served run, with the published programs of dist/host, as a user runs
  # them), and on further parts with the in-process backend and this tree's
  # sanitized programs.
  set(qvx_e2e_runs "ef-dual-status:serve" "bf-aai-word:sim" "qve-eflash:sim")
  foreach(run IN LISTS qvx_e2e_runs)
    string(REPLACE ":" ";" parts "${run}")
    list(GET parts 0 preset)
    list(GET parts 1 backend)
    if(backend STREQUAL "serve")
      set(server "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
      set(client "${CMAKE_SOURCE_DIR}/dist/host/qvx")
      set(cost 150)
    else()
      set(server $<TARGET_FILE:ecsim>)
      set(client $<TARGET_FILE:qvx>)
      set(cost 20)
    endif()
    add_test(NAME e2e_qvx_flash_${preset}_${backend}
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_flash/done_when.sh"
                     ${server} ${client} ${preset} ${backend})
    set_tests_properties(e2e_qvx_flash_${preset}_${backend} PROPERTIES LABELS e2e TIMEOUT 900
                         COST ${cost})
  endforeach()
  # A part that fills the 24-bit address space: its 16 MB run with the
  # published programs (sanitized it would take minutes), the report and
  # the runs at its top with this tree's.
  add_test(NAME e2e_qvx_flash_16mb
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_flash/large_image.sh"
                   "${CMAKE_SOURCE_DIR}/dist/host/ecsim" "${CMAKE_SOURCE_DIR}/dist/host/qvx"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_qvx_flash_16mb PROPERTIES LABELS e2e TIMEOUT 600 COST 60)
  add_test(NAME e2e_qvx_flash_modes
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/qvx_flash/modes.sh"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx>)
  set_tests_properties(e2e_qvx_flash_modes PROPERTIES LABELS e2e TIMEOUT 600)
endif()
