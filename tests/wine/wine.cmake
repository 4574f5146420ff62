# wine suite: the 64-bit Windows hello program and its DLL, built by the
# win64 tree (./run build puts them in dist/test/ before ctest).
# Fails, naming the package, when wine is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME wine_hello
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_hello.py"
                 --dist "${CMAKE_SOURCE_DIR}/dist/test"
                 --work "${CMAKE_BINARY_DIR}/wine/hello")
set_tests_properties(wine_hello PROPERTIES LABELS wine TIMEOUT 300)

# The Windows programs and DLLs stand alone: right PE format, no mingw
# runtime DLL to carry along.
add_test(NAME windows_images_standalone
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_images.py"
                 "${CMAKE_SOURCE_DIR}/dist/windows" PE32
                 "${CMAKE_SOURCE_DIR}/dist/windows-x64" PE32+
                 "${CMAKE_SOURCE_DIR}/dist/test" PE32+
                 "${CMAKE_SOURCE_DIR}/dist/test/sim" PE32+
                 "${CMAKE_SOURCE_DIR}/dist/test/win32" PE32
                 "${CMAKE_SOURCE_DIR}/dist/test/win32/sim" PE32)
set_tests_properties(windows_images_standalone PROPERTIES LABELS wine TIMEOUT 60)

# TrellicTool starts on the oldest supported Windows (Windows 7 SP1): both
# programs import only functions that Windows has there.
add_test(NAME windows_oldest_imports
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_oldest_windows.py"
                 "${CMAKE_SOURCE_DIR}/dist/windows/TrellicTool.exe"
                 "${CMAKE_SOURCE_DIR}/dist/windows-x64/TrellicTool.exe")
set_tests_properties(windows_oldest_imports PROPERTIES LABELS wine TIMEOUT 60)

# Both TrellicTool.exe carry the project's version and commit as a version
# resource.
add_test(NAME windows_version_resource
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_version_resource.py"
                 "${PROJECT_VERSION}" "${EC_VERSION_HEADER}"
                 "${CMAKE_SOURCE_DIR}/dist/windows/TrellicTool.exe"
                 "${CMAKE_SOURCE_DIR}/dist/windows-x64/TrellicTool.exe")
set_tests_properties(windows_version_resource PROPERTIES LABELS wine TIMEOUT 60)
