#include "ecsim/serve_status.h"

namespace ecsim {
namespace {

// 812340 -> "812,340": a count a person reads at a glance.
std::string grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace

std::string session_line(const remote::SessionProgress& p) {
  // The program's own word for itself once it has told it, with the
  // process the server saw.
  std::string client = p.client;
  if (!p.program.empty() && client.rfind(p.program, 0) != 0) {
    std::string told = p.program;
    told += ", ";
    told += client;
    client = told;
  }
  char time[32];
  snprintf(time, sizeof time, "%llu.%03llu s",
           static_cast<unsigned long long>(p.modelled_us / 1000000),
           static_cast<unsigned long long>(p.modelled_us / 1000 % 1000));
  // Built by appending: GCC 12 at -O3 warns falsely on "..." + to_string.
  std::string line = "session ";
  line += std::to_string(p.number);
  line += ": ";
  line += client;
  line += ": ";
  line += grouped(p.accesses);
  line += " accesses, ";
  line += time;
  line += " modelled";
  return line;
}

void ServeStatus::clear_live() {
  if (!drawn_) return;
  fputs("\r\033[K", out_);
  drawn_ = false;
}

void ServeStatus::show(const remote::SessionProgress& progress) {
  if (!live_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now < next_draw_) return;
  next_draw_ = now + kRedraw;
  fputs("\r\033[K", out_);
  fputs(session_line(progress).c_str(), out_);
  fflush(out_);
  drawn_ = true;
}

void ServeStatus::end(const remote::SessionProgress& progress, const std::string& how) {
  clear_live();
  fprintf(out_, "ecsim: %s; %s\n", session_line(progress).c_str(), how.c_str());
  fflush(out_);
}

void ServeStatus::report(const std::string& line) {
  clear_live();
  fprintf(out_, "ecsim: %s\n", line.c_str());
  fflush(out_);
}

}  // namespace ecsim
