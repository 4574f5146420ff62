#pragma once
// The remote port client: every access becomes one line of the remote port
// protocol to an `ecsim serve` (or any server speaking it). Writes, pauses
// and power-off are buffered; the buffer is flushed before each read waits
// for its answer and when the session ends. A lost connection ends the
// program: one line naming the backend and what happened, exit status
// EXIT_PORTS_FAILED.
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"
#include "platform/host/ports/socket_io.h"

namespace host {

class RemotePorts final : public PortBackend {
 public:
  // Connects; null with `error` when the server cannot be reached.
  static std::unique_ptr<RemotePorts> connect(const PortsAddress& address, std::string& error);

  ~RemotePorts() override;

  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
  void pause(uint32_t microseconds) override;
  void power_off() override;
  ec::Clock& clock() override { return clock_; }
  bool finish(std::string& error) override;
  const std::string& name() const override { return name_; }

  // How long finish() waits for the server to confirm the end of the session.
  static constexpr int kCloseTimeoutMs = 30000;

 private:
  // A real clock: pauses sleep and are reported to the server as "S n".
  class RealClock final : public ec::Clock {
   public:
    explicit RealClock(RemotePorts& ports) : ports_(ports) {}
    void pause_us(uint32_t microseconds) override;
    uint64_t now_us() override;

   private:
    RemotePorts& ports_;
  };

  RemotePorts(const PortsAddress& address, UniqueFd fd);
  void flush();
  [[noreturn]] void lost(const std::string& what);

  std::string name_;
  UniqueFd fd_;
  LineReader reader_;
  std::string out_;
  RealClock clock_;
  bool finished_ = false;
};

}  // namespace host
