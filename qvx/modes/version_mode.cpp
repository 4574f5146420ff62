#include "qvx/modes/version_mode.h"

#include <stdint.h>

#include "ec/console.h"
#include "ec/format.h"
#include "ec/superio.h"
#include "qvx/command_line/banner.h"
#include "qvx/env/whole_file.h"
#include "qvx/identify/chip_id.h"
#include "qvx/identify/version_text.h"
#include "qvx/wire/follow_mode.h"

namespace qvx {
namespace {

constexpr uint8_t LDN_BRAM = 0x10;
constexpr uint8_t SIO_CONFIG_CONTROL = 0x02;
constexpr uint8_t SIO_LEAVE_CONFIG = 0x02;
constexpr uint8_t BRAM_FW_H = 0x10;
constexpr uint8_t BRAM_FW_L = 0x11;
// The image's version bytes: major number, then a letter.
constexpr size_t IMAGE_FW_H = 0xFFF8;
constexpr size_t IMAGE_FW_L = 0xFFF9;
constexpr uint8_t EC_SPACE_NAME = 0xD8;
constexpr int EC_SPACE_NAME_LENGTH = 8;
constexpr int64_t DEFAULT_LENGTH = 2;
constexpr int64_t MAX_LENGTH = 255;
// The ACPI read command on the EC channel (0x62/0x66).
constexpr uint8_t ACPI_EC_READ = 0x80;

// A register at the configuration port the probe found, or at the port
// pair that starts at `index`.
void sio_write(QvxEnv& env, uint8_t reg, uint8_t value) {
  ec::sio_write(env.ports, env.sio_config_port, env.sio_config_port + 1, reg, value);
}
uint8_t sio_read(QvxEnv& env, uint16_t index, uint8_t reg) {
  return ec::sio_read(env.ports, index, static_cast<uint16_t>(index + 1), reg);
}

// One byte of the EC's ACPI space; 0xFF, with the channel stopped, when a
// wait ran out. Every wait is bounded like the rest of qvx.
uint8_t acpi_ec_read(QvxEnv& env, uint8_t address) {
  uint8_t value = 0xFF;
  // A wait that runs out stops qvx's channel and holds back the bytes after
  // it: the value stays 0xFF and the caller sees stopped().
  (void)env.channel.send(ACPI_EC_READ);
  // The one byte qvx writes to the data port: the address of the read.
  (void)env.channel.write_data(address);
  (void)env.channel.read(value);
  return value;
}

struct BramVersion {
  uint8_t high;
  uint8_t low;
};

// Logical device 0x10's I/O base is the BRAM's index port, the next port
// its data port. Leaves configuration mode afterwards.
BramVersion read_bram_version(QvxEnv& env) {
  sio_write(env, ec::SIO_LDN, LDN_BRAM);
  const uint8_t base_high = sio_read(env, env.sio_config_port, ec::SIO_IOBASE0_HI);
  const uint16_t base = static_cast<uint16_t>(
      base_high << 8 | sio_read(env, env.sio_config_port, ec::SIO_IOBASE0_LO));
  BramVersion version{};
  version.high = sio_read(env, base, BRAM_FW_H);
  version.low = sio_read(env, base, BRAM_FW_L);
  sio_write(env, SIO_CONFIG_CONTROL, SIO_LEAVE_CONFIG);
  return version;
}

int fail_on_timeout(QvxEnv& env) {
  report_timeout(env);
  report_state(env);
  return 1;
}

// /VB and /VBF.
int bram_version(QvxEnv& env, const RunOptions& options, const WholeFile& image) {
  const BramVersion bram = read_bram_version(env);
  ec::print(env.console, "\n\r\n\rFW_H=%x , FW_L=%x", bram.high, bram.low);
  VersionText running;
  format_version(running, "%02d%c", bram.high, bram.low);
  ec::print(env.console, "\n\rSIO FW version :%s ", running.text);

  if (options.vbf) {
    VersionText file;
    format_version(file, "%02x%c", image.data[IMAGE_FW_H], image.data[IMAGE_FW_L]);
    ec::print(env.console, "\n\rBIN FW version :%s ", file.text);
    // The verdict is the colour and the exit value: 1 means "already there".
    env.result.conclude(ec::RunOutcome::done);
    if (compare_version(running.text, file.text) != 0) {
      env.console.set_attribute(ec::ATTR_LIGHT_GREEN);
      return 0;
    }
    env.console.set_attribute(ec::ATTR_LIGHT_RED);
    return 1;
  }
  if (options.version_text != nullptr) {
    env.result.conclude(ec::RunOutcome::done);  // either verdict is the job done
    if (compare_version(running.text, options.version_text) < 0) {
      env.console.set_attribute(ec::ATTR_LIGHT_GREEN);
      ec::print(env.console, " \n\r=> Input version is newer then current FW!!\n\r");
      ec::print(env.console, "\n\r");
      return 0;
    }
    env.console.set_attribute(ec::ATTR_LIGHT_RED);
    ec::print(env.console, " \n\r=> Input version is NOT newer then current FW!!\n\r");
    ec::print(env.console, "\n\r");
    return 1;
  }
  return 0;
}

// /VC: the eight-character name at 0xD8..0xDF of the ACPI space.
int ec_space_name(QvxEnv& env) {
  char name[EC_SPACE_NAME_LENGTH + 1] = {};
  for (int i = 0; i < EC_SPACE_NAME_LENGTH; ++i) {
    name[i] = static_cast<char>(acpi_ec_read(env, static_cast<uint8_t>(EC_SPACE_NAME + i)));
    if (env.channel.stopped()) return fail_on_timeout(env);
  }
  // A zero byte ends the text early, as "%c%c..." into a string does.
  ec::print(env.console, "\n\rSIO FW version : %s", name);
  ec::print(env.console, "\n\r\n\r");
  return 0;
}

// Plain /V: bytes of the ACPI space in decimal, joined by ".".
int ec_space_bytes(QvxEnv& env, const RunOptions& options) {
  int64_t offset = options.version_offset;
  int64_t length = options.version_length;
  if (length == 0) {
    offset = 0;
    length = DEFAULT_LENGTH;
  } else if (length < 0 || length > MAX_LENGTH) {
    ec::print(env.console, "\n\rThe /V length must be 1 to 255 bytes, not %lld.\n\r",
              static_cast<long long>(length));
    return 1;
  } else if (offset < 0 || offset > 0xFF) {
    // The ACPI space has 256 bytes: a larger offset would silently wrap.
    ec::print(env.console, "\n\rThe /V offset must be 0 to FF (hex), not %llX.\n\r",
              static_cast<unsigned long long>(offset));
    return 1;
  } else {
    ec::wprint(env.console, u"\n\roffset = %x , lenth = %x", static_cast<uint32_t>(offset),
               static_cast<uint32_t>(length));
  }
  ec::wprint(env.console, u"\n\rSIO FW version : ");
  for (int64_t i = 0; i < length; ++i) {
    const uint8_t byte = acpi_ec_read(env, static_cast<uint8_t>(offset + i));
    if (env.channel.stopped()) return fail_on_timeout(env);
    ec::wprint(env.console, u"%02d", byte);
    if (i != length - 1) ec::wprint(env.console, u".");
  }
  return 0;
}

int version_run(QvxEnv& env, const RunOptions& options, const WholeFile& image) {
  env.set_phase("reading_version");
  if (options.vb) return bram_version(env, options, image);
  if (options.vc) return ec_space_name(env);
  return ec_space_bytes(env, options);
}

}  // namespace

int version_mode(QvxEnv& env, const RunOptions& options) {
  show_banner(env);
  if (read_chip_id(env) == NO_CHIP) {
    ec::wprint(env.console, u"\n\rNot QVE Chip\n\r");
    return 1;
  }
  ec::print(env.console, "\n\rChip ID : 0x%02X\n\r", env.chip_id);

  WholeFile image;
  if (options.vbf) {
    QvxFile* file = env.files.fopen(options.image_path, "rb");
    if (file == nullptr) {
      ec::wprint(env.console, u"\n\rFile Open Fail!");
      return 1;
    }
    ec::print(env.console, "\n\rfopen file %s ", options.image_path);
    // The version is the two bytes at 0xFFF8: nothing after them is read.
    const LoadStatus status = load_file_start(env, file, image, IMAGE_FW_L + 1);
    env.files.fclose(file);
    if (status != LoadStatus::kOk) {
      report_load_failure(env, status, options.image_path);
      return 1;
    }
    if (image.length <= IMAGE_FW_L) {
      ec::print(env.console, "\n\r%s is %zu bytes long: too short to hold a version at 0xFFF8.\n\r",
                options.image_path, image.length);
      release(env, image);
      return 1;
    }
  }
  const int exit_value = version_run(env, options, image);
  release(env, image);
  return exit_value;
}

}  // namespace qvx
