# The expected-text readers of the Python harnesses and the end-to-end
# scripts refuse arguments that do not match a slot.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME texts_readers
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/texts/test_expected_texts.py")
set_tests_properties(texts_readers PROPERTIES LABELS unit TIMEOUT 60)
