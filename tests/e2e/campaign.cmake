# ecsim campaign: each program cut at 40 points or more and under every
# fault (the published programs of dist/host, the sanitized ecsim), and the
# liar it must catch. Two runs at once each: the suite runs them beside the
# rest.
if(TARGET ecsim)
  foreach(case trellictool trellictool_uefi qvx qvx_mn liar)
    add_test(NAME e2e_campaign_${case}
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/campaign/campaign.sh" ${case}
                     $<TARGET_FILE:ecsim> "${CMAKE_SOURCE_DIR}/dist/host" 2)
    set_tests_properties(e2e_campaign_${case} PROPERTIES LABELS e2e TIMEOUT 600 PROCESSORS 2)
  endforeach()
endif()
