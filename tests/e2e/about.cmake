# --help, -h and --version of the host programs and ecsim: answered before
# any backend is opened, with the version from this build.
if(TARGET ecsim AND TARGET qvx AND TARGET TrellicTool AND TARGET TrellicToolUefi)
  add_test(NAME e2e_about_help_version
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/about/help_version.sh"
                   "${PROJECT_VERSION}" "${EC_VERSION_HEADER}"
                   $<TARGET_FILE:ecsim> $<TARGET_FILE:qvx> $<TARGET_FILE:TrellicTool>
                   $<TARGET_FILE:TrellicToolUefi>)
  set_tests_properties(e2e_about_help_version PROPERTIES LABELS e2e TIMEOUT 120)
endif()
