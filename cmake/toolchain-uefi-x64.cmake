# UEFI x64 applications with the system g++ and gnu-efi.
#
# Every file of this tree is compiled freestanding with the flags gnu-efi
# needs (MS calling convention for firmware calls, no red zone, position
# independent code that crt0 relocates itself, 16-bit wchar_t). Every
# executable of this tree is an EFI application: the link rule below links
# with ld against gnu-efi's crt0 and linker script into an ELF shared object,
# and add_efi_app (cmake/uefi.cmake) turns that into a PE32+ image.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# The compiler checks must not try to link a hosted program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(EC_GNU_EFI_INCLUDE /usr/include/efi)
set(EC_GNU_EFI_LIB /usr/lib)

# gnu-efi headers are included as system headers: they do not build cleanly
# under -Wall -Wextra -Werror. Hidden visibility binds every symbol inside
# the image, so the linker leaves only R_X86_64_RELATIVE relocations, the
# one kind crt0's self-relocation applies (an inline variable otherwise
# gets a GOT slot that nothing would fill).
set(ec_uefi_common_flags
    "-ffreestanding -fshort-wchar -mno-red-zone -fpic -fno-stack-protector"
    "-maccumulate-outgoing-args -fvisibility=hidden -DGNU_EFI_USE_MS_ABI"
    "-isystem ${EC_GNU_EFI_INCLUDE} -isystem ${EC_GNU_EFI_INCLUDE}/x86_64")
string(JOIN " " ec_uefi_common_flags ${ec_uefi_common_flags})
set(CMAKE_C_FLAGS_INIT "${ec_uefi_common_flags}")
# Single-threaded firmware: function-local statics need no guard calls.
set(CMAKE_CXX_FLAGS_INIT "${ec_uefi_common_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")

set(EC_UEFI_LINK_RULE
    "ld <LINK_FLAGS> -nostdlib -znocombreloc -T ${EC_GNU_EFI_LIB}/elf_x86_64_efi.lds"
    "-shared -Bsymbolic ${EC_GNU_EFI_LIB}/crt0-efi-x86_64.o <OBJECTS>"
    "--start-group <LINK_LIBRARIES> --end-group -L${EC_GNU_EFI_LIB} -lefi -lgnuefi -o <TARGET>")
string(JOIN " " EC_UEFI_LINK_RULE ${EC_UEFI_LINK_RULE})
set(CMAKE_CXX_LINK_EXECUTABLE "${EC_UEFI_LINK_RULE}")
set(CMAKE_C_LINK_EXECUTABLE "${EC_UEFI_LINK_RULE}")

set(EC_TARGET "uefi" CACHE STRING "host | windows | uefi" FORCE)
