#pragma once
// SPI flash identification in follow mode (JEDEC read, and the RES read for
// parts that answer the JEDEC read with manufacturer 0), and the device and
// vendor lines of the report. The vendor's name comes from the
// manufacturer's row of the chip table.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Fills env.SPIDeviceID (and env.SstAaiByte on the RES path). Flash mode
// must already be entered. Stops early when a bounded wait runs out (the
// env's time-out state says so).
void vReadSPIDeviceID(QvxEnv& env);
// Row 3: " Device ID        : %x %x %x %x ".
void vShowDeviceID(QvxEnv& env);
// Row 4: the vendor line of the manufacturer byte, if the table knows it.
void vShowSPIVendor(QvxEnv& env);

}  // namespace qvx
