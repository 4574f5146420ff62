#include "platform/host/ports/machine_facts.h"

#include <fstream>
#include <mutex>

namespace platform::host {
namespace {

std::mutex g_lock;
bool g_known = false;
MachineFacts g_facts;
const sim::Machine* g_simulated = nullptr;

// The first line of a DMI file, without its line end; false when it cannot
// be read (a serial readable by root only) or is empty.
bool read_first_line(const std::string& path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line)) return false;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  if (line.empty()) return false;
  out = line;
  return true;
}

}  // namespace

MachineFacts dmi_facts(const std::string& root) {
  MachineFacts facts;
  facts.kind = "dmi";
  facts.has_product = read_first_line(root + "/product_name", facts.product);
  facts.has_serial = read_first_line(root + "/product_serial", facts.serial);
  return facts;
}

void note_machine(const MachineFacts& facts, const sim::Machine* simulated) {
  const std::lock_guard<std::mutex> held(g_lock);
  g_known = true;
  g_facts = facts;
  g_simulated = simulated;
}

void forget_simulated_machine() {
  const std::lock_guard<std::mutex> held(g_lock);
  g_simulated = nullptr;
}

bool noted_machine(MachineFacts& out) {
  const std::lock_guard<std::mutex> held(g_lock);
  if (!g_known) return false;
  out = g_facts;
  return true;
}

const sim::Machine* open_simulated_machine() {
  const std::lock_guard<std::mutex> held(g_lock);
  return g_simulated;
}

}  // namespace platform::host
