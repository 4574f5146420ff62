# Shared part of the two mingw-w64 toolchain files. The including file sets
# EC_MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32) first.
#
# The programs are linked fully static (libgcc, libstdc++ and winpthread), so
# an .exe or .dll needs nothing beside it but the system DLLs of Windows.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${EC_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${EC_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${EC_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${EC_MINGW_TRIPLE}-gcc-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${EC_MINGW_TRIPLE}-gcc-ranlib CACHE FILEPATH "ranlib")

set(CMAKE_FIND_ROOT_PATH /usr/${EC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C99 printf family of mingw-w64 instead of the system msvcrt's, so that
# %zu, %lld and %hhx print as the C standard says on every Windows version.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(EC_TARGET "windows" CACHE STRING "host | windows | uefi" FORCE)
