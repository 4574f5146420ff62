# ecsim campaign: each program cut at 40 points or more and under every
# fault, and the liar it must catch; the programs of this tree (so that a
# fault put into one by tools/mutate is campaigned too). Two runs at once
# each: the suite runs them beside the rest.
if(TARGET ecsim AND TARGET TrellicTool AND TARGET TrellicToolUefi AND TARGET qvx)
  foreach(case trellictool trellictool_uefi qvx qvx_mn liar)
    add_test(NAME e2e_campaign_${case}
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/campaign/campaign.sh" ${case}
                     $<TARGET_FILE:ecsim> $<TARGET_FILE_DIR:qvx> 2)
    set_tests_properties(e2e_campaign_${case} PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 2)
  endforeach()
endif()
