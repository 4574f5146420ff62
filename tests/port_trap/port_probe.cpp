// port_probe CASE: one kind of port access, for port_trap's own test; each
// case is a way a backend could go wrong (or right) on a real machine.
#include <fcntl.h>
#include <sys/io.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool grant() {
  return ioperm(0x62, 1, 1) == 0 && ioperm(0x66, 1, 1) == 0;
}

int devport(size_t bytes) {
  const int fd = open("/dev/port", O_RDWR | O_CLOEXEC);
  if (fd < 0) return 3;
  unsigned char value[4] = {0x01, 0, 0, 0};
  if (pwrite(fd, value, 1, 0x66) != 1) return 4;  // the EC's command port: a read command
  if (pread(fd, value, bytes, 0x62) != static_cast<ssize_t>(bytes)) return 5;
  std::printf("%02x\n", value[0]);
  return close(fd) == 0 ? 0 : 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* what = argv[1];
  if (std::strcmp(what, "ungranted") != 0 && std::strncmp(what, "devport", 7) != 0 && !grant()) {
    return 3;
  }
  unsigned short dx = 0x66;
  unsigned char al = 0;
  if (std::strcmp(what, "bytes") == 0) {
    // OUT DX, AL and IN AL, imm8: both byte forms are performed.
    outb(0x80, 0x66);
    __asm__ __volatile__("inb $0x66, %0" : "=a"(al));
    std::printf("%02x\n", al);
  } else if (std::strcmp(what, "word") == 0) {
    outw(0x0080, 0x66);  // 66 EF
  } else if (std::strcmp(what, "dword") == 0) {
    unsigned int eax = 0;
    __asm__ __volatile__("inl $0x62, %0" : "=a"(eax));  // E5 62
    (void)eax;
  } else if (std::strcmp(what, "string") == 0) {
    const unsigned char byte = 0x80;
    outsb(dx, &byte, 1);
  } else if (std::strcmp(what, "unlisted") == 0) {
    if (ioperm(0x80, 1, 1) != 0) return 3;
    outb(0x00, 0x80);
  } else if (std::strcmp(what, "ungranted") == 0) {
    outb(0x80, 0x66);
  } else if (std::strcmp(what, "fault") == 0) {
    // A fault of the program's own, at address 0x14 (not null, which the
    // sanitizer would stop at first).
    *reinterpret_cast<volatile int*>(std::strlen(what) * 4) = 1;
  } else if (std::strcmp(what, "devport") == 0) {
    return devport(1);
  } else if (std::strcmp(what, "devport-wide") == 0) {
    return devport(2);
  } else {
    return 2;
  }
  return 0;
}
