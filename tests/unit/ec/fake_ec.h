#pragma once
// Small test doubles for the sequence tests of the EC library: a Ports that
// records every access and answers the EC channel like a minimal EC (it takes
// each byte at once and offers a queued answer after FOLLOW_SPI_READ or
// EC_CMD_ENTER_FLASH), and a Clock that advances with every access.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "ec/clock.h"
#include "ec/flash_protocol.h"
#include "ec/port_context.h"
#include "ec/ports.h"

namespace tests {

// The EC channel where the flash run moves it: data 0x202, command and
// status 0x206.
inline const ec::ChannelPorts kFlashPosition{0x202, 0x206, 0x206};

struct Access {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const Access&) const = default;
};
inline Access W(uint16_t port, uint8_t value) {
  return {true, port, value};
}
inline Access R(uint16_t port, uint8_t value = 0) {
  return {false, port, value};
}

class FakeClock final : public ec::Clock {
 public:
  void pause_us(uint32_t us) override {
    now_ += us;
    pauses.push_back(us);
  }
  uint64_t now_us() override { return now_; }
  void advance(uint64_t us) { now_ += us; }
  std::vector<uint32_t> pauses;

 private:
  uint64_t now_ = 0;
};

class FakeEcPorts final : public ec::Ports {
 public:
  explicit FakeEcPorts(FakeClock* clock = nullptr, uint16_t data = 0x202, uint16_t command = 0x206)
      : clock_(clock), data_port_(data), command_port_(command) {}

  uint8_t read(uint16_t port) override {
    tick();
    uint8_t value = 0xFF;
    if (port == command_port_) {
      value = status_override_ >= 0 ? static_cast<uint8_t>(status_override_)
                                    : static_cast<uint8_t>(obf_ ? 0x01 : 0x00);
    } else if (port == data_port_) {
      value = out_;
      obf_ = false;
      if (stream_answers) offer();
    } else if (auto it = reads_.find(port); it != reads_.end() && !it->second.empty()) {
      value = it->second.front();
      it->second.pop_front();
    }
    log.push_back(R(port, value));
    return value;
  }

  void write(uint16_t port, uint8_t value) override {
    tick();
    log.push_back(W(port, value));
    if (port != command_port_) return;
    commands.push_back(value);
    if (operand_next_) {
      operand_next_ = false;
      return;
    }
    if (value == ec::FOLLOW_SPI_CMD || value == ec::FOLLOW_SPI_WRITE) {
      operand_next_ = true;
    } else if (value == ec::FOLLOW_SPI_READ || value == ec::EC_CMD_ENTER_FLASH) {
      offer();
    }
  }

  // Bytes the EC offers, one after each FOLLOW_SPI_READ / EC_CMD_ENTER_FLASH.
  std::deque<uint8_t> answers;
  // Offered when `answers` is empty (-1: nothing).
  int default_answer = -1;
  // Offer the next answer as soon as one is read (the acknowledgement wait).
  bool stream_answers = false;
  // Status port answer forced to this value (-1: the minimal EC's status).
  int status_override_ = -1;
  // Values returned by reads of other ports.
  std::map<uint16_t, std::deque<uint8_t>> reads_;

  std::vector<Access> log;
  std::vector<uint8_t> commands;  // every byte written to the command port

  std::vector<Access> writes() const {
    std::vector<Access> out;
    for (const Access& a : log)
      if (a.write) out.push_back(a);
    return out;
  }
  size_t status_reads() const {
    size_t n = 0;
    for (const Access& a : log)
      if (!a.write && a.port == command_port_) ++n;
    return n;
  }

 private:
  void offer() {
    if (!answers.empty()) {
      out_ = answers.front();
      answers.pop_front();
      obf_ = true;
    } else if (default_answer >= 0) {
      out_ = static_cast<uint8_t>(default_answer);
      obf_ = true;
    }
  }
  void tick() {
    if (clock_ != nullptr) clock_->advance(1);
  }
  FakeClock* clock_;
  uint16_t data_port_;
  uint16_t command_port_;
  bool obf_ = false;
  uint8_t out_ = 0;
  bool operand_next_ = false;
};

}  // namespace tests
