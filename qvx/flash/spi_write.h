#pragma once
// Write enable and write disable of the SPI flash, used by the erase,
// program, test and save paths.
#include "qvx/env/qvx_env.h"

namespace qvx {

// Ready wait; 06 (and 50 where the chip table says so); status polled until the
// write-enable latch is set and the part is not busy.
void spi_write_enable(QvxEnv& env);
// Ready wait; 04; status polled until the write-enable latch is clear.
void spi_write_disable(QvxEnv& env);

}  // namespace qvx
