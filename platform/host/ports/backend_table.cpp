#include "platform/host/ports/backend_table.h"

#include "platform/host/ports/direct_ports.h"
#include "platform/host/ports/remote_ports.h"
#include "platform/host/ports/sim_ports.h"
#include "platform/host/ports/trace_ports.h"

namespace platform::host {
namespace {

// One row per backend, in the order the messages list them.
//   name            what the address starts with ("sim" of sim:DIR; "io" is
//                   the whole address)
//   takes_argument  "name:ARGUMENT" (true) or the name alone (false)
//   form            how "expected ..." and "EC_PORTS is not set" list it;
//                   null leaves it out (a bench wrapper)
//   listens         ecsim serve --listen takes it (a socket)
//   not_listenable  the reason a listener gives for it; null: a listener
//                   answers as for an unknown form
//   parse           checks and stores the argument (ARGUMENT alone)
//   open            the backend itself; the platform owns its end (at-exit
//                   finish, interrupts), so open only opens
constexpr PortsBackendRow kBackends[] = {
    {
        .name = "sim",
        .takes_argument = true,
        .form = "sim:DIR",
        .listens = false,
        .not_listenable = "a simulated machine cannot be listened on",
        .parse = parse_sim_address,
        .open = open_sim_ports,
    },
    {
        .name = "unix",
        .takes_argument = true,
        .form = "unix:PATH",
        .listens = true,
        .not_listenable = nullptr,
        .parse = parse_unix_ports,
        .open = open_remote_ports,
    },
    {
        .name = "tcp",
        .takes_argument = true,
        .form = "tcp:HOST:PORT",
        .listens = true,
        .not_listenable = nullptr,
        .parse = parse_tcp_ports,
        .open = open_remote_ports,
    },
    {
        .name = "io",
        .takes_argument = false,
        .form = "io",
        .listens = false,
        .not_listenable = nullptr,
        .parse = parse_direct_address,
        .open = open_io_backend,
    },
    {
        .name = "devport",
        .takes_argument = false,
        .form = "devport",
        .listens = false,
        .not_listenable = nullptr,
        .parse = parse_direct_address,
        .open = open_devport_backend,
    },
    {
        .name = "trace",
        .takes_argument = true,
        .form = nullptr,
        .listens = false,
        .not_listenable = nullptr,
        .parse = parse_trace_address,
        .open = open_trace_ports,
    },
};

}  // namespace

std::span<const PortsBackendRow> ports_backends() {
  return kBackends;
}

const PortsBackendRow* find_ports_backend(std::string_view text) {
  for (const PortsBackendRow& row : kBackends) {
    const std::string_view name = row.name;
    if (!row.takes_argument) {
      if (text == name) return &row;
    } else if (text.size() > name.size() && text.substr(0, name.size()) == name &&
               text[name.size()] == ':') {
      return &row;
    }
  }
  return nullptr;
}

std::string ports_forms(bool listeners_only) {
  std::string out;
  const PortsBackendRow* last = nullptr;
  for (const PortsBackendRow& row : kBackends) {
    if (row.form == nullptr || (listeners_only && !row.listens)) continue;
    if (last != nullptr) {
      if (!out.empty()) out += ", ";
      out += last->form;
    }
    last = &row;
  }
  if (last != nullptr) out += (out.empty() ? "" : " or ") + std::string(last->form);
  return out;
}

std::unique_ptr<PortBackend> open_ports_backend(const PortsAddress& address, std::string& error) {
  if (address.backend == nullptr) {
    error = "internal error: the port address was not parsed";
    return nullptr;
  }
  return address.backend->open(address, error);
}

}  // namespace platform::host
