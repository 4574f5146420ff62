// Both forms of the 96 KB run, asserted byte for byte: against an EC and a
// flash that answer at once, every port write, data read, status read and
// pause of the run must be exactly the sequence the protocol prescribes.
// The expected stream is built here from the protocol's steps (channel
// handshake, relocation tables, flash-mode commands, SPI spellings), never
// taken from a run of the code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ec/flash_update.h"
#include "support/sim_harness.h"
#include "support/test_image.h"
#include "support/wire_stream.h"
#include "unit/ec/run_forms.h"

namespace {

using tests::Expected;
using tests::SimHarness;
using tests::WireStream;
using tests::WireToken;
using Bytes = std::vector<uint8_t>;

using tests::answering_at_once;
using tests::Form;
using tests::kPicMaskAtPowerOn;
using tests::kRegion;
using tests::pattern;
using tests::run_form;
constexpr uint16_t kData = 0x202;
constexpr uint16_t kCommand = 0x206;  // also the status port

// The protocol's steps as port traffic.
class Stream {
 public:
  Expected<WireToken> e;

  void row(const std::string& label) { e.row(label); }
  void write(uint16_t port, uint8_t value) {
    e.items.push_back({WireToken::Kind::write, port, value});
  }
  void read(uint16_t port, uint8_t value) {
    e.items.push_back({WireToken::Kind::read, port, value});
  }
  void status() { e.items.push_back({WireToken::Kind::status, kCommand, 0}); }
  void pause(uint32_t us) { e.items.push_back({WireToken::Kind::pause, 0, us}); }

  // ec_send_command: wait for OBF clear, wait for IBF clear, write, wait
  // for IBF clear; each wait is one read here.
  void send(uint8_t value) {
    status();
    status();
    write(kCommand, value);
    status();
  }
  // ec_read_data: wait for OBF set, read the data port.
  void receive(uint8_t value) {
    status();
    read(kData, value);
  }
  void sio(uint8_t reg, uint8_t value) {
    write(0x2E, reg);
    write(0x2F, value);
  }
  void spi_command(uint8_t opcode) {
    send(0x01);
    send(0x02);
    send(opcode);
  }
  void spi_address(uint32_t a) {
    send(0x03);
    send(static_cast<uint8_t>(a >> 16));
    send(0x03);
    send(static_cast<uint8_t>(a >> 8));
    send(0x03);
    send(static_cast<uint8_t>(a));
  }
  void spi_read_byte(uint8_t value) {
    send(0x04);
    receive(value);
  }
  // A write-enabled command at an address (sector erase, page program).
  void spi_write_at(uint8_t opcode, uint32_t a) {
    spi_command(0x06);
    spi_command(opcode);
    spi_address(a);
  }
  // The flash's status register: ready, write-enable latch cleared.
  void spi_ready() {
    spi_command(0x05);
    spi_read_byte(0x00);
  }
};

Expected<WireToken> expected_run(Form form, const Bytes& image) {
  const bool windows = form == Form::windows;
  Stream s;
  if (windows) {
    s.row("auxiliary writes");
    s.write(0x302, 0x13);
    s.write(0x303, 0x32);
    s.pause(20'000);
    s.write(0x302, 0x12);
    s.write(0x303, 0x40);
    s.pause(1'000'000);
  }
  s.row("keyboard interrupt masked");
  s.read(0x21, kPicMaskAtPowerOn);
  s.write(0x21, kPicMaskAtPowerOn | 0x02);

  s.row("channel moved to 0x202/0x206");
  const uint8_t relocate[17][2] = {
      {0x07, 0x0F}, {0x60, 0x00}, {0x61, 0x00}, {0x30, 0x01}, {0x23, 0x01}, {0x07, 0x11},
      {0x30, 0x00}, {0x60, 0x02}, {0x61, 0x02}, {0x62, 0x02}, {0x63, 0x06}, {0x30, 0x01},
      {0x07, 0x0F}, {0x60, 0x00}, {0x61, 0x00}, {0x30, 0x01}, {0x23, 0x01}};
  for (const auto& w : relocate) s.sio(w[0], w[1]);

  s.row("flash mode entered");
  s.send(0xDC);
  s.receive(0x33);
  s.send(0x91);
  s.pause(200'000);

  for (uint32_t k = 0; k < 24; ++k) {
    const uint32_t a = k * 0x1000;
    s.row("erase sector " + std::to_string(k));
    s.spi_write_at(0x20, a);
    s.spi_ready();
    s.send(0x01);
  }
  for (uint32_t p = 0; p < 384; ++p) {
    const uint32_t a = p * 0x100;
    s.row("program page " + std::to_string(p));
    s.spi_write_at(0x02, a);
    for (uint32_t j = 0; j < 256; ++j) {
      s.send(0x03);
      s.send(image[a + j]);
    }
    s.spi_ready();
    if (windows) s.send(0x01);
  }
  s.row("verify");
  s.spi_command(0x03);
  s.spi_address(0);
  for (uint32_t i = 0; i < kRegion; ++i) s.spi_read_byte(image[i]);

  s.row("flash mode left");
  if (windows) s.pause(500'000);
  s.send(0x01);
  s.send(0x05);
  s.send(0xFC);
  s.pause(200'000);
  s.send(0xA0);

  s.row("channel back at 0x62/0x66");
  const uint8_t restore[7][2] = {{0x07, 0x11}, {0x30, 0x00}, {0x60, 0x00}, {0x61, 0x62},
                                 {0x62, 0x00}, {0x63, 0x66}, {0x30, 0x01}};
  for (const auto& w : restore) s.sio(w[0], w[1]);
  return s.e;
}

// One run of `form` on `image` against the machine above: the outcome, the
// whole stream and the flash.
void expect_protocol_byte_for_byte(Form form, const Bytes& image) {
  SimHarness sim(answering_at_once());
  WireStream wire(sim, {kCommand, 0x66});

  const tests::FormRun r = run_form(sim, sim.ports(), wire.clock(), form, image);

  EXPECT_EQ(r.outcome, ec::UpdateOutcome::passed);
  EXPECT_EQ(r.verify_ok, 1);
  EXPECT_TRUE(same_sequence(expected_run(form, image), wire.tokens()));
  EXPECT_EQ(Bytes(sim.flash(), sim.flash() + kRegion), image);
  sim.expect_no_violations();
}

// The Windows form's entries carry junk above their low byte (run_form):
// only the low byte is flashed.
TEST(WireRun, WindowsFormIsTheProtocolByteForByte) {
  expect_protocol_byte_for_byte(Form::windows, pattern(kRegion, 99));
}

TEST(WireRun, UefiFormIsTheProtocolByteForByte) {
  expect_protocol_byte_for_byte(Form::uefi, pattern(kRegion, 99));
}

// A short image is flashed as 0xFF beyond its end: the stream is that of
// the image padded to 96 KB.
TEST(WireRun, ShortImageIsPaddedWithErasedBytes) {
  SimHarness sim(answering_at_once());
  const Bytes image = pattern(4096, 99);
  Bytes padded(kRegion, 0xFF);
  std::copy(image.begin(), image.end(), padded.begin());
  WireStream wire(sim, {kCommand, 0x66});

  run_form(sim, sim.ports(), wire.clock(), Form::uefi, image);

  EXPECT_TRUE(same_sequence(expected_run(Form::uefi, padded), wire.tokens()));
  sim.expect_no_violations();
}

}  // namespace
