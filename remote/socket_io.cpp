/*
 * Opens client and listening sockets for a SocketAddress and moves bytes over them. connect_to and
 * listen_on choose a Unix or TCP helper by the address family; each returns an owning descriptor,
 * or an invalid one with the cause in `error`. Time limits are set on the socket itself, so a
 * blocked call comes back with EAGAIN, which send_all and LineReader::next turn into results of
 * their own. LineReader passes received bytes through a LineSplitter and keeps a descriptor that
 * arrived with them.
 */
#include "remote/socket_io.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace remote {
namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

bool fill_unix_address(const std::string& path, sockaddr_un& sun, std::string& error) {
  // The copy below brings no terminating NUL; this zeroing provides it, and the size check keeps
  // at least one byte free for it.
  std::memset(&sun, 0, sizeof sun);
  sun.sun_family = AF_UNIX;
  if (path.size() >= sizeof sun.sun_path) {
    error = "the socket path is too long";
    return false;
  }
  std::memcpy(sun.sun_path, path.data(), path.size());
  return true;
}

bool is_loopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    // Every IPv4 address whose first byte is 127 is loopback. s_addr is in network order, so it is
    // converted before the shift picks out that byte.
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
    // A mapped IPv4 address fills the last 4 of the 16 bytes, so byte 12 is its first.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
  }
  return false;
}

std::string numeric_text(const sockaddr* sa, socklen_t len) {
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(sa, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) !=
      0) {
    return "?";
  }
  std::string h = host;
  // The brackets keep the address's own colons apart from the port's, in the form
  // parse_tcp_address reads.
  if (sa->sa_family == AF_INET6) h = "[" + h + "]";
  return "tcp:" + h + ":" + serv;
}

// Frees the resolver's list on every way out of a function, including returns from inside a loop.
// Pointers to its entries must not outlive it.
struct AddrInfoList {
  addrinfo* list = nullptr;
  ~AddrInfoList() {
    if (list) freeaddrinfo(list);
  }
};

bool resolve(const SocketAddress& address, bool passive, AddrInfoList& out, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver could list the same address several times, once for each
  // type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  std::string port = std::to_string(address.port);
  int rc = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &out.list);
  if (rc != 0) {
    error = "cannot resolve host \"" + address.host + "\": " + gai_strerror(rc);
    return false;
  }
  return true;
}

std::string connect_error(int err) {
  // With a send timeout set, a connect that runs out of time reports EAGAIN on a Unix socket and
  // EINPROGRESS on TCP; ETIMEDOUT is the kernel's own limit. All three mean the same to the user.
  if (err == EAGAIN || err == EINPROGRESS || err == ETIMEDOUT) {
    return "cannot connect: the port server did not accept the connection in time";
  }
  return "cannot connect: " + errno_text(err);
}

UniqueFd connect_unix(const SocketAddress& address, std::string& error, int timeout_ms) {
  sockaddr_un sun;
  if (!fill_unix_address(address.path, sun, error)) return UniqueFd();
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = "cannot create a socket: " + errno_text(errno);
    return UniqueFd();
  }
  // setsockopt on a socket just made does not fail in practice; were it to,
  // the socket would wait without a limit.
  if (timeout_ms > 0) (void)set_io_timeout(fd.get(), timeout_ms);
  int rc;
  do {
    rc = connect(fd.get(), reinterpret_cast<sockaddr*>(&sun), sizeof sun);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = connect_error(errno);
    return UniqueFd();
  }
  return fd;
}

