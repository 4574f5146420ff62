#pragma once
// The remote port protocol: one ASCII line per event, '\n'-terminated, hex
// digits in either case.
//   R pppp     read port pppp; the server answers one line "vv"
//   W pppp vv  write vv to port pppp
//   S n        the program paused n microseconds (decimal)
//   P          the program asked the machine to power off
//   I key text what the program tells the machine's record about itself
//              (program, arg, exit, stop, more); optional, never answered
// Only R is answered. In place of an answer the server may send its last
// line, "E text": why it ends the session (busy, idle, stopping). Parsing is strict: anything else
// is refused with a reason, never guessed at.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

namespace remote {

// Longest line either side accepts, without its '\n'.
inline constexpr size_t MAX_LINE = 64;

enum class RequestKind { read, write, pause, power_off, info };

struct Request {
  RequestKind kind = RequestKind::read;
  uint16_t port = 0;
  uint8_t value = 0;
  uint32_t micros = 0;
  std::string key;   // info: which fact
  std::string text;  // info: its value, decoded
};

// The facts an I line carries. A server takes what it knows and passes over
// a key it does not know, so that a client may tell more later.
inline constexpr std::string_view kInfoProgram = "program";  // starts a new account
inline constexpr std::string_view kInfoArgument = "arg";     // the next argument
inline constexpr std::string_view kInfoExit = "exit";        // exit status, decimal
inline constexpr std::string_view kInfoStop = "stop";        // the stop line
inline constexpr std::string_view kInfoMore = "more";        // continues the value before

// `line` is one line without its '\n'. On failure `reason` says what is wrong.
[[nodiscard]] bool parse_request(std::string_view line, Request& out, std::string& reason);
[[nodiscard]] bool parse_answer(std::string_view line, uint8_t& value, std::string& reason);

// Encoders append one complete line, '\n' included.
void append_read(std::string& out, uint16_t port);
void append_write(std::string& out, uint16_t port, uint8_t value);
void append_pause(std::string& out, uint32_t micros);
void append_power_off(std::string& out);
void append_answer(std::string& out, uint8_t value);
// "I key text": `text` encoded (bytes other than printable ASCII, the space
// and '%' as %XX) and cut into as many lines as it takes, the first with
// `key`, the rest with "more".
void append_info(std::string& out, std::string_view key, std::string_view text);
// "E text": the server ends the session for the reason in `text`.
void append_end(std::string& out, std::string_view text);

// True when `line` is the server's "E text" line; `text` is its reason.
[[nodiscard]] bool parse_end(std::string_view line, std::string_view& text);

// Splits the bytes received from a peer into lines of at most `max_line`
// characters. Used by every client and by the server, so all of them frame
// the protocol alike.
class LineSplitter {
 public:
  enum class Next { line, more, too_long };

  explicit LineSplitter(size_t max_line = MAX_LINE) : max_line_(max_line) {}
  // `line`: the next line without its '\n', valid until the next call.
  // `more`: no whole line yet, append() what comes next. `too_long`: the
  // line exceeds max_line.
  Next next(std::string_view& line);
  void append(const char* data, size_t length) { buffer_.append(data, length); }
  // True when next() would need more bytes.
  bool needs_input() const { return buffer_.find('\n', start_) == std::string::npos; }
  // The part of a line received so far.
  std::string_view pending() const { return std::string_view(buffer_).substr(start_); }

 private:
  size_t max_line_;
  std::string buffer_;
  size_t start_ = 0;
};

// A line quoted for an error message: printable ASCII kept, the rest as \xNN,
// cut after MAX_LINE characters.
std::string quote_line(std::string_view line);

}  // namespace remote
