#pragma once
// The per-run environment of qvx: the platform it runs on (ports, clock,
// console, files, memory), the identification state every mode reads, and
// the EC channel every handshake goes through. One instance per run, built
// by the program entry and passed by reference to every routine.
#include <stddef.h>
#include <stdint.h>

#include "ec/clock.h"
#include "ec/console.h"
#include "ec/handshake.h"
#include "ec/port_context.h"
#include "ec/ports.h"
#include "ec/run_result.h"

namespace qvx {

// An open file of the platform; only the QvxFiles that opened it knows
// what is behind it.
struct QvxFile;

// Origins of QvxFiles::fseek, with the values of the C library.
inline constexpr int QVX_SEEK_SET = 0;
inline constexpr int QVX_SEEK_CUR = 1;
inline constexpr int QVX_SEEK_END = 2;

// StdLib-style file calls. Modes used: "rb" (image, checksum file), "wb+"
// (created, or emptied when it exists) and "wb+x" (the save's temporary
// file: only ever a new file; null when anything, a link included, already
// has the name, and never through a link). Results follow the C library:
// fopen gives null on failure, fread/fwrite the number of whole items
// moved, fseek 0 on success, ftell -1 on failure, fclose, rename and remove
// 0 on success. fopen opens regular files only: a directory, device or pipe
// gives null (and never blocks). rename replaces a file already named `to`.
// exists is true when something has the name, a link that leads nowhere
// included; it only picks the message after a refused "wb+x".
class QvxFiles {
 public:
  virtual QvxFile* fopen(const char* path, const char* mode) = 0;
  [[nodiscard]] virtual bool exists(const char* path) = 0;
  virtual size_t fread(void* buffer, size_t size, size_t count, QvxFile* file) = 0;
  virtual size_t fwrite(const void* buffer, size_t size, size_t count, QvxFile* file) = 0;
  [[nodiscard]] virtual int fseek(QvxFile* file, long offset, int origin) = 0;
  virtual long ftell(QvxFile* file) = 0;
  [[nodiscard]] virtual int fclose(QvxFile* file) = 0;
  [[nodiscard]] virtual int rename(const char* from, const char* to) = 0;
  [[nodiscard]] virtual int remove(const char* path) = 0;

 protected:
  ~QvxFiles() = default;
};

// malloc/free-like allocation; malloc gives null when memory runs out.
class QvxMemory {
 public:
  virtual void* malloc(size_t size) = 0;
  virtual void free(void* block) = 0;

 protected:
  ~QvxMemory() = default;
};

// What a bounded wait was waiting for when it ran out.
enum class QvxWait : uint8_t {
  none,
  ec_input,         // EC command port 0x66 kept IBF set
  ec_output,        // EC data port 0x62 never offered a byte (OBF)
  kbc_input,        // keyboard controller 0x64 kept IBF set
  kbc_output,       // keyboard controller kept offering bytes on 0x60
  flash_busy,       // SPI flash status kept its busy bit set
  flash_write_en,   // SPI flash status never showed the write-enable latch
  ec_stale_output,  // a byte already waited on 0x62 before 0xDC (not a wait, a refusal)
};

// Every status wait of qvx may last this long on the Clock: well above the
// slowest block erase of the supported flash parts (about 2 s).
inline constexpr uint64_t QVX_WAIT_BUDGET_US = 10'000'000;

// qvx's EC channel: each status wait bounded by time from before its first
// read, with one last look once the deadline has passed; the first wait
// that runs out stops the channel; a command goes out behind its IBF waits
// alone (OBF is not examined): IBF is polled before and after each byte, so
// a follow-mode command and its operand have two waits between them.
inline constexpr ec::ChannelPolicy qvx_channel(uint64_t wait_budget_us) {
  return {{0, wait_budget_us}, true, /*obf_clear_before_send=*/false, ec::WaitShape::last_look};
}

// The EC channel at its reset position (qvx never moves the EC's channel),
// and the keyboard controller, where qvx moves its channel for one command.
inline constexpr ec::ChannelPorts QVX_EC_PORTS{ec::PMC_RESET_DATA_PORT, ec::PMC_RESET_COMMAND_PORT,
                                               ec::PMC_RESET_COMMAND_PORT};
inline constexpr ec::ChannelPorts QVX_KBC_PORTS{ec::KBC_DATA_PORT, ec::KBC_COMMAND_PORT,
                                                ec::KBC_COMMAND_PORT};

struct QvxEnv {
  // Tests may give a shorter wait budget; production code never does.
  QvxEnv(ec::Ports& ports_, ec::Clock& clock_, ec::Console& console_, QvxFiles& files_,
         QvxMemory& memory_, uint64_t wait_budget_us = QVX_WAIT_BUDGET_US)
      : ports(ports_),
        clock(clock_),
        console(console_),
        files(files_),
        memory(memory_),
        wait_budget_us(wait_budget_us),
        channel(ports_, clock_, channel_where, qvx_channel(wait_budget_us)) {}
  // The channel refers to this record's channel_where.
  QvxEnv(const QvxEnv&) = delete;
  QvxEnv& operator=(const QvxEnv&) = delete;

