# TrellicToolUefi in QEMU/OVMF: the production image and the simulator-
# linked one in a single boot (see test_trellictool_uefi.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME qemu_trellictool_uefi
         COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_trellictool_uefi.py"
                 --efi "${CMAKE_SOURCE_DIR}/dist/uefi/TrellicToolUefi.efi"
                 --sim-efi "${CMAKE_SOURCE_DIR}/dist/test/TrellicToolUefiSim.efi"
                 --work "${CMAKE_BINARY_DIR}/qemu/trellictool_uefi")
set_tests_properties(qemu_trellictool_uefi PROPERTIES LABELS qemu TIMEOUT 300 COST 40)
