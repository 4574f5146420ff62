# Bad input to each of the three programs, table-driven, on in-process
# simulated notebooks whose flash starts with random data. The programs are
# this tree's sanitized ones; the machines are made and read by the
# optimised ecsim of dist/host (a fixture here, tested on its own elsewhere).
if(TARGET ecsim)
  foreach(program IN ITEMS qvx TrellicTool TrellicToolUefi)
    if(TARGET ${program})
      string(TOLOWER "${program}" name)
      if(name STREQUAL "trellictooluefi")
        set(name trellictool_uefi)
      endif()
      add_test(NAME e2e_bad_input_${name}
               COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/bad_input/${name}.sh"
                       "${CMAKE_SOURCE_DIR}/dist/host/ecsim" $<TARGET_FILE:${program}>)
      set_tests_properties(e2e_bad_input_${name} PROPERTIES LABELS e2e TIMEOUT 600)
    endif()
  endforeach()
endif()
