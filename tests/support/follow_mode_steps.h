#pragma once
// The follow-mode SPI steps, spelled from the wire protocol for the
// simulator's tests and benchmarks, independent of the EC library.
#include <cstdint>

namespace tests {

// Follow-mode steps on top of Channel's handshake: Channel derives from
// FollowModeSteps<Channel> and offers send(byte) and receive().
template <class Channel>
class FollowModeSteps {
 public:
  void begin(uint8_t opcode) {
    channel().send(0x01);
    channel().send(0x02);
    channel().send(opcode);
  }
  void put(uint8_t value) {
    channel().send(0x03);
    channel().send(value);
  }
  uint8_t get() {
    channel().send(0x04);
    return channel().receive();
  }
  void address(uint32_t a) {
    put(static_cast<uint8_t>(a >> 16));
    put(static_cast<uint8_t>(a >> 8));
    put(static_cast<uint8_t>(a));
  }

 private:
  Channel& channel() { return static_cast<Channel&>(*this); }
};

}  // namespace tests
