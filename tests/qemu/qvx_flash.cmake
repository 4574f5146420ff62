# qvx's flash mode under real firmware: the simulator-linked qvx.efi
# flashing a 64 KB image, in one QEMU boot (see test_qvx_flash.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qemu_qvx_flash
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_qvx_flash.py"
                 --sim-efi "${CMAKE_SOURCE_DIR}/dist/test/qvx.efi"
                 --work "${CMAKE_BINARY_DIR}/qemu/qvx_flash")
set_tests_properties(qemu_qvx_flash PROPERTIES LABELS qemu TIMEOUT 600 COST 40)
