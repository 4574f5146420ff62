#pragma once
// SPI flash identification in follow mode (JEDEC read, and the RES read for
// parts that answer the JEDEC read with manufacturer 0), and the device and
// vendor lines of the report. The vendor's name comes from the
// manufacturer's row of the chip table.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Fills env.spi_device_id (and env.sst_aai_byte on the RES path). Flash mode
// must already be entered. Stops early when a bounded wait runs out (the
// env's time-out state says so).
void read_spi_device_id(QvxEnv& env);
// Row 3: " Device ID        : %x %x %x %x ".
void show_device_id(QvxEnv& env);
// Row 4: the vendor line of the manufacturer byte, if the table knows it.
void show_spi_vendor(QvxEnv& env);

}  // namespace qvx
