#pragma once
// The whole wire traffic of a run as the simulated notebook saw it, for
// tests that compare a run with the sequence the protocol prescribes:
// every port write, every data read, every status read and every pause, in
// order (tokens), and the same run as the simulator decoded it: EC and
// keyboard-controller commands, SPI transactions and pauses (steps).
// It watches the machine through the simulator's observer interface and
// stands in for the clock, so it knows nothing of the programs under test.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ec/clock.h"
#include "sim/core/events.h"
#include "tests/support/sim_harness.h"

namespace tests {

struct WireToken {
  enum class Kind : uint8_t { write, read, status, pause };
  Kind kind;
  uint16_t port;   // unused for a pause
  uint32_t value;  // byte written or read; microseconds of a pause; 0 for a status read
  bool operator==(const WireToken&) const = default;
};

struct WireStep {
  enum class Kind : uint8_t { ec_command, kbc_command, spi, pause };
  Kind kind;
  uint8_t code;     // command byte or SPI opcode
  int64_t address;  // SPI address, -1 when the transaction carried none
  uint32_t count;   // SPI data bytes; microseconds of a pause
  bool operator==(const WireStep&) const = default;
};

std::string describe(const WireToken& token);
std::string describe(const WireStep& step);

// An expected sequence built as a table: each row names the protocol step
// it comes from, so a difference is reported as "row 'program page' #17".
template <typename T>
struct Expected {
  struct Row {
    std::string label;
    size_t start;  // index of the row's first item
  };
  std::vector<T> items;
  std::vector<Row> rows;
  void row(const std::string& label) { rows.push_back({label, items.size()}); }
  std::string row_of(size_t index) const {
    std::string label = "(before the first row)";
    for (const Row& r : rows) {
      if (r.start <= index) label = r.label;
    }
    return label;
  }
};

// Passes when `got` equals `want`; else names the first difference, the
// table row it falls in, and the items around it.
template <typename T>
::testing::AssertionResult same_sequence(const Expected<T>& want, const std::vector<T>& got) {
  const size_t n = want.items.size() < got.size() ? want.items.size() : got.size();
  size_t at = 0;
  while (at < n && want.items[at] == got[at]) ++at;
  if (at == n && want.items.size() == got.size()) return ::testing::AssertionSuccess();
  auto result = ::testing::AssertionFailure();
  result << "first difference at item " << at << " of " << want.items.size() << " expected ("
         << got.size() << " seen), in row '" << want.row_of(at) << "'\n";
  const size_t from = at > 6 ? at - 6 : 0;
  for (size_t i = from; i < at + 6; ++i) {
    result << (i == at ? ">> " : "   ") << i << ": expected "
           << (i < want.items.size() ? describe(want.items[i]) : std::string("(end)")) << ", seen "
           << (i < got.size() ? describe(got[i]) : std::string("(end)")) << "\n";
  }
  return result;
}

class WireStream final : public sim::Observer, public ec::Clock {
 public:
  // Records from now on; `status_ports` are the ports whose reads are
  // status reads (their values depend on timing, only their place counts).
  WireStream(SimHarness& sim, std::vector<uint16_t> status_ports);
  ~WireStream();
  WireStream(const WireStream&) = delete;
  WireStream& operator=(const WireStream&) = delete;

  // The clock to hand to the program: it pauses the machine and records.
  ec::Clock& clock() { return *this; }
  void pause_us(uint32_t microseconds) override;
  uint64_t now_us() override;

  void on_access(const sim::Access& access) override;
  void on_event(const sim::Event& event) override;
  void on_violation(const sim::Violation&) override {}

  // Called after each token is recorded (to switch a fault at a chosen
  // point of the run).
  void on_token(std::function<void(const WireToken&)> hook) { hook_ = std::move(hook); }
  // Hand each token to the hook only, keeping none (for long faulty runs).
  void keep_tokens(bool keep) { keep_ = keep; }

  const std::vector<WireToken>& tokens() const { return tokens_; }
  const std::vector<WireStep>& steps() const { return steps_; }

 private:
  SimHarness& sim_;
  std::vector<uint16_t> status_ports_;
  std::vector<WireToken> tokens_;
  std::vector<WireStep> steps_;
  std::function<void(const WireToken&)> hook_;
  bool keep_ = true;
};

}  // namespace tests
