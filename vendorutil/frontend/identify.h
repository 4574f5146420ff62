#pragma once
// Identification of the EC chip (Super I/O registers) and of the SPI flash
// behind it (JEDEC read in follow mode, with the RES fallback), and the
// report lines the flash flow and the test/protect modes put on screen.
// The results live in the run's QvxEnv (ChipID, SioConfigPort,
// SPIDeviceID, SstAaiByte).
#include <stdint.h>

namespace qvx {

struct QvxEnv;

// Probes 0x2E, then 0x4E; sets env.SioConfigPort and env.ChipID and returns
// the chip identifier (0xFFFF when no chip answered). Leaves the Super I/O
// in configuration mode.
uint16_t wReadChipID(QvxEnv& env);

// Fills env.SPIDeviceID (and env.SstAaiByte on the RES path). Flash mode
// must already be entered. Stops early when a bounded wait runs out (the
// env's time-out state says so).
void vReadSPIDeviceID(QvxEnv& env);

// Row 3: " Device ID        : %x %x %x %x ".
void vShowDeviceID(QvxEnv& env);
// Row 4: the vendor line of the manufacturer byte, if the table knows it.
void vShowSPIVendor(QvxEnv& env);
// Row 1: " QVE Flash Utility Version : 2.3.1a" (no line end).
void vShowBanner(QvxEnv& env);
// The banner and the usage text.
void vShowUsage(QvxEnv& env);

}  // namespace qvx
