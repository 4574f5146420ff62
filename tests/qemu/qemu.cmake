# QEMU/OVMF suite: boots the UEFI Shell and runs the hello proof application
# built by the uefi tree (./run build puts it in dist/uefi/ before ctest).
# Fails, naming the package, when QEMU, OVMF or mtools is missing.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qemu_hello
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_hello.py"
                 --efi "${CMAKE_SOURCE_DIR}/dist/test/hello.efi"
                 --work "${CMAKE_BINARY_DIR}/qemu/hello")
set_tests_properties(qemu_hello PROPERTIES LABELS qemu TIMEOUT 300 COST 40)

# Every published UEFI image, products and test images alike, is PE32+.
add_test(NAME uefi_images_pe32plus
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_images.py"
                 "${CMAKE_SOURCE_DIR}/dist/uefi" "${CMAKE_SOURCE_DIR}/dist/test")
set_tests_properties(uefi_images_pe32plus PROPERTIES LABELS qemu TIMEOUT 60)

# The UEFI programs carry the project's version and commit as text.
add_test(NAME uefi_version_string
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_version_string.py"
                 "${PROJECT_VERSION}" "${EC_VERSION_HEADER}"
                 "${CMAKE_SOURCE_DIR}/dist/uefi/qvx.efi"
                 "${CMAKE_SOURCE_DIR}/dist/uefi/TrellicToolUefi.efi")
set_tests_properties(uefi_version_string PROPERTIES LABELS qemu TIMEOUT 60)
