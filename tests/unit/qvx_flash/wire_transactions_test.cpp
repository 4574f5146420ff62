// qvx's runs as SPI transactions: for every simulator preset, the
// whole list of transactions (opcode, address, byte count), EC and
// keyboard-controller commands and pauses of a 64 KB run and of /BK, /Mn,
// /PB, /T and /S, against an EC and a flash that answer at once. The
// expected lists are built here from the utility's documented sequences
// (erase units, program methods and protection values by manufacturer),
// never taken from a run of the code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvx/modes/flash_mode.h"
#include "qvx/modes/save_mode.h"
#include "qvx/modes/test_protect_modes.h"
#include "tests/support/expected_texts.h"
#include "tests/support/qvx_preset_rows.h"
#include "tests/support/qvx_test_env.h"
#include "tests/support/wire_stream.h"

namespace {

using tests::Expected;
using tests::K;
using tests::WireStep;
using tests::WireStream;

using Chip = tests::QvxPresetRow;
using Program = tests::PresetProgram;
using Protect = tests::PresetProtect;

// One row per simulator preset (tests/support/qvx_preset_rows.cpp).
const Chip& chip_of(const char* preset) {
  const Chip* row = tests::qvx_preset_row(preset);
  EXPECT_NE(row, nullptr) << preset;
  return *row;
}

class Steps {
 public:
  explicit Steps(const Chip& chip) : chip_(chip) {}
  Expected<WireStep> e;

  void row(const std::string& label) { e.row(label); }
  void ec(uint8_t command) { e.items.push_back({WireStep::Kind::ec_command, command, -1, 0}); }
  void kbc(uint8_t command) { e.items.push_back({WireStep::Kind::kbc_command, command, -1, 0}); }
  void pause(uint32_t us) { e.items.push_back({WireStep::Kind::pause, 0, -1, us}); }
  void spi(uint8_t opcode, int64_t address = -1, uint32_t count = 0) {
    e.items.push_back({WireStep::Kind::spi, opcode, address, count});
  }
  // wait_spi_ready on a ready flash: one status byte.
  void ready() { spi(0x05, -1, 1); }
  // spi_write_enable: ready, 0x06, 0x50 on the parts that want it, one status read.
  void write_enable() {
    ready();
    spi(0x06);
    if (chip_.ewsr_with_wren) spi(0x50);
    spi(0x05, -1, 1);
  }
  // spi_write_disable: ready, 0x04, one status read.
  void write_disable() {
    ready();
    spi(0x04);
    spi(0x05, -1, 1);
  }
  // read_spi_device_id: four JEDEC bytes; sixteen RES bytes when the first was 0.
  void identify() {
    row("identification");
    ready();
    spi(0x9F, -1, 4);
    if (chip_.res_path) {
      ready();
      spi(0xAB, 0, 16);  // its three dummy bytes read as address 0
    }
  }
  void enter(bool keyboard) {
    row("flash mode entered");
    if (keyboard) kbc(0xAD);
    ec(0xDC);
  }
  // Before every block: status register written with 0 (0x50 first on the
  // parts whose write enable sends it).
  void unprotect() {
    row("unprotect");
    ready();
    spi(0x06);
    spi(0x05, -1, 1);
    if (chip_.ewsr_with_wren) spi(0x50);
    spi(0x01, -1, 1);
    ready();
  }
  void erase_at(uint8_t opcode, uint32_t address) {
    write_enable();
    spi(opcode, address, 0);
    ready();
  }
  void erase_block(uint32_t start) {
    row("block erase");
    for (uint32_t a = 0; a < 0x10000; a += chip_.general_erase_step) {
      erase_at(chip_.general_erase_opcode, start + a);
    }
    write_disable();
    ready();
  }
  void erase_sectors(uint32_t start, uint32_t count, bool stalls) {
    row("sector erase");
    for (uint32_t i = 0; i < count; ++i) {
      erase_at(chip_.area_erase_opcode, start + i * 0x1000);
      if (stalls) {
        for (int m = 0; m < 16; ++m) pause(50);
      }
    }
  }
  void read_back(const std::string& label, uint32_t start, uint32_t length, bool disable_first) {
    row(label);
    if (disable_first) {
      write_disable();
      ready();
    }
    spi(0x0B, start, length);
    ready();
  }
  void program(uint32_t start, uint32_t length) {
    row("program");
    switch (chip_.program) {
      case Program::pages:
        for (uint32_t page = 0; page < length; page += 256) {
          write_enable();
          spi(0x02, start + page, 256);
          ready();
        }
        write_disable();
        return;
      case Program::pages32:
        for (uint32_t page = 0; page < length; page += 256) {
          for (uint32_t piece = 0; piece < 256; piece += 32) {
            write_enable();
            spi(0x02, start + page + piece, 32);
          }
          ready();
        }
        write_disable();
        return;
      case Program::aai_word:
      case Program::aai_byte: {
        const bool word = chip_.program == Program::aai_word;
        const uint8_t opcode = word ? 0xAD : 0xAF;
        const uint32_t width = word ? 2 : 1;
        write_enable();
        // Later cycles carry no address; the flash goes on from where it
        // stands, which is what the simulator reports for them.
        for (uint32_t p = 0; p < length; p += width) {
          spi(opcode, start + p, width);
          ready();
        }
        spi(opcode, -1, 0);  // the cycle opened after the last one, ended by the write disable
        write_disable();
        ready();
        return;
      }
    }
  }
  void leave(uint8_t exit_command, bool keyboard) {
    row("flash mode left");
    ec(exit_command);
    if (keyboard) kbc(0xAE);
  }

