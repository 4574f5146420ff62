/*
 * Maps violation kinds, EC command bytes and SPI opcodes to short texts for whoever reports the
 * simulation. The three lookups keep no state and don't depend on each other, so they can be
 * called in any order. They return string literals, which the caller must not free or modify. They
 * differ on unknown input: violation_text falls back to a sentence, while the two name lookups
 * return nullptr, which has to be checked before printing.
 */
#include "sim/core/events.h"

namespace sim {

// The switch has no default label, so compilers that check enum switches can point out a new
// enumerator that still lacks a sentence.
const char* violation_text(ViolationKind kind) {
  switch (kind) {
    case ViolationKind::kEcWriteWhileIbf:
      return "byte written to the EC channel while IBF was set";
    case ViolationKind::kEcDataReadObfClear:
      return "EC data port read while OBF was clear";
    case ViolationKind::kEcOutputNotRead:
      return "EC asked for a new answer while its last answer was still unread";
    case ViolationKind::kFollowOutsideFlashMode:
      return "follow-mode or flash-mode command outside flash mode";
    case ViolationKind::kEcUnknownCommand:
      return "EC command not expected in the EC's current state";
    case ViolationKind::kEcUnexpectedData:
      return "EC data port written when the EC expected no data byte";
    case ViolationKind::kSpiNoTransaction:
      return "SPI byte with no transaction open";
    case ViolationKind::kSpiNoWriteEnable:
      return "program, erase or status write without write enable";
    case ViolationKind::kSpiWhileBusy:
      return "SPI command while the flash was busy";
    case ViolationKind::kSpiUnsupportedOpcode:
      return "SPI opcode this flash does not have";
    case ViolationKind::kSpiBadLength:
      return "wrong number of bytes for the SPI opcode";
    case ViolationKind::kSpiReadInInputPhase:
      return "SPI read where the flash expected opcode, address, dummy or data bytes";
    case ViolationKind::kSpiWriteInOutputPhase:
      return "SPI byte written where the flash sends data";
    case ViolationKind::kSpiReadWithoutData:
      return "SPI read in a transaction whose opcode sends nothing";
    case ViolationKind::kSpiAaiSequence:
      return "auto-address-increment sequence broken";
    case ViolationKind::kKbcWriteWhileIbf:
      return "byte written to the keyboard controller while IBF was set";
    case ViolationKind::kKbcOutputPending:
      return "keyboard-controller command written with output bytes not drained";
    case ViolationKind::kKbcDataReadObfClear:
      return "keyboard data port read while OBF was clear";
    case ViolationKind::kKbcUnknownCommand:
      return "keyboard-controller command not known";
    case ViolationKind::kKbcUnexpectedData:
      return "keyboard data port written";
    case ViolationKind::kAccessAfterPowerOff:
      return "port access after the machine was powered off";
  }
  // Reached when kind holds a number with no enumerator, such as 200 cast to ViolationKind, so the
  // result is never null.
  return "unknown violation";
}

// The mode is needed because flash mode and normal mode have separate command sets. Byte 0x01
// gives FOLLOW_ENABLE in mode 1 but nullptr in mode 0, and 0xDC is named in normal mode alone. The
// flash-mode switch returns on every path, so an unknown byte there never picks up a normal-mode
// name.
const char* ec_command_name(uint8_t command, uint8_t mode) {
  if (mode == 1) {
    switch (command) {
      case 0x01:
        return "FOLLOW_ENABLE";
      case 0x02:
        return "FOLLOW_SPI_CMD";
      case 0x03:
        return "FOLLOW_SPI_WRITE";
      case 0x04:
        return "FOLLOW_SPI_READ";
      case 0x05:
        return "FOLLOW_DISABLE";
      case 0x91:
        return "EC_CMD_FLASH_BEGIN";
      case 0x92:
        return "EC_CMD_FLASH_FAILED";
      case 0xFC:
        return "EC_CMD_EXIT_FLASH";
      case 0xFE:
        return "EC_CMD_EXIT_FLASH_RESET";
      default:
        return nullptr;
    }
  }
  // Any mode other than 1 ends up here, not just 0.
  switch (command) {
    case 0xDC:
      return "EC_CMD_ENTER_FLASH";
    case 0xDD:
      return "EC_CMD_FLASH_PREP_E";
    case 0xDE:
      return "EC_CMD_FLASH_PREP";
    case 0xA0:
      return "EC_CMD_FLASH_DONE";
    case 0x80:
      return "ACPI_EC_READ";
    case 0x81:
      return "ACPI_EC_WRITE";
    default:
      return nullptr;
  }
}

// Names can't be mapped back to opcodes, since 0x60 and 0xC7 both give CE. A name doesn't mean the
// simulated chip supports the opcode, as no chip is consulted here.
const char* spi_opcode_name(uint8_t opcode) {
  switch (opcode) {
    case 0x01:
      return "WRSR";
    case 0x02:
      return "PP";
    case 0x03:
      return "READ";
    case 0x04:
      return "WRDI";
    case 0x05:
      return "RDSR";
    case 0x06:
      return "WREN";
    case 0x0B:
      return "FAST_READ";
    case 0x20:
      return "SE_4K";
    case 0x35:
      return "RDSR2";
    case 0x50:
      return "EWSR";
    case 0x52:
      return "BE_32K";
    case 0x60:
      return "CE";
    case 0x9F:
      return "RDID";
    case 0xAB:
      return "RES";
    case 0xAD:
      return "AAI_WORD";
    case 0xAF:
      return "AAI_BYTE";
    case 0xC7:
      return "CE";
    case 0xD7:
      return "ERASE_1K";
    case 0xD8:
      return "BE_64K";
    default:
      return nullptr;
  }
}

}  // namespace sim
