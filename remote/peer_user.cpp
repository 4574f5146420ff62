#include "remote/peer_user.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace remote {
namespace {

// An address as the kernel's table spells it: the address bytes as 32-bit
// words in this host's order, each in 8 hex digits, then ":" and the port.
std::string table_text(const sockaddr_storage& address) {
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    bytes = reinterpret_cast<const uint8_t*>(&in.sin_addr);
    length = 4;
    port = ntohs(in.sin_port);
  } else {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    bytes = reinterpret_cast<const uint8_t*>(&in6.sin6_addr);
    length = 16;
    port = ntohs(in6.sin6_port);
  }
  std::string text;
  char word[16];
  for (size_t i = 0; i < length; i += 4) {
    uint32_t value;
    std::memcpy(&value, bytes + i, 4);
    std::snprintf(word, sizeof word, "%08X", value);
    text += word;
  }
  std::snprintf(word, sizeof word, ":%04X", port);
  return text + word;
}

}  // namespace

bool peer_user(int fd, uid_t& uid) {
  sockaddr_storage local{}, peer{};
  socklen_t local_length = sizeof local, peer_length = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) {
    return false;
  }
  if (local.ss_family == AF_UNIX) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    uid = credentials.uid;
    return true;
  }
  if (local.ss_family != AF_INET && local.ss_family != AF_INET6) return false;
  // The client's socket: its own address is our peer, its peer is us.
  const std::string client = table_text(peer);
  const std::string server = table_text(local);
  std::ifstream table(local.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, own, other, state, queues, timer, retransmits;
    unsigned long owner = 0;
    if (!(fields >> slot >> own >> other >> state >> queues >> timer >> retransmits >> owner)) {
      continue;
    }
    if (own == client && other == server) {
      uid = static_cast<uid_t>(owner);
      return true;
    }
  }
  return false;
}

}  // namespace remote
