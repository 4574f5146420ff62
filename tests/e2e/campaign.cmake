# ecsim campaign: each program cut at 40 points or more and under every
# fault, and the liar it must catch. qvx's whole-image campaign runs this
# tree's programs, so that a fault put into one by tools/mutate is
# campaigned too; the others run the published programs of dist/host, as a
# user runs them (a sanitized run costs about seven times as much, and
# each campaign is a hundred runs). Two runs at once each: the suite runs
# them beside the rest.
if(TARGET ecsim AND TARGET TrellicTool AND TARGET TrellicToolUefi AND TARGET qvx)
  foreach(case trellictool trellictool_uefi qvx qvx_mn liar)
    if(case STREQUAL "qvx")
      set(campaign_ecsim $<TARGET_FILE:ecsim>)
      set(campaign_bin $<TARGET_FILE_DIR:qvx>)
    else()
      set(campaign_ecsim "${CMAKE_SOURCE_DIR}/dist/host/ecsim")
      set(campaign_bin "${CMAKE_SOURCE_DIR}/dist/host")
    endif()
    add_test(NAME e2e_campaign_${case}
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/campaign/campaign.sh" ${case}
                     ${campaign_ecsim} ${campaign_bin} 2)
    set_tests_properties(e2e_campaign_${case} PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 2)
  endforeach()
endif()
