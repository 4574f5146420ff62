#pragma once
// What the traced program may touch: the ports the three programs use (the
// list the README gives, kept here on its own so that a port added to the
// programs' list without the docs fails), any further port the test names,
// and, for the in/out instructions, only ports the program was granted with
// ioperm(2) or iopl(2) first (on a real machine the instruction would fault).
#include <stdint.h>

#include <bitset>
#include <string>

namespace port_trap {

class PortRules {
 public:
  PortRules();
  void allow(uint16_t port) { listed_.set(port); }
  // ioperm(from, count, on): false with `error` for a range past 0x3FF,
  // which the kernel refuses.
  bool ioperm(uint64_t from, uint64_t count, bool on, std::string& error);
  void iopl(unsigned level) { all_granted_ = level == 3; }
  // Empty when the access may go out; else why it may not.
  std::string instruction_refusal(uint16_t port) const;
  std::string listed_refusal(uint16_t port) const;

 private:
  std::bitset<0x10000> listed_;
  std::bitset<0x10000> granted_;
  bool all_granted_ = false;
};

}  // namespace port_trap
