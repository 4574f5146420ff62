# The README's walkthrough, run as written.
if(TARGET ecsim AND TARGET qvx)
  add_test(NAME e2e_readme_walkthrough
           COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/readme/walkthrough.sh"
                   "${CMAKE_SOURCE_DIR}/README.md" $<TARGET_FILE_DIR:ecsim>)
  set_tests_properties(e2e_readme_walkthrough PROPERTIES LABELS e2e TIMEOUT 900)
endif()
