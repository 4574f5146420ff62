// qvx's handshakes and follow-mode routines. Every status wait is bounded
// on the Clock; after the first one runs out nothing here touches a port.
#include "vendorutil/engine/follow_mode.h"

#include "ec/format.h"

namespace qvx {
namespace {

// Reads `port` until (status & mask) == want or the budget is spent.
bool wait_status(QvxEnv& env, uint16_t port, uint8_t mask, uint8_t want, QvxWait what) {
  if (env.TimedOut) return false;
  ec::Deadline deadline(env.clock, env.WaitBudgetUs);
  for (;;) {
    if ((env.ports.read(port) & mask) == want) return true;
    if (deadline.expired()) break;
  }
  // One last look: a deadline that ran out between two reads must not turn
  // a late answer into a failure.
  if ((env.ports.read(port) & mask) == want) return true;
  env.TimedOut = true;
  env.TimedOutOn = what;
  return false;
}

// One byte to the EC command port, behind its IBF waits.
void write_ec(QvxEnv& env, uint8_t value) {
  if (!bWaitECInputFree(env)) return;
  env.ports.write(QVX_EC_CMD_PORT, value);
  bWaitECInputFree(env);
}

// A follow-mode command followed by its operand: IBF is polled before,
// twice between, and after.
void write_ec_with_operand(QvxEnv& env, uint8_t command, uint8_t operand) {
  write_ec(env, command);
  if (!bWaitECInputFree(env)) return;
  write_ec(env, operand);
}

const char* wait_name(QvxWait what) {
  switch (what) {
    case QvxWait::ec_input:
      return "the EC did not take a byte (port 0x66 kept IBF set)";
    case QvxWait::ec_output:
      return "the EC sent no byte (port 0x66 never showed OBF)";
    case QvxWait::kbc_input:
      return "the keyboard controller did not take a byte (port 0x64 kept IBF set)";
    case QvxWait::kbc_output:
      return "the keyboard controller kept sending bytes on port 0x60";
    case QvxWait::flash_busy:
      return "the SPI flash stayed busy (status bit 0 set)";
    case QvxWait::flash_write_en:
      return "the SPI flash status never showed the expected write-enable latch";
    case QvxWait::none:
      break;
  }
  return "a wait ran out";
}

}  // namespace

bool bWaitECInputFree(QvxEnv& env) {
  return wait_status(env, QVX_EC_CMD_PORT, QVX_IBF, 0, QvxWait::ec_input);
}

bool bWaitECOutputFull(QvxEnv& env) {
  return wait_status(env, QVX_EC_CMD_PORT, QVX_OBF, QVX_OBF, QvxWait::ec_output);
}

void vSendECCmd(QvxEnv& env, uint8_t command) {
  write_ec(env, command);
}

uint8_t vReadECData(QvxEnv& env) {
  if (!bWaitECOutputFull(env)) return 0xFF;
  return env.ports.read(QVX_EC_DATA_PORT);
}

void vSendKBCCmd(QvxEnv& env, uint8_t command) {
  if (env.TimedOut) return;
  // Drain what the keyboard controller offers; a controller that never
  // stops offering bytes is a wait that runs out like any other.
  ec::Deadline deadline(env.clock, env.WaitBudgetUs);
  while (env.ports.read(QVX_KBC_CMD_PORT) & QVX_OBF) {
    env.ports.read(QVX_KBC_DATA_PORT);
    if (deadline.expired()) {
      env.TimedOut = true;
      env.TimedOutOn = QvxWait::kbc_output;
      return;
    }
  }
  if (!wait_status(env, QVX_KBC_CMD_PORT, QVX_IBF, 0, QvxWait::kbc_input)) return;
  env.ports.write(QVX_KBC_CMD_PORT, command);
  wait_status(env, QVX_KBC_CMD_PORT, QVX_IBF, 0, QvxWait::kbc_input);
}

void vEnterFollowMode(QvxEnv& env) {
  write_ec(env, FOLLOW_ENABLE);
}

void vExitFollowMode(QvxEnv& env) {
  write_ec(env, FOLLOW_DISABLE);
}

void vSendSPICmd(QvxEnv& env, uint8_t op) {
  write_ec_with_operand(env, FOLLOW_SPI_CMD, op);
}

void vSendSPIData(QvxEnv& env, uint8_t data) {
  write_ec_with_operand(env, FOLLOW_SPI_WRITE, data);
}

uint8_t vReadSPIByte(QvxEnv& env) {
  write_ec(env, FOLLOW_SPI_READ);
  return vReadECData(env);
}

void vSendSPIAddress(QvxEnv& env, uint8_t high, uint8_t middle, uint8_t low) {
  vSendSPIData(env, high);
  vSendSPIData(env, middle);
  vSendSPIData(env, low);
}

uint8_t vPollSPIStatus(QvxEnv& env, uint8_t mask, uint8_t value, QvxWait what) {
  if (env.TimedOut) return 0xFF;
  ec::Deadline deadline(env.clock, env.WaitBudgetUs);
  for (;;) {
    const uint8_t status = vReadSPIByte(env);
    if (env.TimedOut) return status;
    if ((status & mask) == value) return status;
    if (deadline.expired()) {
      env.TimedOut = true;
      env.TimedOutOn = what;
      return status;
    }
  }
}

void vWaitSPIReady(QvxEnv& env) {
  vEnterFollowMode(env);
  vSendSPICmd(env, SPI_RDSR);
  vPollSPIStatus(env, SPI_STATUS_BUSY, 0, QvxWait::flash_busy);
  vExitFollowMode(env);
}

void vReportTimeout(QvxEnv& env) {
  ec::print(env.console, "\n\rTime out: %s.\n\r", wait_name(env.TimedOutOn));
}

void vLeaveFlashAfterTimeout(QvxEnv& env, uint8_t exit_command) {
  const QvxWait first = env.TimedOutOn;
  env.TimedOut = false;
  vSendECCmd(env, exit_command);
  if (env.TimedOut) {
    ec::print(env.console, "\n\rTime out: flash mode could not be left (command 0x%02X).\n\r",
              exit_command);
  }
  env.TimedOut = true;
  env.TimedOutOn = first;
}

}  // namespace qvx
