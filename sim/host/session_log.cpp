#include "sim/host/session_log.h"

#include <system_error>

#include "sim/host/append_file.h"
#include "sim/host/sim_machine.h"

namespace sim {
namespace {

// Cuts `text` at a line end so that it fits in `room` bytes, saying how many
// lines were left out.
std::string fit(const std::string& text, uint64_t room) {
  if (text.size() <= room) return text;
  const uint64_t keep_room = room > 128 ? room - 128 : 0;
  size_t cut = text.rfind('\n', keep_room);
  cut = cut == std::string::npos ? 0 : cut + 1;
  uint64_t left_out = 0;
  for (size_t i = cut; i < text.size(); ++i) left_out += text[i] == '\n';
  return text.substr(0, cut) + "# " + std::to_string(left_out) +
         " more lines not written: the log is limited to " + std::to_string(kLogLimit) + " bytes\n";
}

}  // namespace

std::string session_log_text(const SimMachine& machine, uint64_t session) {
  return "# session " + std::to_string(session) + "\n" + machine.recorder().log_text() +
         machine.recorder().violations_text();
}

bool append_session_log(SimMachine& machine, const std::filesystem::path& dir, std::string& error) {
  if (!machine.record().log_enabled()) return true;
  if (machine.recorder().events().empty() && machine.recorder().violations().empty()) return true;
  const std::filesystem::path file = dir / "log.txt";
  // A session a program opened keeps its number; the log of accesses made
  // outside one (ecsim's own) takes the next.
  const uint64_t session = machine.record().open_session() ? machine.record().open_session()
                                                           : machine.record().next_session();
  std::string text = fit(session_log_text(machine, session), kLogLimit);
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size + text.size() > kLogLimit) {
    std::filesystem::rename(file, dir / "log.old.txt", ec);
    if (ec) {
      error = file.string() + ": the full log could not be moved aside: " + ec.message();
      return false;
    }
  }
  std::string reason;
  if (!append_to_file(file.string(), text, reason)) {
    error = file.string() + ": the session log could not be written (" + reason + ")";
    return false;
  }
  return true;
}

}  // namespace sim
