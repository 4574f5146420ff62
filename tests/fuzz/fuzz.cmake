# The fuzz targets for a few seconds each: a smoke check that they build and
# that their seeds and first mutations find nothing (./run fuzz goes longer).
add_test(NAME fuzz_smoke COMMAND "${CMAKE_SOURCE_DIR}/tools/fuzz.sh" 2)
set_tests_properties(fuzz_smoke PROPERTIES LABELS fuzz TIMEOUT 1200)
