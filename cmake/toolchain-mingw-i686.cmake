# Windows 32-bit (the release build of the Windows tool), mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(EC_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
