#include "qvx/identify/chip_id.h"

#include <stddef.h>
#include <stdint.h>

#include "ec/superio.h"

namespace qvx {
namespace {

struct SioPortKey {
  uint8_t index_port;
  uint8_t key[4];  // written to the index port to enter configuration mode
};

// The configuration entry key of each port the chip may answer on, in the
// order they are probed.
constexpr SioPortKey SIO_PORTS[] = {
    {0x2E, {0x87, 0x01, 0x55, 0x55}},
    {0x4E, {0x87, 0x01, 0x55, 0xAA}},
};

// High bytes (register 0x20) of the EC chip families qvx accepts, compared
// in this order.
constexpr uint8_t CHIP_FAMILIES[] = {0x5D, 0x6E, 0x85, 0x87, 0x89};

constexpr uint8_t SIO_REG_CHIP_ID_HI = 0x20;
constexpr uint8_t SIO_REG_CHIP_ID_LO = 0x21;

uint8_t read_register(QvxEnv& env, uint8_t index_port, uint8_t reg) {
  return ec::sio_read(env.ports, index_port, index_port + 1, reg);
}

// One register read per family code, until one matches.
bool family_matches(QvxEnv& env, uint8_t index_port) {
  for (uint8_t family : CHIP_FAMILIES) {
    if (read_register(env, index_port, SIO_REG_CHIP_ID_HI) == family) return true;
  }
  return false;
}

}  // namespace

uint16_t read_chip_id(QvxEnv& env) {
  for (const SioPortKey& port : SIO_PORTS) {
    env.sio_config_port = port.index_port;
    for (uint8_t byte : port.key) env.ports.write(port.index_port, byte);
    if (family_matches(env, port.index_port)) {
      const uint8_t high = read_register(env, port.index_port, SIO_REG_CHIP_ID_HI);
      const uint8_t low = read_register(env, port.index_port, SIO_REG_CHIP_ID_LO);
      env.chip_id = static_cast<uint16_t>(high << 8 | low);
      return env.chip_id;
    }
  }
  env.chip_id = NO_CHIP;
  return env.chip_id;
}

}  // namespace qvx
