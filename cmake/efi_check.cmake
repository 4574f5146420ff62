# Checks one stage of an EFI application build (run with cmake -P):
#   -DPHASE=elf -DELF=<file>: the linked object has no global constructors,
#     which nothing would run (crt0 goes straight to efi_main), and no
#     relocation but R_X86_64_RELATIVE, the only kind crt0 applies;
#   -DPHASE=efi -DEFI=<file>: the image is PE32+ with subsystem 10 (EFI
#     application) for x86-64.
if(PHASE STREQUAL "elf")
  execute_process(COMMAND readelf -SW "${ELF}" OUTPUT_VARIABLE sections
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${ELF}")
  endif()
  string(REGEX MATCHALL "\\.(init_array|ctors|preinit_array)[ \t]+[A-Z_]+[ \t]+[0-9a-f]+[ \t]+[0-9a-f]+[ \t]+[0-9a-f]+"
         ctor_sections "${sections}")
  foreach(entry IN LISTS ctor_sections)
    string(REGEX REPLACE ".*[ \t]([0-9a-f]+)$" "\\1" size "${entry}")
    if(NOT size MATCHES "^0+$")
      message(FATAL_ERROR "${ELF} needs global constructors (${entry}); they are never run "
                          "in a UEFI application: make the object constinit or build it at run time")
    endif()
  endforeach()
  execute_process(COMMAND readelf -rW "${ELF}" OUTPUT_VARIABLE relocations
                  RESULT_VARIABLE rc)
  string(REGEX MATCHALL "R_X86_64_[A-Z0-9_]+[^\n]*" kinds "${relocations}")
  foreach(entry IN LISTS kinds)
    if(NOT entry MATCHES "^R_X86_64_(RELATIVE|NONE)")
      message(FATAL_ERROR "${ELF} has a relocation crt0 cannot apply: ${entry}")
    endif()
  endforeach()
elseif(PHASE STREQUAL "efi")
  file(READ "${EFI}" dos LIMIT 64 HEX)
  string(SUBSTRING "${dos}" 0 4 mz)
  if(NOT mz STREQUAL "4d5a")
    message(FATAL_ERROR "${EFI}: no MZ header")
  endif()
  # e_lfanew, little-endian 32-bit at offset 0x3c.
  string(SUBSTRING "${dos}" 120 8 lfanew_hex)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" lfanew_hex "${lfanew_hex}")
  math(EXPR pe "0x${lfanew_hex}")
  file(READ "${EFI}" header OFFSET ${pe} LIMIT 96 HEX)
  string(SUBSTRING "${header}" 0 8 signature)
  string(SUBSTRING "${header}" 8 4 machine)
  string(SUBSTRING "${header}" 48 4 magic)        # optional header at +24
  string(SUBSTRING "${header}" 184 4 subsystem)   # +24 +68
  if(NOT signature STREQUAL "50450000" OR NOT machine STREQUAL "6486"
     OR NOT magic STREQUAL "0b02" OR NOT subsystem STREQUAL "0a00")
    message(FATAL_ERROR "${EFI} is not a PE32+ x86-64 EFI application "
                        "(signature ${signature}, machine ${machine}, magic ${magic}, subsystem ${subsystem})")
  endif()
else()
  message(FATAL_ERROR "efi_check.cmake: PHASE must be elf or efi")
endif()
