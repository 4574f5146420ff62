#pragma once
// What every wrapping backend (EC_PORTS=NAME:FILE:ADDRESS) shares: the
// backend at ADDRESS does the work, and each access, pause and power-off is
// also written down in FILE. The file is opened for appending and written in
// blocks, the last one after the inner backend has finished; a record that
// cannot be written never stops the run, but fails the finish (exit 74).
// Interrupts and the flash-mode hold are those of the inner backend. A
// wrapper says only how each access is written down (trace_ports.cpp).
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

class WrappingPorts : public PortBackend {
 public:
  // `record` names what FILE holds, for messages ("trace").
  WrappingPorts(const PortsAddress& address, const char* record, int fd,
                std::unique_ptr<PortBackend> inner);
  ~WrappingPorts() override;

  uint8_t read(uint16_t port) final;
  void write(uint16_t port, uint8_t value) final;
  bool power_off(std::string& error) final;
  ec::Clock& clock() final { return clock_; }
  bool finish(std::string& error) final;
  const char* interrupt_note() const final { return inner_->interrupt_note(); }
  bool drives_real_ec() const final { return inner_->drives_real_ec(); }
  MachineFacts machine_facts() const final { return inner_->machine_facts(); }
  const sim::Machine* simulated_machine() const final { return inner_->simulated_machine(); }
  const std::string& name() const final { return name_; }

 protected:
  // Each appends its access's line(s) to `out`.
  virtual void note_read(std::string& out, uint16_t port, uint8_t value) = 0;
  virtual void note_write(std::string& out, uint16_t port, uint8_t value) = 0;
  virtual void note_pause(std::string& out, uint32_t microseconds) = 0;
  virtual void note_power_off(std::string& out) = 0;

 private:
  class PassingClock final : public ec::Clock {
   public:
    explicit PassingClock(WrappingPorts& ports) : ports_(ports) {}
    void pause_us(uint32_t microseconds) override;
    uint64_t now_us() override { return ports_.inner_->clock().now_us(); }

   private:
    WrappingPorts& ports_;
  };

  void noted();
  void write_out();

  std::string name_;
  std::string file_;
  const char* record_;
  int fd_;
  std::unique_ptr<PortBackend> inner_;
  PassingClock clock_;
  std::string out_;
  std::string write_error_;
  bool finished_ = false;
};

// "FILE:ADDRESS" after a wrapper's "NAME:"; FILE takes no ':'. `record`
// names what FILE holds, for the reasons.
[[nodiscard]] bool parse_wrapping_address(std::string_view argument, const char* name,
                                          const char* record, PortsAddress& out,
                                          std::string& reason, const AddressRules& rules);

// Opens the address's FILE for appending, then its inner backend; fd < 0
// (and `error`) when either cannot be opened.
struct WrappedOpen {
  int fd = -1;
  std::unique_ptr<PortBackend> inner;
};
WrappedOpen open_wrapped(const PortsAddress& address, const char* record, std::string& error);

}  // namespace platform::host
