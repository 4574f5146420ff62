#pragma once
// What the simulated notebook tells its observer: every port access, the
// decoded protocol events, and every protocol violation with its reason.
#include <stdint.h>

namespace sim {

// One port access, numbered from 1 since power-on of the machine object.
struct Access {
  uint64_t number;
  uint64_t time_ns;  // modelled time after the access
  uint16_t port;
  uint8_t value;  // written, or returned by the read
  bool write;
};

enum class EventKind : uint8_t {
  // a = command byte, b = EC mode (0 normal, 1 flash mode). Follow-mode
  // bytes are not listed one by one: each SPI transaction is one event.
  kEcCommand,
  kEcAnswer,        // a = byte the EC offered (not the SPI reads of follow mode)
  kEcDataWrite,     // a = byte the host wrote to the data port
  kAcpiRead,        // address = EC space address, a = value answered
  kAcpiWrite,       // address = EC space address, a = value stored
  kFlashMode,       // a = 1 entered, 0 left
  kFlashOutcome,    // a = outcome (see FlashOutcome)
  kEcReset,         // the EC restarted
  kSpiTransaction,  // a = opcode, address, count = data bytes, b = SpiNote bits
  kKbcCommand,      // a = command byte
  kAuxWrite,        // port = 0x302/0x303, a = value
  kPicMask,         // a = new mask
  kChannelMoved,    // port = data port, address = command port, a = 1 decoded
  kConfigMode,      // a = 1 opened (entry key or reset), 0 left (register 0x02)
  kPowerOff,        // the program asked for power-off
  kDied,            // the machine stopped answering (fault)
  kEcIdleDataRead,  // a = byte returned: data port read with nothing owed (a probe)
  kEcIdleExit,      // EC_CMD_EXIT_FLASH received in normal mode: nothing to leave
  kPowerOn,         // power came back after a power-off
};

// Bits of Event::b for kSpiTransaction.
enum SpiNote : uint8_t {
  kSpiViaWindow = 0x01,     // spelled through the EC's indirect memory window
  kSpiIgnored = 0x02,       // the flash did nothing with it (violation recorded)
  kSpiProtected = 0x04,     // a program/erase that block protection swallowed
  kSpiStarted = 0x08,       // a program/erase/status write that began (busy)
  kSpiAddressValid = 0x10,  // the address field holds a full 24-bit address
};

enum class FlashOutcome : uint8_t { kNone = 0, kBegun = 1, kFailed = 2, kDone = 3 };

struct Event {
  uint64_t access;  // number of the access that caused it
  EventKind kind;
  uint8_t a;
  uint8_t b;
  uint16_t port;
  uint32_t address;
  uint32_t count;
};

enum class ViolationKind : uint8_t {
  kEcWriteWhileIbf,         // byte written to the EC channel while IBF was set
  kEcDataReadObfClear,      // EC data port read while OBF was clear
  kEcOutputNotRead,         // the EC had to answer while the host left its last answer unread
  kFollowOutsideFlashMode,  // follow-mode or flash-mode command outside flash mode
  kEcUnknownCommand,        // command byte the EC does not know in its current mode
  kEcUnexpectedData,        // data-port write when the EC expected none
  kSpiNoTransaction,        // SPI byte (FOLLOW_SPI_*) with no transaction open
  kSpiNoWriteEnable,        // program, erase or status write without write enable
  kSpiWhileBusy,            // SPI command while the flash was busy
  kSpiUnsupportedOpcode,    // opcode this flash does not have
  kSpiBadLength,            // wrong number of bytes for the opcode
  kSpiReadInInputPhase,     // read before the opcode's address/dummy bytes were sent
  kSpiWriteInOutputPhase,   // byte written where the flash sends data
  kSpiReadWithoutData,      // read in a transaction whose opcode sends nothing
  kSpiAaiSequence,          // auto-address-increment sequence broken
  kKbcWriteWhileIbf,        // byte written to the keyboard controller while IBF was set
  kKbcOutputPending,        // keyboard-controller command written with output undrained
  kKbcDataReadObfClear,     // keyboard data port read while OBF was clear
  kKbcUnknownCommand,       // keyboard-controller command not modelled
  kKbcUnexpectedData,       // keyboard data port written
  kAccessAfterPowerOff,     // port access after the program powered the machine off
};

struct Violation {
  uint64_t access;  // number of the access that caused it
  ViolationKind kind;
  uint32_t detail;  // the byte or port concerned
};

// A readable sentence for a violation kind (no trailing period).
const char* violation_text(ViolationKind kind);

// Name of an EC command byte in normal mode (mode 0) or flash mode (mode 1);
// nullptr when the byte has no name there.
const char* ec_command_name(uint8_t command, uint8_t mode);

// Name of an SPI opcode; nullptr when unknown.
const char* spi_opcode_name(uint8_t opcode);

class Observer {
 public:
  virtual void on_access(const Access& access) = 0;
  virtual void on_event(const Event& event) = 0;
  virtual void on_violation(const Violation& violation) = 0;

 protected:
  ~Observer() = default;
};

}  // namespace sim
