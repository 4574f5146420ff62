# No test runs a program older than its sources: the unit programs wait for
# a check of their own tree, and every suite that runs programs from dist/
# (end-to-end, wine, QEMU) for a check of every published tree as well.
add_test(NAME current_tree
         COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_current.py" tree "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(current_tree PROPERTIES LABELS unit TIMEOUT 60 FIXTURES_SETUP current_tree)
add_test(NAME current_dist
         COMMAND python3 "${CMAKE_CURRENT_LIST_DIR}/check_current.py" dist "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
set_tests_properties(current_dist PROPERTIES LABELS e2e TIMEOUT 60 FIXTURES_SETUP current_dist)
# The check itself, on a small tree of its own.
add_test(NAME current_check_self_test
         COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check_current_test.sh" "${CMAKE_CURRENT_LIST_DIR}/check_current.py")
set_tests_properties(current_check_self_test PROPERTIES LABELS unit TIMEOUT 120)
