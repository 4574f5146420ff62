# QEMU/OVMF suite of the qvx front end: the production qvx.efi without and
# with arguments, and the simulator-linked image saving the flash, in one boot.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qemu_qvx_front
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_qvx_front.py"
                 --efi "${CMAKE_SOURCE_DIR}/dist/uefi/qvx.efi"
                 --sim-efi "${CMAKE_SOURCE_DIR}/dist/test/qvx.efi"
                 --work "${CMAKE_BINARY_DIR}/qemu/qvx_front")
set_tests_properties(qemu_qvx_front PROPERTIES LABELS qemu TIMEOUT 400 COST 40)
