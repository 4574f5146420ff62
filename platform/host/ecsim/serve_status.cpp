#include "platform/host/ecsim/serve_status.h"

namespace platform::host {
namespace {

// 812340 -> "812,340": a count a person reads at a glance.
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

std::string session_line(const SessionProgress& p) {
  // The program's own word for itself once it has told it, with the
  // process the server saw.
  std::string client = p.client;
  if (!p.program.empty() && client.rfind(p.program, 0) != 0) client = p.program + ", " + client;
  char time[32];
  snprintf(time, sizeof time, "%llu.%03llu s",
           static_cast<unsigned long long>(p.modelled_us / 1000000),
           static_cast<unsigned long long>(p.modelled_us / 1000 % 1000));
  return "session " + std::to_string(p.number) + ": " + client + ": " + grouped(p.accesses) +
         " accesses, " + time + " modelled";
}

void ServeStatus::clear_live() {
  if (!drawn_) return;
  fputs("\r\033[K", out_);
  drawn_ = false;
}

void ServeStatus::show(const SessionProgress& progress) {
  if (!live_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now < next_draw_) return;
  next_draw_ = now + kRedraw;
  fputs(("\r\033[K" + session_line(progress)).c_str(), out_);
  fflush(out_);
  drawn_ = true;
}

void ServeStatus::end(const SessionProgress& progress, const std::string& how) {
  clear_live();
  fprintf(out_, "ecsim: %s; %s\n", session_line(progress).c_str(), how.c_str());
  fflush(out_);
}

void ServeStatus::report(const std::string& line) {
  clear_live();
  fprintf(out_, "ecsim: %s\n", line.c_str());
  fflush(out_);
}

}  // namespace platform::host