UniqueFd connect_tcp(const SocketAddress& address, std::string& error, int timeout_ms) {
  AddrInfoList infos;
  if (!resolve(address, false, infos, error)) return UniqueFd();
  int last_errno = 0;
  // Tries the addresses in the resolver's order and keeps the first that connects. If none does,
  // the error tells only of the last one tried.
  for (addrinfo* ai = infos.list; ai; ai = ai->ai_next) {
    UniqueFd fd(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd.valid()) {
      last_errno = errno;
      continue;
    }
    // Must come before connect, which the send timeout also limits. The limit holds for each
    // address, so a host with three silent addresses can take three times timeout_ms.
    if (timeout_ms > 0) (void)set_io_timeout(fd.get(), timeout_ms);  // as above
    int rc;
    do {
      rc = connect(fd.get(), ai->ai_addr, ai->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      int one = 1;
      // Lets short request lines leave at once instead of being held back until earlier data is
      // acknowledged. A failure costs only speed, so the result is not checked.
      setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    // Saved before `fd` goes out of scope, since closing the socket may change errno.
    last_errno = errno;
  }
  error = connect_error(last_errno);
  return UniqueFd();
}

UniqueFd listen_unix(const SocketAddress& address, std::string& bound, std::string& error) {
  sockaddr_un sun;
  if (!fill_unix_address(address.path, sun, error)) return UniqueFd();
  struct stat st;
  // lstat looks at the path itself: a symbolic link is refused as not a socket, even if it points
  // to one.
  if (lstat(address.path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = "cannot listen on " + address.text + ": the path exists and is not a socket";
      return UniqueFd();
    }
    std::string ignored;
    // bind fails on an existing path whether or not a server still uses it, so a trial connection
    // tells the two apart. The temporary descriptor is closed again at the end of the condition.
    if (connect_unix(address, ignored, 1000).valid()) {
      error = "cannot listen on " + address.text + ": another server is listening there";
      return UniqueFd();
    }
    unlink(address.path.c_str());  // a stale socket left by a server that ended
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = "cannot create a socket: " + errno_text(errno);
    return UniqueFd();
  }
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&sun), sizeof sun) != 0) {
    error = "cannot listen on " + address.text + ": " + errno_text(errno);
    return UniqueFd();
  }
  // Only this user may drive the machine.
  chmod(address.path.c_str(), S_IRUSR | S_IWUSR);
  if (listen(fd.get(), 1) != 0) {
    error = "cannot listen on " + address.text + ": " + errno_text(errno);
    // bind created the path, and closing the socket does not remove it.
    unlink(address.path.c_str());
    return UniqueFd();
  }
  bound = address.text;
  return fd;
}