 private:
  const Chip& chip_;
};

sim::Options answering_at_once(const Chip& chip) {
  sim::Options options = tests::machine_with(chip.preset);
  options.config.ibf_reads = 0;
  options.config.obf_reads = 0;
  options.config.min_busy_reads = 0;
  options.config.instant_flash = true;
  return options;
}

// A machine with qvx's environment on it whose clock records the wire.
struct QvxRun {
  explicit QvxRun(const sim::Options& options)
      : q(options),
        wire(q.sim, {0x66, 0x64}),
        env(q.sim.ports(), wire.clock(), q.console, q.files, q.memory) {
    env.chip_id = 0x8528;
  }
  explicit QvxRun(const Chip& chip) : QvxRun(answering_at_once(chip)) {}
  tests::QvxSim q;
  WireStream wire;
  qvx::QvxEnv env;
};

// How a flash run erases: the general path in 64 KB blocks, checked at
// once; the area paths (/BK, /Mn) in 4 KB sectors with writes disabled
// before the check, /BK pausing after each sector.
enum class Erase { block, sectors, pausing_sectors };

// A flash run of a `length`-byte image placed at `start`.
struct FlashRunCase {
  qvx::RunOptions options;  // the size and the area and exit switches
  uint32_t start;
  uint32_t length;
  Erase erase;
  uint8_t exit_command;
  uint32_t seed;  // of the image
};

const FlashRunCase kWholeImage{{.size_k = 64}, 0, 64 * K, Erase::block, 0xFE, 3};
const FlashRunCase kBootBlock{{.size_k = 4, .bk = true}, 0, 4 * K, Erase::pausing_sectors, 0xFE, 5};
const FlashRunCase kMainArea{
    {.size_k = 60, .mn = true, .j = true}, 0x1000, 60 * K, Erase::sectors, 0xFC, 9};

// The steps of such a run: into flash mode, identify, unprotect, erase,
// check the erase, program, verify, out of flash mode.
Steps flash_run_steps(const Chip& chip, const FlashRunCase& run) {
  Steps s(chip);
  s.enter(true);
  s.identify();
  s.unprotect();
  if (run.erase == Erase::block) {
    s.erase_block(run.start);
  } else {
    s.erase_sectors(run.start, run.length / 0x1000, run.erase == Erase::pausing_sectors);
  }
  s.read_back("erase check", run.start, run.length, run.erase != Erase::block);
  s.program(run.start, run.length);
  s.read_back("verify", run.start, run.length, true);
  s.leave(run.exit_command, true);
  return s;
}

// Runs it on `chip`: the wire as built above, the image in the flash at
// its place, no protocol violation.
void expect_flash_run(const Chip& chip, const FlashRunCase& run) {
  QvxRun r(chip);
  const std::vector<uint8_t> image = tests::make_image(run.length, run.seed);

  EXPECT_EQ(tests::run_flash(r.q, r.env, image, run.options), 0);

  EXPECT_TRUE(same_sequence(flash_run_steps(chip, run).e, r.wire.steps()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), r.q.sim.flash() + run.start));
  r.q.sim.expect_no_violations();
}

