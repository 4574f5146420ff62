# Sources of the freestanding machine model, for build trees that compile it
# into an image of their own (the simulator-linked UEFI programs).
set(SIM_CORE_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/chip_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ec_firmware.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kbc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/spi_flash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/super_io.cpp)
