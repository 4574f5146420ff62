# `cmake --install` of a host tree: the three programs and ecsim under
# PREFIX/bin, and a manual page for each, made at build time from the
# program's own --help and --version (help2man), so the page never says
# other than the program. The same files make the Debian package
# (`./run package`, CPack).
include(GNUInstallDirs)

set(EC_INSTALLED_PROGRAMS
  # program          what its manual page's NAME line says
  "qvx|flash, protect, save and compare an embedded controller's firmware"
  "TrellicTool|flash the first 96 KB of an embedded controller's firmware, as set in TrellicConfig.ini"
  "TrellicToolUefi|flash the first 96 KB of an embedded controller's firmware with a given image"
  "ecsim|the simulated notebook, its saved state and its port server"
)

find_program(EC_HELP2MAN help2man)
if(NOT EC_HELP2MAN)
  message(FATAL_ERROR "help2man is missing: the manual pages are made with it "
                      "(package help2man; ./run setup installs it)")
endif()

set(pages "")
foreach(row IN LISTS EC_INSTALLED_PROGRAMS)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 program)
  list(GET row 1 what)
  set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
  # help2man runs the program through cmake/man_help.sh, by the program's
  # own name.
  set(wrapper "${CMAKE_BINARY_DIR}/man/run/${program}")
  file(GENERATE OUTPUT "${wrapper}"
       CONTENT "#!/bin/sh\nexec sh \"${CMAKE_SOURCE_DIR}/cmake/man_help.sh\" \"$<TARGET_FILE:${program}>\" \"$1\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_command(
    OUTPUT "${page}"
    COMMAND "${EC_HELP2MAN}" --no-info --no-discard-stderr --section=1 "--name=${what}"
            "--output=${page}" "${wrapper}"
    DEPENDS ${program} "${CMAKE_SOURCE_DIR}/cmake/man_help.sh"
    COMMENT "Manual page of ${program}"
    VERBATIM)
  list(APPEND pages "${page}")
  install(TARGETS ${program} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endforeach()
add_custom_target(man_pages ALL DEPENDS ${pages})
install(FILES ${pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ec-flash-tools)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "EC flash tools maintainers <ec-flash-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "EC firmware flash tools (host builds on simulated or real ports) and the simulated notebook")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qvx, TrellicTool and TrellicToolUefi rewrite a notebook's embedded controller\nfirmware through legacy I/O ports; here they run on Linux against a port\nbackend chosen with EC_PORTS (a simulated notebook, a port server, or the\nmachine's own ports). ecsim is the simulated notebook they are tested on.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
