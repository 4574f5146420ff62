#pragma once
// Who runs the program at the other end of an accepted connection: for a
// unix socket its credentials, for a tcp connection on this host the owner
// of the client's socket as the kernel lists it (/proc/net/tcp, tcp6).
#include <sys/types.h>

namespace remote {

// False when the peer's user cannot be told (a remote host, no /proc).
bool peer_user(int fd, uid_t& uid);

}  // namespace remote
