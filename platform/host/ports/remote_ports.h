#pragma once
// The remote port client: every access becomes one line of the remote port
// protocol to an `ecsim serve` (or any server speaking it). Writes, pauses
// and power-off are buffered; the buffer is flushed before each read waits
// for its answer and when the session ends. A lost connection ends the
// program: one line naming the backend and what happened, exit status
// EXIT_PORTS_FAILED. So does a server that does not answer in time, or that
// ends the session with its "E text" line (busy with another client,
// stopping, dropping an idle client).
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"
#include "remote/shared_link.h"
#include "remote/socket_io.h"

namespace platform::host {

class RemotePorts final : public PortBackend {
 public:
  // Connects; null with `error` when the server cannot be reached. Every
  // wait on the server is bounded by EC_PORTS_TIMEOUT (whole seconds) or,
  // without it, kDefaultTimeoutS.
  static std::unique_ptr<RemotePorts> connect(const PortsAddress& address, std::string& error);
  static std::unique_ptr<RemotePorts> connect(const PortsAddress& address, std::string& error,
                                              int timeout_ms);

  // The time limit EC_PORTS_TIMEOUT asks for; false with `error` when it is
  // not a whole number of seconds from 1 to kMaxTimeoutS.
  [[nodiscard]] static bool timeout_from_env(int& timeout_ms, std::string& error);

  ~RemotePorts() override;

  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;
  bool power_off(std::string& error) override;
  ec::Clock& clock() override { return clock_; }
  bool finish(std::string& error) override;
  const std::string& name() const override { return name_; }
  // Whether the lines go through memory shared with the server (a unix
  // socket's server that took it) rather than the socket.
  bool shared() const { return shared_; }

  static constexpr int kDefaultTimeoutS = 60;
  static constexpr int kMaxTimeoutS = 86400;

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

  RemotePorts(const PortsAddress& address, remote::UniqueFd fd, int timeout_ms);
  // The clock's pause: "S n", buffered like a write.
  void pause(uint32_t microseconds);
  void flush();
  // Over the shared link: the buffer in, the answers (if any) out.
  void exchange(std::string& answers);
  remote::SharedLink::Wait exchange_all(std::string& answers);
  // The shared link stopped waiting: the server's end line, a close or the
  // time limit, told as over the socket.
  [[noreturn]] void link_failed(remote::SharedLink::Wait why);
  // The answer of one read, from a line.
  uint8_t parse_read_answer(std::string_view line, uint16_t port);
  // The I lines that tell the server's record who this program is.
  void tell_who_ran();
  // The next line from the server, waiting at most the time limit; for
  // anything but a line `message` says what happened.
  remote::LineReader::Result next_line(std::string_view& line, std::string& message);
  // The server's "E text" line if one is already waiting, else `what`.
  std::string explain_lost(const std::string& what);
  // "60 s": the time limit, for messages.
  std::string waited() const;
  // Ends the program: "<address>: <message>", EXIT_PORTS_FAILED.
  [[noreturn]] void fail(const std::string& message);
  [[noreturn]] void lost(const std::string& what);

  std::string name_;
  remote::UniqueFd fd_;
  remote::LineReader reader_;
  std::string out_;
  RealClock clock_;
  int timeout_ms_;
  bool finished_ = false;
  // On a unix socket: memory offered to the server with the first lines;
  // used once the server has taken it (its first answers carry a token).
  std::unique_ptr<remote::SharedLink> link_;
  bool offered_ = false;
  std::string answers_, got_;  // kept between reads: no allocation a round trip
  bool shared_ = false;
};

// The backend table's unix and tcp rows: what follows "unix:" and "tcp:",
// and the client over either.
[[nodiscard]] bool parse_unix_ports(std::string_view path, PortsAddress& out, std::string& reason,
                                    const AddressRules& rules);
[[nodiscard]] bool parse_tcp_ports(std::string_view rest, PortsAddress& out, std::string& reason,
                                   const AddressRules& rules);
std::unique_ptr<PortBackend> open_remote_ports(const PortsAddress& address, std::string& error);

}  // namespace platform::host