std::string name_of(const ::testing::TestParamInfo<Chip>& info) {
  std::string name = info.param.preset;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class WireTransactions : public ::testing::TestWithParam<Chip> {};

TEST_P(WireTransactions, WholeImageRun) {
  expect_flash_run(GetParam(), kWholeImage);
}

TEST_P(WireTransactions, BootBlockRun) {
  if (GetParam().whole_block_erase_only) {
    GTEST_SKIP() << "a 64 KB erase cannot keep the rest of the block";
  }
  expect_flash_run(GetParam(), kBootBlock);
}

TEST_P(WireTransactions, MainAreaRun) {
  if (GetParam().area_erase_opcode == 0xD8)
    GTEST_SKIP() << "a 64 KB erase cannot keep the boot block";
  expect_flash_run(GetParam(), kMainArea);
}

// An empty image has no block: into flash mode, identify, out again the
// run's usual way (0xFE, or 0xFC with /j, then 0xAE), nothing erased.
TEST_P(WireTransactions, EmptyImageRun) {
  const Chip& chip = GetParam();
  for (const bool j : {false, true}) {
    SCOPED_TRACE(j ? "/j" : "");
    QvxRun r(chip);
    qvx::RunOptions options;
    options.j = j;

    EXPECT_EQ(tests::run_flash(r.q, r.env, {}, options), 0);

    Steps s(chip);
    s.enter(true);
    s.identify();
    s.leave(j ? 0xFC : 0xFE, true);
    EXPECT_TRUE(same_sequence(s.e, r.wire.steps()));
    EXPECT_EQ(r.q.flash(), r.q.initial);
    r.q.sim.expect_no_violations();
  }
}

TEST_P(WireTransactions, ProtectBootBlock) {
  const Chip& chip = GetParam();
  QvxRun r(chip);
  qvx::RunOptions options;
  options.pb = true;

  EXPECT_EQ(qvx::protect_mode(r.env, options), 0);

  Steps s(chip);
  s.enter(true);
  s.identify();
  s.row("protect");
  s.ready();
  s.spi(0x06);
  s.ready();
  s.spi(0x05, -1, 1);  // until the write-enable latch shows
  if (chip.protect == Protect::both_registers) {
    s.ready();
    s.spi(0x35, -1, 1);  // status register 2, written back unchanged
  }
  s.ready();
  // 0x50 just before the write only where the row says so: on the parts
  // with both registers it would make the protection volatile (see the
  // decisions on the flash chips).
  if (chip.protect == Protect::status1_after_ewsr) s.spi(0x50);
  if (chip.protect == Protect::both_registers) {
    s.pause(500'000);
    s.pause(500'000);
    s.spi(0x01, -1, 2);  // 0x64 and status register 2
  } else {
    s.spi(0x01, -1, 1);  // 0x06
  }
  s.pause(500'000);
  s.pause(500'000);
  s.spi(0x05, -1, 1);  // the status shown to the user
  s.ready();
  s.leave(0xFC, true);
  EXPECT_TRUE(same_sequence(s.e, r.wire.steps()));
  r.q.sim.expect_no_violations();
}

TEST_P(WireTransactions, TestPage) {
  const Chip& chip = GetParam();
  if (chip.page_size == 0 || !chip.sector_erase) {
    GTEST_SKIP() << "this flash lacks the 4 KB erase or the page program the test page uses";
  }
  QvxRun r(chip);
  qvx::RunOptions options;
  options.t = true;

  EXPECT_EQ(qvx::test_mode(r.env, options), 0);

  // The test mode does not identify the flash: it works as on a part of no known maker.
  const Chip unknown{.preset = chip.preset};
  Steps s(unknown);
  s.enter(true);
  s.erase_sectors(0, 1, true);
  s.row("test page");
  s.write_enable();
  s.spi(0x02, 0, 256);
  s.ready();
  s.write_disable();
  s.leave(0xFC, true);
  EXPECT_TRUE(same_sequence(s.e, r.wire.steps()));
  r.q.sim.expect_no_violations();
  if (chip.powers_up_protected) {
    // Protected from power-up and never opened by this mode: the part takes
    // neither the erase nor the page, and nothing is read back to tell.
    EXPECT_EQ(std::vector<uint8_t>(r.q.sim.flash(), r.q.sim.flash() + 0x1000),
              std::vector<uint8_t>(r.q.initial.begin(), r.q.initial.begin() + 0x1000));
    return;
  }
  // A part with smaller pages keeps what fits in one page.
  const uint32_t kept = chip.page_size;
  EXPECT_EQ(std::vector<uint8_t>(r.q.sim.flash(), r.q.sim.flash() + kept),
            std::vector<uint8_t>(kept, 0x88));
  EXPECT_EQ(std::vector<uint8_t>(r.q.sim.flash() + kept, r.q.sim.flash() + 0x1000),
            std::vector<uint8_t>(0x1000 - kept, 0xFF));
  r.q.sim.expect_no_violations();
}

TEST_P(WireTransactions, SaveToFile) {
  const Chip& chip = GetParam();
  QvxRun r(chip);
  qvx::RunOptions options;
  options.s = true;
  options.size_k = 64;

  EXPECT_EQ(qvx::save_mode(r.env, options), 0);

  Steps s(chip);
  s.row("flash mode entered");
  s.ec(0xDC);
  s.identify();
  s.read_back("read out", 0, 64 * K, true);
  s.leave(0xFE, true);
  EXPECT_TRUE(same_sequence(s.e, r.wire.steps()));
  ASSERT_EQ(r.q.files.files["QVEFW.bin"].size(), 64 * K);
  EXPECT_TRUE(std::equal(r.q.initial.begin(), r.q.initial.begin() + 64 * K,
                         r.q.files.files["QVEFW.bin"].begin()));
  r.q.sim.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Presets, WireTransactions, ::testing::ValuesIn(tests::qvx_preset_rows()),
                         name_of);

// ---------------------------------------------------------------- faults that stop a run

// Data-port reads (the acknowledgement, then every byte an SPI transaction
// read) before the first step of the row named `label`.
uint32_t reads_before(const Expected<WireStep>& e, const std::string& label) {
  size_t end = e.items.size();
  for (const auto& row : e.rows) {
    if (row.label == label) {
      end = row.start;
      break;
    }
  }
  uint32_t reads = 0;
  for (size_t i = 0; i < end; ++i) {
    const WireStep& step = e.items[i];
    if (step.kind == WireStep::Kind::ec_command && step.code == 0xDC) ++reads;
    if (step.kind != WireStep::Kind::spi) continue;
    if (step.code == 0x05 || step.code == 0x35 || step.code == 0x9F || step.code == 0xAB ||
        step.code == 0x0B) {
      reads += step.count;
    }
  }
  return reads;
}

struct SilentCase {
  const char* row;  // the EC falls silent in this row of the run
  uint32_t into;    // this many data reads into it
  bool flash_untouched;
};

const SilentCase kSilent[] = {
    {"flash mode entered", 0, true}, {"identification", 1, true},   {"unprotect", 1, true},
    {"block erase", 2, false},       {"erase check", 1000, false},  {"program", 3, false},
    {"verify", 1000, false},         {"flash mode left", 0, false},
};

class QvxSilentEc : public ::testing::TestWithParam<SilentCase> {};

// Every wait is bounded: the run ends with its time-out line and exit
// value 1, touches nothing it had not reached, and breaks no protocol rule.
TEST_P(QvxSilentEc, StopsWithATimeOut) {
  const Chip& chip = chip_of("c8-plain");  // a plain page-program part
  const SilentCase& t = GetParam();
  sim::Options options = answering_at_once(chip);
  options.config.access_ns = 20'000;
  const bool from_start = std::string(t.row) == "flash mode entered";
  options.faults.ec_silent = from_start;
  QvxRun r(options);
  tests::QvxSim& q = r.q;
  const uint32_t silent_after = reads_before(flash_run_steps(chip, kWholeImage).e, t.row) + t.into;
  r.wire.keep_tokens(false);
  uint32_t reads = 0;
  r.wire.on_token([&](const tests::WireToken& token) {
    if (token.kind == tests::WireToken::Kind::read && token.port == 0x62 &&
        ++reads == silent_after) {
      q.sim.machine().faults().ec_silent = true;
    }
  });
  const uint64_t start = q.sim.clock().now_us();

  EXPECT_EQ(tests::run_flash(q, r.env, tests::make_image(64 * K, 3)), 1);

  EXPECT_NE(q.console.output().find(tests::texts::raw("qvx.stop.time_out")), std::string::npos)
      << q.console.output();
  EXPECT_LT(q.sim.clock().now_us() - start, 120'000'000u);
  if (t.flash_untouched) {
    EXPECT_EQ(q.flash(), q.initial);
  }
  q.sim.expect_no_violations();
}

INSTANTIATE_TEST_SUITE_P(Phases, QvxSilentEc, ::testing::ValuesIn(kSilent), [](const auto& info) {
  std::string name = info.param.row;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
});

// A byte already waiting in the output buffer is not the acknowledgement:
// the run stops before it erases anything.
TEST(QvxStaleByte, StopsBeforeErasing) {
  for (uint8_t stale : {uint8_t{0x5A}, uint8_t{0x33}}) {
    SCOPED_TRACE(stale);
    sim::Options options = answering_at_once(chip_of("ef-dual-status"));
    options.config.access_ns = 20'000;
    options.faults.stale_byte = true;
    options.faults.stale_value = stale;
    tests::QvxSim q(options);

    EXPECT_EQ(tests::run_flash(q, tests::make_image(64 * K, 3)), 1);

    EXPECT_EQ(q.flash(), q.initial);
    for (const sim::Event& e : q.sim.recorder().events_of(sim::EventKind::kSpiTransaction)) {
      EXPECT_NE(e.a, 0x20) << "erased";
      EXPECT_NE(e.a, 0x02) << "programmed";
    }
    q.sim.expect_no_violations();
  }
}

}  // namespace
