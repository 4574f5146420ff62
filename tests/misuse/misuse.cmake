# An EFI status cannot be dropped unseen nor mixed up with a number: each
# misuse in efi_status_misuse.cpp fails to compile, with the diagnostic that
# names it, and the proper uses compile.
add_test(NAME efi_status_misuse
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/misuse/check_misuse.sh" "${CMAKE_CXX_COMPILER}"
                 "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/misuse/efi_status_misuse.cpp")
set_tests_properties(efi_status_misuse PROPERTIES LABELS unit TIMEOUT 120)
