/*
 * Records a run at two levels: raw port accesses and pauses as tokens, and the simulator's decoded
 * commands and SPI transactions as steps. Accesses and events arrive through the recorder's
 * observer chain, while pauses arrive because the stream is also the program's clock, so the
 * program must be given that clock for them to appear. The describe functions word single items
 * for failure messages.
 */
#include "tests/support/wire_stream.h"

#include <algorithm>
#include <cstdio>

namespace tests {

std::string describe(const WireToken& token) {
  char text[64];
  switch (token.kind) {
    case WireToken::Kind::write:
      snprintf(text, sizeof text, "write 0x%02X to port 0x%X", token.value, token.port);
      break;
    case WireToken::Kind::read:
      snprintf(text, sizeof text, "read 0x%02X from port 0x%X", token.value, token.port);
      break;
    case WireToken::Kind::status:
      snprintf(text, sizeof text, "status read of port 0x%X", token.port);
      break;
    case WireToken::Kind::pause:
      snprintf(text, sizeof text, "pause %u us", token.value);
      break;
  }
  return text;
}

std::string describe(const WireStep& step) {
  char text[80];
  switch (step.kind) {
    case WireStep::Kind::ec_command:
      snprintf(text, sizeof text, "EC command 0x%02X", step.code);
      break;
    case WireStep::Kind::kbc_command:
      snprintf(text, sizeof text, "keyboard-controller command 0x%02X", step.code);
      break;
    case WireStep::Kind::spi:
      // A negative address marks a transaction that carried none, so the text leaves it out.
      if (step.address < 0) {
        snprintf(text, sizeof text, "SPI 0x%02X, %u bytes", step.code, step.count);
      } else {
        snprintf(text, sizeof text, "SPI 0x%02X at 0x%06llX, %u bytes", step.code,
                 static_cast<unsigned long long>(step.address), step.count);
      }
      break;
    case WireStep::Kind::pause:
      snprintf(text, sizeof text, "pause %u us", step.count);
      break;
  }
  return text;
}

WireStream::WireStream(SimHarness& sim, std::vector<uint16_t> status_ports)
    : sim_(sim), status_ports_(std::move(status_ports)) {
  // The recorder now calls this object, so the harness must outlive the stream; the destructor
  // unhooks it again.
  sim_.recorder().chain(this);
}

WireStream::~WireStream() {
  sim_.recorder().chain(nullptr);
}

void WireStream::pause_us(uint32_t microseconds) {
  // With keeping off, older tokens are dropped before the new one is added, so tokens_ holds just
  // the latest. Steps are kept regardless.
  if (!keep_ && !tokens_.empty()) tokens_.clear();
  tokens_.push_back({WireToken::Kind::pause, 0, microseconds});
  steps_.push_back({WireStep::Kind::pause, 0, -1, microseconds});
  // The hook runs before the modelled time advances, so a fault it switches is already in place
  // during the pause.
  if (hook_) hook_(tokens_.back());
  sim_.clock().pause_us(microseconds);
}

uint64_t WireStream::now_us() {
  return sim_.clock().now_us();
}

void WireStream::on_access(const sim::Access& access) {
  if (!keep_ && !tokens_.empty()) tokens_.clear();
  if (access.write) {
    tokens_.push_back({WireToken::Kind::write, access.port, access.value});
  } else if (std::find(status_ports_.begin(), status_ports_.end(), access.port) !=
             status_ports_.end()) {
    // The value is stored as 0 so that two runs compare equal even when their polls read different
    // status bytes.
    tokens_.push_back({WireToken::Kind::status, access.port, 0});
  } else {
    tokens_.push_back({WireToken::Kind::read, access.port, access.value});
  }
  if (hook_) hook_(tokens_.back());
}

void WireStream::on_event(const sim::Event& event) {
  switch (event.kind) {
    case sim::EventKind::kEcCommand:
      steps_.push_back({WireStep::Kind::ec_command, event.a, -1, 0});
      break;
    case sim::EventKind::kKbcCommand:
      steps_.push_back({WireStep::Kind::kbc_command, event.a, -1, 0});
      break;
    case sim::EventKind::kSpiTransaction:
      // The address is used only when the event flags it as valid; otherwise -1 keeps it distinct
      // from a real address 0.
      steps_.push_back({WireStep::Kind::spi, event.a,
                        (event.b & sim::kSpiAddressValid) ? int64_t{event.address} : -1,
                        event.count});
      break;
    default:
      break;
  }
}

}  // namespace tests
