// Answered reads per second over the remote port protocol, against the
// floor the socket sets: a minimal server and client of the same shape (the
// client writes "R 0066\n" and reads a two-digit answer line; the server
// reads what arrived and answers each line with one write) in the same run,
// then `ecsim serve`'s loop on a default machine driven by the host remote
// client. Arguments: 0 unix socket, 1 TCP loopback. The figure that matters
// is the ratio of the two rates (docs/performance.md).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ecsim/machine_target.h"
#include "platform/host/ports/remote_ports.h"
#include "remote/port_server.h"
#include "remote/socket_io.h"
#include "sim/host/sim_machine.h"

namespace bench {

std::string listen_text(int64_t kind) {
  if (kind == 1) return "tcp:127.0.0.1:0";
  return "unix:/tmp/remote_roundtrip_bench." + std::to_string(getpid()) + ".sock";
}

platform::host::PortsAddress parse(const std::string& text, bool listener) {
  platform::host::PortsAddress address;
  std::string error;
  if (!platform::host::parse_ports_address(text, address, error, {!listener, listener})) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  return address;
}

// The floor: the same exchange with nothing behind it.
void BM_RawSocketRoundTrip(benchmark::State& state) {
  std::string bound, error;
  remote::UniqueFd listener =
      remote::listen_on(parse(listen_text(state.range(0)), true), {}, bound, error);
  if (!listener.valid()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread server([&] {
    remote::UniqueFd fd(accept(listener.get(), nullptr, nullptr));
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4096];
    std::string answers;
    for (;;) {
      const ssize_t n = recv(fd.get(), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') answers += "a5\n";
      }
      if (!answers.empty() && !remote::write_all(fd.get(), answers.data(), answers.size(), error)) {
        return;
      }
      answers.clear();
    }
  });
  remote::UniqueFd client = remote::connect_to(parse(bound, false), error, 10000);
  int one = 1;
  setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string request = "R 0066\n";
  char answer[16];
  for (auto _ : state) {
    if (!remote::write_all(client.get(), request.data(), request.size(), error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    size_t got = 0;
    while (got == 0 || answer[got - 1] != '\n') {
      const ssize_t n = recv(client.get(), answer + got, sizeof answer - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(answer[0]);
  }
  client.reset();
  server.join();
  state.SetItemsProcessed(state.iterations());
}

// `ecsim serve`'s loop and the host remote client.
void BM_EcsimServeRoundTrip(benchmark::State& state) {
  const std::string dir = "/tmp/remote_roundtrip_bench." + std::to_string(getpid()) + ".machine";
  sim::SimMachine::create({})->save(dir);
  ecsim::MachineTarget target(sim::SimMachine::load(dir), dir);
  remote::ServeOptions options;
  options.once = true;
  options.report = [](const std::string&) {};
  std::atomic<bool> listening{false};
  std::string bound;
  options.on_listening = [&](const std::string& address) {
    bound = address;
    listening = true;
  };
  std::string serve_error;
  const platform::host::PortsAddress listen = parse(listen_text(state.range(0)), true);
  // How the server ends is told in serve_error; the measure is the round trip.
  std::thread server([&] { (void)remote::serve(target, listen, options, serve_error); });
  while (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string error;
  auto ports = platform::host::RemotePorts::connect(parse(bound, false), error, 10000);
  if (!ports) {
    state.SkipWithError(error.c_str());
    server.join();
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ports->read(0x66));
  ports->finish(error);
  server.join();
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RawSocketRoundTrip)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_EcsimServeRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace bench
