# Windows 64-bit (the twin the wine tests run), mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(EC_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
