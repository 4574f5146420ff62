/*
 * Drives the simulated machine one port access at a time, so that a test fixes the exact sequence
 * on the bus. Registers are reached through an index/data port pair, and EC memory through a
 * second, indirect pair inside those registers. The flash transactions combine the begin, address,
 * put and get steps of the base with the handshake in send and receive, which polls command_port
 * before a byte moves. The transaction methods here close with end what they opened with begin.
 */
#pragma once
// Raw protocol helpers for the simulator's own tests, spelled from the wire
// protocol (Super I/O register access, the EC channel handshake, follow-mode
// SPI transactions), independent of the EC library.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/core/machine.h"
#include "tests/support/channel_relocation.h"
#include "tests/support/follow_mode_steps.h"

namespace tests {

class Wire : public FollowModeSteps<Wire> {
 public:
  explicit Wire(sim::Machine& machine, uint16_t data = 0x62, uint16_t command = 0x66)
      : m(machine), data_port(data), command_port(command) {}

  void sio_write(uint8_t reg, uint8_t value, uint16_t index = 0x2E) {
    m.write(index, reg);
    m.write(index + 1, value);
  }
  uint8_t sio_read(uint8_t reg, uint16_t index = 0x2E) {
    m.write(index, reg);
    return m.read(index + 1);
  }
  void ec_write(uint16_t address, uint8_t value) {
    sio_write(0x2E, 0x11);
    sio_write(0x2F, static_cast<uint8_t>(address >> 8));
    sio_write(0x2E, 0x10);
    sio_write(0x2F, static_cast<uint8_t>(address));
    sio_write(0x2E, 0x12);
    sio_write(0x2F, value);
  }
  // Sets the address as ec_write does, high byte first (0x1234 goes out as 0x12, then 0x34). The
  // last index write has to select 0x2F, because the value is then fetched by reading the data
  // port instead of writing it.
  uint8_t ec_read(uint16_t address) {
    sio_write(0x2E, 0x11);
    sio_write(0x2F, static_cast<uint8_t>(address >> 8));
    sio_write(0x2E, 0x10);
    sio_write(0x2F, static_cast<uint8_t>(address));
    m.write(0x2E, 0x2E);
    m.write(0x2F, 0x12);
    m.write(0x2E, 0x2F);
    return m.read(0x2F);
  }
  // Leaves data_port and command_port as they are, so a caller that goes on using the channel at
  // other ports must set both itself.
  void relocate() {
    for (const auto& w : kRelocateChannel) sio_write(w[0], w[1]);
  }
  void restore() {
    for (const auto& w : kRestoreChannel) sio_write(w[0], w[1]);
  }

  // EC channel handshake.
  bool wait_ibf_clear(uint32_t budget = 100000) {
    for (uint32_t i = 0; i < budget; ++i) {
      if (!(m.read(command_port) & 0x02)) return true;
    }
    ADD_FAILURE() << "IBF never cleared";
    return false;
  }
  bool wait_obf_set(uint32_t budget = 100000) {
    for (uint32_t i = 0; i < budget; ++i) {
      if (m.read(command_port) & 0x01) return true;
    }
    ADD_FAILURE() << "OBF never set";
    return false;
  }
  // The first wait keeps the write from overrunning a byte not yet taken; the second makes sure
  // this one was taken before returning. A wait that runs out records a test failure but does not
  // stop the sequence.
  void send(uint8_t value) {
    wait_ibf_clear();
    m.write(command_port, value);
    wait_ibf_clear();
  }
  uint8_t receive() {
    wait_obf_set();
    return m.read(data_port);
  }
  void enter_flash() {
    send(0xDC);
    EXPECT_EQ(receive(), 0x33);
  }

  // Follow-mode SPI transactions.
  void end() { send(0x05); }
  void command(uint8_t opcode) {
    begin(opcode);
    end();
  }
  uint8_t status() {
    begin(0x05);
    const uint8_t s = get();
    end();
    return s;
  }
  // Polls inside one status transaction; returns the number of reads.
  uint32_t wait_ready(uint32_t budget = 10000000) {
    // If the busy bit never clears, the result equals the budget and no failure is recorded, so
    // the caller has to judge the count.
    begin(0x05);
    uint32_t reads = 0;
    while (reads < budget) {
      ++reads;
      if (!(get() & 0x01)) break;
    }
    end();
    return reads;
  }
  void program(uint32_t a, const std::vector<uint8_t>& bytes) {
    // The flash drops its write enable after a program or erase, so 0x06 must go out first, in a
    // transaction of its own.
    command(0x06);
    begin(0x02);
    address(a);
    for (uint8_t b : bytes) put(b);
    end();
    wait_ready();
  }
  void erase(uint8_t opcode, uint32_t a) {
    command(0x06);
    begin(opcode);
    address(a);
    end();
    wait_ready();
  }
  std::vector<uint8_t> read(uint32_t a, size_t n, uint8_t opcode = 0x03) {
    begin(opcode);
    address(a);
    // Fast read takes one dummy byte between the address and the data.
    if (opcode == 0x0B) put(0x00);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; ++i) out.push_back(get());
    end();
    return out;
  }

  sim::Machine& m;
  uint16_t data_port;
  uint16_t command_port;
};

}  // namespace tests
