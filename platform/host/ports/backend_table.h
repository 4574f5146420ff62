#pragma once
// The host port backends, one row each (backend_table.cpp). Adding a
// backend is one row there plus its own file; nothing else names the kinds.
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/ports/port_backend.h"
#include "platform/host/ports/ports_address.h"

namespace platform::host {

struct PortsBackendRow {
  // What an address starts with: "sim" (then ':' and the argument) or the
  // whole address ("io").
  const char* name;
  bool takes_argument;
  // The form as the messages list it ("sim:DIR"); null: left out of the list.
  const char* form;
  // A socket that `ecsim serve --listen` can listen on.
  bool listens;
  // Why a listener refuses it; null: a listener takes it for an unknown form.
  const char* not_listenable;
  // Fills `out` from what follows "name:" (empty for a row without an
  // argument); false with `reason` when it is malformed.
  bool (*parse)(std::string_view argument, PortsAddress& out, std::string& reason,
                const AddressRules& rules);
  // Opens the backend; null with `error` (one line) when it cannot be had.
  std::unique_ptr<PortBackend> (*open)(const PortsAddress& address, std::string& error);
};

std::span<const PortsBackendRow> ports_backends();

// The row `text` is an address of, or null.
const PortsBackendRow* find_ports_backend(std::string_view text);

// The listed forms, "sim:DIR, unix:PATH, ... or devport"; only those a
// listener takes with `listeners_only`.
std::string ports_forms(bool listeners_only);

// Opens the backend of a parsed address (for the platform and for wrappers).
std::unique_ptr<PortBackend> open_ports_backend(const PortsAddress& address, std::string& error);

}  // namespace platform::host
