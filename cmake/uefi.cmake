# add_efi_app(<name> SOURCES src... [LIBRARIES lib...] [OUTPUT_DIR dir])
#
# Builds the UEFI application <name>.efi (a PE32+ image, subsystem 10) in
# OUTPUT_DIR, by default ${EC_BIN_DIR}; test images pass ${EC_BIN_DIR}/test.
# The sources and libraries are linked by the uefi toolchain's link rule (ld,
# gnu-efi's crt0 and linker script) into <name>.so, which objcopy converts.
# The target <name> stands for the finished image.
#
# Use it from any CMakeLists.txt of the uefi tree after include(uefi). The
# link fails on purpose when something needs a global constructor (they are
# never run here) and the image is checked to be a PE32+ EFI application.
include_guard(GLOBAL)

find_program(EC_OBJCOPY NAMES objcopy REQUIRED)

function(add_efi_app name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIR" "SOURCES;LIBRARIES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_efi_app(${name}): SOURCES is empty")
  endif()
  if(NOT arg_OUTPUT_DIR)
    set(arg_OUTPUT_DIR "${EC_BIN_DIR}")
  endif()
  if(NOT EC_TARGET STREQUAL "uefi")
    message(FATAL_ERROR "add_efi_app(${name}) belongs to the uefi build tree")
  endif()

  set(elf_target ${name}_elf)
  add_executable(${elf_target} ${arg_SOURCES})
  target_link_libraries(${elf_target} PRIVATE ${arg_LIBRARIES})
  target_include_directories(${elf_target} PRIVATE "${CMAKE_SOURCE_DIR}")
  # The ELF stage stays in the build folder: only the .efi is a product.
  set_target_properties(${elf_target} PROPERTIES
    OUTPUT_NAME "${name}.so"
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")

  set(efi "${arg_OUTPUT_DIR}/${name}.efi")
  add_custom_command(
    OUTPUT "${efi}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${arg_OUTPUT_DIR}"
    COMMAND "${CMAKE_COMMAND}" -DELF=$<TARGET_FILE:${elf_target}> -DPHASE=elf
            -P "${CMAKE_SOURCE_DIR}/cmake/efi_check.cmake"
    COMMAND "${EC_OBJCOPY}" -j .text -j .sdata -j .data -j .rodata -j .dynamic -j .dynsym
            -j .rel -j .rela -j .rel.* -j .rela.* -j .rel* -j .rela* -j .reloc
            --target efi-app-x86_64 --subsystem=10
            $<TARGET_FILE:${elf_target}> "${efi}"
    COMMAND "${CMAKE_COMMAND}" -DEFI=${efi} -DPHASE=efi
            -P "${CMAKE_SOURCE_DIR}/cmake/efi_check.cmake"
    DEPENDS ${elf_target} "${CMAKE_SOURCE_DIR}/cmake/efi_check.cmake"
    COMMENT "Converting ${name} to ${efi}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${efi}")
endfunction()
