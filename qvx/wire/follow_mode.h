#pragma once
// qvx's follow-mode routines and its handshakes on the EC channel (0x62/
// 0x66) and the keyboard controller (0x60/0x64), built on the EC library's
// channel (ec::EcChannel, qvx's policy in qvx_env.h) and its follow-mode
// transactions.
//
// Bounded waits: every status wait reads its port until the bit changes or
// env.wait_budget_us of Clock time has passed. When one runs out the channel
// stops (env.channel.stopped(); env.timed_out_on() names what did not
// answer); from then on every routine here returns at once without
// touching a port (reads give 0xFF). Callers check env.channel.stopped()
// where they would print or go on, and unwind; the mode then calls
// report_timeout, leaves flash mode with 0xFC if 0xDC had gone out (its
// ec::FlashModeScope, flash_entry.h), enables the keyboard again unless /k
// (enable_keyboard_after_timeout), and ends with exit value 1 and no success
// line.
#include <stdint.h>

#include "ec/flash_protocol.h"
#include "qvx/env/qvx_env.h"

namespace qvx {

// qvx speaks the protocol's vocabulary (EC, keyboard-controller and
// follow-mode commands, SPI opcodes) unqualified.
using namespace ec::protocol;

// --- handshakes -----------------------------------------------------------

// Waits for IBF clear on 0x66. False when the wait ran out (or had already).
[[nodiscard]] bool wait_ec_input_free(QvxEnv& env);
// Waits for OBF set on 0x66. False when the wait ran out (or had already).
[[nodiscard]] bool wait_ec_output_full(QvxEnv& env);
// EC command write: IBF clear, the byte to 0x66, IBF clear. OBF is not
// examined.
void send_ec_cmd(QvxEnv& env, uint8_t command);
// EC data read: OBF set, then 0x62. 0xFF (and no read of 0x62) when the
// wait ran out.
uint8_t read_ec_data(QvxEnv& env);
// Keyboard-controller command: drain 0x60 while 0x64 shows OBF, IBF clear,
// the command to 0x64, IBF clear.
void send_kbc_cmd(QvxEnv& env, uint8_t command);

// --- follow-mode routines -------------------------------------------------

void enter_follow_mode(QvxEnv& env);            // 01
void exit_follow_mode(QvxEnv& env);             // 05
void send_spi_cmd(QvxEnv& env, uint8_t op);     // 02, op
void send_spi_data(QvxEnv& env, uint8_t data);  // 03, data
uint8_t read_spi_byte(QvxEnv& env);             // 04, then a read of 0x62
// A whole status-poll transaction: 01, 02 05, reads while busy, 05.
void wait_spi_ready(QvxEnv& env);

// Inside an open read-status transaction: reads status bytes until
// (status & mask) == value, bounded like every wait; `what` names the
// state that never came. Returns the last status byte read.
uint8_t poll_spi_status(QvxEnv& env, uint8_t mask, uint8_t value, QvxWait what);

// The three address bytes of a transaction, high first.
void send_spi_address(QvxEnv& env, uint8_t high, uint8_t middle, uint8_t low);

// The flash-mode command 0xDC, sent only when no byte waits on port 0x62:
// a byte left there from before would be read as the answer to 0xDC. IBF
// clear, the status it showed checked for OBF, 0xDC, IBF clear. False when
// 0xDC was not written (the channel is then stopped, and says why).
[[nodiscard]] bool send_enter_flash_cmd(QvxEnv& env);

// --- after a wait ran out -------------------------------------------------

// Prints the line that names what did not answer; the run's result learns
// that it stopped, and why.
void report_timeout(QvxEnv& env);
// The line after a stop line (and after what leaving flash mode printed):
// the state the stop left, from env.result.state, and the safe next step.
void report_state(QvxEnv& env);
// The state line after a failed erase check or verify, once flash mode was
// left: what the run erased and wrote, that it is not verified and the
// address of the first byte that differed, and the next step for an EC
// left as the run left it (`reset`: with the resetting exit 0xFE).
void report_check_state(QvxEnv& env, uint32_t first_difference, bool reset);

// --- why a run ended --------------------------------------------------------

// `line` as the run's reason: the line as it reads, without the line ends
// and blanks around it, without progress marks, each run of blanks one.
void note_reason(QvxEnv& env, const char* line);
void note_reason(QvxEnv& env, const char16_t* line);
// Prints a narrow line and notes it as the run's reason.
void print_reason(QvxEnv& env, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Sends the keyboard controller's enable command 0xAE with a fresh bound,
// so a stopped run gives the keyboard back if the controller still listens;
// prints a second line when even that failed. The channel stays stopped, on
// the first reason.
void enable_keyboard_after_timeout(QvxEnv& env);

}  // namespace qvx
