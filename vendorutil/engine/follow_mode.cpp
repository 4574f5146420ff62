// qvx's handshakes and follow-mode routines. Every status wait is bounded
// on the Clock; after the first one runs out nothing here touches a port.
#include "vendorutil/engine/follow_mode.h"

#include "ec/format.h"

namespace qvx {
namespace {

// Reads `port` until (status & mask) == want or the budget is spent.
// `seen`, when given, receives the last status read.
bool wait_status(QvxEnv& env, uint16_t port, uint8_t mask, uint8_t want, QvxWait what,
                 uint8_t* seen = nullptr) {
  if (env.TimedOut) return false;
  ec::Deadline deadline(env.clock, env.WaitBudgetUs);
  uint8_t status = 0;
  for (;;) {
    status = env.ports.read(port);
    if ((status & mask) == want) break;
    if (deadline.expired()) {
      // One last look: a deadline that ran out between two reads must not
      // turn a late answer into a failure.
      status = env.ports.read(port);
      if ((status & mask) == want) break;
      env.TimedOut = true;
      env.TimedOutOn = what;
      return false;
    }
  }
  if (seen != nullptr) *seen = status;
  return true;
}

// One byte to the EC command port, behind its IBF waits. IBF is polled
// before and after each byte, so a follow-mode command and its operand have
// two waits between them.
void write_ec(QvxEnv& env, uint8_t value) {
  if (!bWaitECInputFree(env)) return;
  env.ports.write(QVX_EC_CMD_PORT, value);
  bWaitECInputFree(env);
}

void write_ec_with_operand(QvxEnv& env, uint8_t command, uint8_t operand) {
  write_ec(env, command);
  write_ec(env, operand);
}

// Sends one command after a stop with a fresh bound, then puts the first
// time-out back so the run still reports it. True when the command went out.
bool send_after_stop(QvxEnv& env, void (*send)(QvxEnv&, uint8_t), uint8_t command) {
  const QvxWait first = env.TimedOutOn;
  env.TimedOut = false;
  send(env, command);
  const bool sent = !env.TimedOut;
  env.TimedOut = true;
  env.TimedOutOn = first;
  return sent;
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
    case QvxWait::ec_stale_output:
      return "a byte was already waiting on port 0x62 (OBF set) before flash-mode entry, so no "
             "answer could be trusted; 0xDC was not sent";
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

bool bSendEnterFlashCmd(QvxEnv& env) {
  uint8_t status = 0;
  if (!wait_status(env, QVX_EC_CMD_PORT, QVX_IBF, 0, QvxWait::ec_input, &status)) return false;
  if (status & QVX_OBF) {
    env.TimedOut = true;
    env.TimedOutOn = QvxWait::ec_stale_output;
    return false;
  }
  env.ports.write(QVX_EC_CMD_PORT, EC_CMD_ENTER_FLASH);
  bWaitECInputFree(env);
  return true;
}

void vReportTimeout(QvxEnv& env) {
  const char* head = env.TimedOutOn == QvxWait::ec_stale_output ? "Stopped" : "Time out";
  ec::print(env.console, "\n\r%s: %s.\n\r", head, wait_name(env.TimedOutOn));
}

void vLeaveFlashAfterTimeout(QvxEnv& env, uint8_t exit_command) {
  if (!send_after_stop(env, vSendECCmd, exit_command)) {
    ec::print(env.console, "\n\rTime out: flash mode could not be left (command 0x%02X).\n\r",
              exit_command);
  }
}

void vEnableKeyboardAfterTimeout(QvxEnv& env) {
  if (!send_after_stop(env, vSendKBCCmd, KBC_CMD_ENABLE_KBD)) {
    ec::print(env.console,
              "\n\rTime out: the keyboard could not be enabled again (command 0x%02X).\n\r",
              KBC_CMD_ENABLE_KBD);
  }
}

}  // namespace qvx
