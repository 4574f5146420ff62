# The installed programs: `cmake --install` of the published host tree
# under a prefix, and the Debian package `./run package` makes, installed
# into a clean Debian root (tools/clean_root.sh) and run there.
add_test(NAME e2e_package_install
         COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/install_test.sh" "${CMAKE_SOURCE_DIR}")
set_tests_properties(e2e_package_install PROPERTIES LABELS e2e TIMEOUT 300)
