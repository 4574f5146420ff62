#include "remote/shared_link.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace remote {

// Each side's words on cache lines of their own, so that a side spinning on
// the other's counter does not pull away the line it writes itself.
struct SharedLink::Shared {
  alignas(64) std::atomic<uint32_t> request_seq;  // the server's futex word: batches sent
  uint32_t request_length;
  alignas(64) std::atomic<uint32_t> answer_seq;  // the client's: batches answered
  uint32_t answer_length;
  alignas(64) std::atomic<uint32_t> server_asleep;
  alignas(64) std::atomic<uint32_t> client_asleep;
  alignas(64) char request[kRequestRoom];
  alignas(64) char answer[kAnswerRoom];
};

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free);

// At most about 50 µs of looking (a pause is some 20 ns) before a side
// sleeps. The look shortens each time it ended in a sleep and grows back
// each time it found the answer: on a busy machine, where the other end is
// often not running, a long spin would only cost what the sleep costs
// anyway and keep a CPU from the other end.
constexpr int kMostSpins = 2000;
constexpr int kFewestSpins = 16;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void futex_wait(std::atomic<uint32_t>& word, uint32_t seen, int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// The socket has something (an end line, a close, an error) for this side.
bool socket_speaks(int socket) {
  pollfd p{socket, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Waits until `word` is no longer `seen`: spins (`spins` pauses, adapted),
// then sleeps in slices of `slice_ms`, looking at the socket between them;
// `socket` when the socket spoke, `time` when `budget_ms` (0: none) ran out.
enum class Until { changed, socket, time };
Until wait_change(std::atomic<uint32_t>& word, uint32_t seen, std::atomic<uint32_t>& asleep,
                  int socket, int budget_ms, int slice_ms, int& spins) {
  for (int i = 0; i < spins; ++i) {
    if (word.load(std::memory_order_acquire) != seen) {
      spins = spins * 2 < kMostSpins ? spins * 2 : kMostSpins;
      return Until::changed;
    }
    relax();
  }
  spins = spins / 2 > kFewestSpins ? spins / 2 : kFewestSpins;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    asleep.store(1, std::memory_order_seq_cst);
    if (word.load(std::memory_order_seq_cst) == seen) futex_wait(word, seen, slice_ms);
    asleep.store(0, std::memory_order_relaxed);
    if (word.load(std::memory_order_acquire) != seen) return Until::changed;
    if (socket_speaks(socket)) return Until::socket;
    if (budget_ms > 0 &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(budget_ms)) {
      return Until::time;
    }
  }
}

// What a wait that saw no change ends a call with.
SharedLink::Wait ended(Until until) {
  return until == Until::socket ? SharedLink::Wait::peer_gone : SharedLink::Wait::timeout;
}

}  // namespace

std::unique_ptr<SharedLink> SharedLink::create() {
  UniqueFd fd(
      static_cast<int>(syscall(SYS_memfd_create, "ec-ports", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
  if (!fd.valid() || ftruncate(fd.get(), sizeof(Shared)) != 0) return nullptr;
  // Its size is fixed for good: the server may rely on it.
  if (fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) return nullptr;
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return nullptr;
  return std::unique_ptr<SharedLink>(new SharedLink(std::move(fd), new (memory) Shared{}));
}

std::unique_ptr<SharedLink> SharedLink::attach(UniqueFd fd) {
  // Only a memory whose size can no longer change: one that shrank under
  // the mapping would end this process on its next access.
  struct stat info;
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) != sizeof(Shared)) {
    return nullptr;
  }
  const int seals = fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return nullptr;
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* shared = static_cast<Shared*>(memory);
  auto link = std::unique_ptr<SharedLink>(new SharedLink(std::move(fd), shared));
  link->seq_ = shared->request_seq.load(std::memory_order_acquire);
  return link;
}

SharedLink::~SharedLink() {
  munmap(shared_, sizeof(Shared));
}

SharedLink::Wait SharedLink::exchange(std::string_view requests, std::string& answers, int socket,
                                      int timeout_ms) {
  std::memcpy(shared_->request, requests.data(), requests.size());
  shared_->request_length = static_cast<uint32_t>(requests.size());
  const uint32_t answered = shared_->answer_seq.load(std::memory_order_relaxed);
  shared_->request_seq.store(++seq_, std::memory_order_seq_cst);
  if (shared_->server_asleep.load(std::memory_order_seq_cst)) futex_wake(shared_->request_seq);
  const Until until = wait_change(shared_->answer_seq, answered, shared_->client_asleep, socket,
                                  timeout_ms, 100, spins_);
  if (until != Until::changed) return ended(until);
  // The server's answers are in whole, whatever their length says.
  const uint32_t length = shared_->answer_length;
  answers.assign(shared_->answer, length <= kAnswerRoom ? length : 0);
  return Wait::done;
}

SharedLink::Wait SharedLink::next_batch(std::string_view& requests, int socket, int slice_ms) {
  const Until until = wait_change(shared_->request_seq, seq_, shared_->server_asleep, socket,
                                  slice_ms, slice_ms, spins_);
  if (until != Until::changed) return ended(until);
  seq_ = shared_->request_seq.load(std::memory_order_acquire);
  const uint32_t length = shared_->request_length;
  requests = std::string_view(shared_->request, length <= kRequestRoom ? length : 0);
  return Wait::done;
}

void SharedLink::answer(std::string_view answers) {
  const size_t length = answers.size() <= kAnswerRoom ? answers.size() : 0;
  std::memcpy(shared_->answer, answers.data(), length);
  shared_->answer_length = static_cast<uint32_t>(length);
  shared_->answer_seq.fetch_add(1, std::memory_order_seq_cst);
  if (shared_->client_asleep.load(std::memory_order_seq_cst)) futex_wake(shared_->answer_seq);
}

SendResult send_with_fd(int socket, const char* data, size_t length, int fd, std::string& error) {
  iovec io{const_cast<char*>(data), length};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
  ssize_t sent;
  do {
    sent = sendmsg(socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    error = std::strerror(errno);
    return errno == EAGAIN || errno == EWOULDBLOCK ? SendResult::stalled : SendResult::failed;
  }
  if (static_cast<size_t>(sent) == length) return SendResult::sent;
  return send_all(socket, data + sent, length - static_cast<size_t>(sent), error);
}

}  // namespace remote