  ec::Ports& ports;
  ec::Clock& clock;
  ec::Console& console;
  QvxFiles& files;
  QvxMemory& memory;

  // Identification state, filled by read_chip_id and read_spi_device_id.
  uint16_t chip_id = 0xFFFF;
  uint8_t sio_config_port = 0x4E;
  uint8_t spi_device_id[16] = {};
  bool sst_aai_byte = false;

  // Bounded waits. Every status wait, SPI status poll and drain of the
  // keyboard controller may last this long.
  const uint64_t wait_budget_us;
  // Where the channel reads and writes: QVX_EC_PORTS, or QVX_KBC_PORTS for
  // the one keyboard-controller command under way.
  ec::ChannelPorts channel_where = QVX_EC_PORTS;
  // Every handshake of qvx. Once a wait runs out (or qvx stops it: a poll
  // that ran out, a byte that held 0xDC back) the channel is stopped: every
  // follow-mode routine and handshake then returns at once without touching
  // a port (reads give 0xFF), so callers unwind by checking
  // channel.stopped() where they would print or go on. Only the commands
  // sent after a stop (ec::FlashModeScope::leave, enable_keyboard_after_timeout)
  // resume it, each for its one command.
  ec::EcChannel channel;
  // Why qvx stopped the channel itself; none when one of its status waits
  // ran out (channel.last_failure() says which).
  QvxWait stop_reason = QvxWait::none;
  // 0xAE of a mode's normal way out has been tried: a stop after it does
  // not send it again.
  bool keyboard_enable_tried = false;

  // What the run did: its outcome, the phase it is in, what it erased and
  // wrote, how far flash-mode entry got; the state line after a stop is
  // printed from it, and the host build keeps it as the run's record.
  ec::RunResult result;

  // A dry run (the host build's --plan): a flash run makes every check,
  // identifies the flash in flash mode, leaves it without a reset and
  // prints its plan instead of erasing; no other mode runs.
  bool plan = false;

  // The step the run is in, for its result; a stopped run stays at the
  // step it stopped in.
  void set_phase(const char* name) {
    if (!channel.stopped()) result.set_phase(name);
  }
  void set_phase(const char* name, uint32_t at) {
    if (!channel.stopped()) result.set_phase(name, at);
  }

  // What did not answer: the reason qvx stopped for, else the status wait
  // that ran out.
  QvxWait timed_out_on() const {
    if (stop_reason != QvxWait::none) return stop_reason;
    const ec::WaitFailure& failure = channel.last_failure();
    if (!failure.happened) return QvxWait::none;
    if (failure.port == ec::KBC_COMMAND_PORT) return QvxWait::kbc_input;
    return failure.mask == ec::IBF ? QvxWait::ec_input : QvxWait::ec_output;
  }
};

}  // namespace qvx
