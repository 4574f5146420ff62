# The real-port backends' own accesses, trapped: port_trap runs a host
# program with EC_PORTS=io (its in/out instructions) or EC_PORTS=devport
# (its /dev/port reads and writes) against a simulated notebook, touching no
# port of this machine, and each whole run must equal the same run on the
# sim: backend, access for access. The programs are this tree's (the ones
# tools/mutate rebuilds with a fault in place), and once dist/host's.
if(TARGET qvx AND TARGET TrellicTool AND TARGET ecsim AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(here "${CMAKE_CURRENT_LIST_DIR}")
  add_executable(port_trap "${here}/port_trap_main.cpp" "${here}/port_instruction.cpp"
                           "${here}/port_rules.cpp" "${here}/tracee.cpp" "${here}/trapped_machine.cpp")
  target_link_libraries(port_trap PRIVATE sim_host)
  # One access of each kind the trap must perform or refuse.
  add_executable(port_probe "${here}/port_probe.cpp")
  set_target_properties(port_trap port_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                        "${CMAKE_BINARY_DIR}/tests")
  foreach(run qvx:qvx_flash trellictool:trellictool)
    string(REPLACE ":" ";" run "${run}")
    list(GET run 0 kind)
    list(GET run 1 name)
    if(kind STREQUAL "qvx")
      set(program $<TARGET_FILE:qvx>)
    else()
      set(program $<TARGET_FILE:TrellicTool>)
    endif()
    # The devport backend's accesses are the same code for every program:
    # one whole run (qvx's) checks it.
    set(backends io)
    if(kind STREQUAL "qvx")
      list(APPEND backends devport)
    endif()
    foreach(backend IN LISTS backends)
      if(backend STREQUAL "io")
        set(test e2e_io_${name})
      else()
        set(test e2e_io_devport_${name})
      endif()
      add_test(NAME ${test}
               COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/whole_run.sh" $<TARGET_FILE:ecsim>
                       $<TARGET_FILE:port_trap> ${program} ${kind} ${backend})
      set_tests_properties(${test} PROPERTIES LABELS e2e TIMEOUT 600 COST 60)
    endforeach()
  endforeach()
  # The published qvx of dist/host too, as a user runs it (optimised: its
  # backend compiled as it ships).
  add_test(NAME e2e_io_published_qvx_flash
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/whole_run.sh" "${CMAKE_SOURCE_DIR}/dist/host/ecsim"
                   $<TARGET_FILE:port_trap> "${CMAKE_SOURCE_DIR}/dist/host/qvx" qvx io)
  set_tests_properties(e2e_io_published_qvx_flash PROPERTIES LABELS e2e TIMEOUT 600 COST 60)
  add_test(NAME e2e_io_trap_refusals
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/refusals.sh" $<TARGET_FILE:ecsim>
                   $<TARGET_FILE:port_trap> $<TARGET_FILE:port_probe>)
  set_tests_properties(e2e_io_trap_refusals PROPERTIES LABELS e2e TIMEOUT 120)
endif()
