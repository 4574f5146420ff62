# Sources of the freestanding machine model (library sim_core, built in the
# host tree and in the UEFI tree for the simulator-linked images).
set(SIM_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/chip_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ec_firmware.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kbc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setting_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spi_flash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/super_io.cpp)