UniqueFd listen_tcp(const SocketAddress& address, const ListenOptions& options, std::string& bound,
                    std::string& error) {
  AddrInfoList infos;
  if (!resolve(address, true, infos, error)) return UniqueFd();
  int last_errno = 0;
  // The whole list is checked before any socket is opened. A name that resolves to a loopback and
  // an outside address is refused outright, so the outcome does not depend on which of them could
  // be bound.
  for (addrinfo* ai = infos.list; ai; ai = ai->ai_next) {
    if (!options.allow_remote && !is_loopback(ai->ai_addr)) {
      error = "refusing to listen on " + address.text +
              ": not a loopback address (pass --allow-remote to serve other hosts)";
      return UniqueFd();
    }
  }
  for (addrinfo* ai = infos.list; ai; ai = ai->ai_next) {
    UniqueFd fd(socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd.valid()) {
      last_errno = errno;
      continue;
    }
    int one = 1;
    // Lets a restarted server bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The first address that can be both bound and listened on is the only one served; the rest of
    // the list is not opened.
    if (bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd.get(), 1) != 0) {
      last_errno = errno;
      continue;
    }
    sockaddr_storage ss;
    socklen_t len = sizeof ss;
    // With port 0 the kernel picks the port at bind, so the real number has to be read back from
    // the socket.
    if (getsockname(fd.get(), reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
      bound = numeric_text(reinterpret_cast<sockaddr*>(&ss), len);
    } else {
      bound = address.text;
    }
    return fd;
  }
  error = "cannot listen on " + address.text + ": " + errno_text(last_errno);
  return UniqueFd();
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

// A negative value stands for no descriptor. `fd` must not be the one already held: it would be
// closed and its number kept.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

UniqueFd connect_to(const SocketAddress& address, std::string& error, int timeout_ms) {
  switch (address.socket) {
    case SocketFamily::unix_path:
      return connect_unix(address, error, timeout_ms);
    case SocketFamily::tcp:
      return connect_tcp(address, error, timeout_ms);
    case SocketFamily::none:
      break;
  }
  error = "cannot connect to " + address.text + ": not a socket address";
  return UniqueFd();
}

UniqueFd listen_on(const SocketAddress& address, const ListenOptions& options, std::string& bound,
                   std::string& error) {
  switch (address.socket) {
    case SocketFamily::unix_path:
      return listen_unix(address, bound, error);
    case SocketFamily::tcp:
      return listen_tcp(address, options, bound, error);
    case SocketFamily::none:
      break;
  }
  error = "cannot listen on " + address.text + ": not a socket address";
  return UniqueFd();
}

bool set_io_timeout(int fd, int timeout_ms) {
  timeval tv;
  tv.tv_sec = timeout_ms / 1000;
  // The rest below a second, in microseconds: 1500 ms gives 1 s and 500000 µs. A timeout of 0
  // means no limit to the kernel.
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// After `stalled` or `failed` some of the data may already have gone out, and the caller is not
// told how much, so sending the same data again could repeat part of it.
SendResult send_all(int fd, const char* data, size_t length, std::string& error,
                    const std::function<bool()>& keep_waiting) {
  while (length > 0) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE would by default end the
    // process.
    ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        const bool stalled = errno != EINTR;
        // An interrupted call is simply repeated. Only a real timeout asks keep_waiting, and
        // without such a function the first timeout ends the send.
        if (stalled && !(keep_waiting && keep_waiting())) {
          error = "the peer took nothing in time";
          return SendResult::stalled;
        }
        continue;
      }
      error = errno == EPIPE ? std::string("the peer closed the connection") : errno_text(errno);
      return SendResult::failed;
    }
    // send may take only part of the data; the loop goes on with what is left.
    data += n;
    length -= static_cast<size_t>(n);
  }
  return SendResult::sent;
}

bool write_all(int fd, const char* data, size_t length, std::string& error) {
  return send_all(fd, data, length, error) == SendResult::sent;
}

bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    int rc = poll(&p, 1, timeout_ms);
    if (rc < 0 && errno == EINTR) continue;
    // poll also reports a hang-up or an error, so true means that a receive will not block, not
    // that there is data. After a signal the wait starts over with the full timeout.
    return rc > 0;
  }
}

LineReader::Result LineReader::next(std::string_view& line, std::string& error) {
  for (;;) {
    // Buffered lines come first: one receive can bring several, and blocking for more while one is
    // waiting could stall both sides.
    switch (lines_.next(line)) {
      case LineSplitter::Next::line:
        return Result::line;
      case LineSplitter::Next::too_long:
        return Result::too_long;
      case LineSplitter::Next::more:
        break;
    }
    char chunk[65536];
    iovec io{chunk, sizeof chunk};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // recvmsg rather than recv, because a descriptor travels as control data beside the bytes. The
    // flag marks it close-on-exec as it arrives.
    ssize_t n = recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    // The n >= 0 test guards the walk: after a failed receive the control buffer was not filled in
    // and must not be read.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); n >= 0 && c != nullptr;
         c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
          c->cmsg_len >= CMSG_LEN(sizeof(int))) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
        received_.reset(passed);
      }
    }
    if (n < 0) {
      // Nothing is lost here: bytes already received stay in lines_, and the caller may call again
      // to continue the same line.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return Result::timeout;
      error = errno_text(errno);
      return Result::error;
    }
    // Zero bytes mean the peer closed. What is left without its '\n' is reported as truncated, not
    // handed out as a line.
    if (n == 0) return lines_.pending().empty() ? Result::end : Result::truncated;
    lines_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace remote
