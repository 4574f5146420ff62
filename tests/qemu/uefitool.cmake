# TrellicToolUefi in QEMU/OVMF: the production image and the simulator-
# linked one in a single boot (see test_uefitool.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qemu_uefitool
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_uefitool.py"
                 --efi "${CMAKE_SOURCE_DIR}/dist/uefi/TrellicToolUefi.efi"
                 --sim-efi "${CMAKE_SOURCE_DIR}/dist/test/TrellicToolUefiSim.efi"
                 --work "${CMAKE_BINARY_DIR}/qemu/uefitool")
set_tests_properties(qemu_uefitool PROPERTIES LABELS qemu TIMEOUT 300 COST 40)
