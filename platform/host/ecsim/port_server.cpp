#include "platform/host/ecsim/port_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/ports/remote_protocol.h"
#include "platform/host/ports/socket_io.h"

namespace ecsim {
namespace {

constexpr int kPollMs = 200;

bool stopping(const ServeOptions& options) {
  return options.stop != nullptr && *options.stop != 0;
}

void say(const ServeOptions& options, const std::string& line) {
  if (options.report) {
    options.report(line);
  } else {
    std::fprintf(stderr, "ecsim: %s\n", line.c_str());
  }
}

enum class SessionEnd { clean, malformed, stopped, io_error };

// Plays one client's lines on the target. Answers are collected and sent
// whenever the server is about to wait for more input: the client flushes
// before it waits, so it never waits for an answer still held here.
SessionEnd play_lines(int fd, ServeTarget& target, const ServeOptions& options,
                      std::string& answers) {
  host::LineReader reader(fd, host::remote::MAX_LINE);
  std::string error;
  uint64_t line_number = 0;
  for (;;) {
    if (reader.needs_input()) {
      if (!answers.empty()) {
        if (!host::write_all(fd, answers.data(), answers.size(), error)) {
          say(options, "client connection lost: " + error);
          return SessionEnd::io_error;
        }
        answers.clear();
      }
      while (!host::wait_readable(fd, kPollMs)) {
        if (stopping(options)) return SessionEnd::stopped;
      }
    }
    std::string_view line;
    switch (reader.next(line, error)) {
      case host::LineReader::Result::line:
        break;
      case host::LineReader::Result::end:
        return SessionEnd::clean;
      case host::LineReader::Result::truncated:
        say(options, "the client closed the connection in the middle of line " +
                         std::to_string(line_number + 1) + " \"" +
                         host::remote::quote_line(reader.pending()) + "\"; it was not played");
        return SessionEnd::malformed;
      case host::LineReader::Result::too_long:
        say(options,
            "line " + std::to_string(line_number + 1) + " from the client is longer than " +
                std::to_string(host::remote::MAX_LINE) + " characters; dropping the connection");
        return SessionEnd::malformed;
      case host::LineReader::Result::error:
        say(options, "client connection lost: " + error);
        return SessionEnd::io_error;
    }
    ++line_number;
    host::remote::Request request;
    std::string reason;
    if (!host::remote::parse_request(line, request, reason)) {
      say(options, "line " + std::to_string(line_number) + " from the client is malformed (" +
                       reason + "): \"" + host::remote::quote_line(line) +
                       "\"; dropping the connection");
      return SessionEnd::malformed;
    }
    switch (request.kind) {
      case host::remote::RequestKind::read:
        host::remote::append_answer(answers, target.read(request.port));
        break;
      case host::remote::RequestKind::write:
        target.write(request.port, request.value);
        break;
      case host::remote::RequestKind::pause:
        target.pause_us(request.micros);
        break;
      case host::remote::RequestKind::power_off:
        target.power_off();
        break;
    }
  }
}

SessionEnd run_session(int fd, ServeTarget& target, const ServeOptions& options) {
  std::string answers;
  SessionEnd end = play_lines(fd, target, options, answers);
  // Reads played before the session ended still get their answers.
  if (!answers.empty() && end != SessionEnd::io_error) {
    std::string ignored;
    host::write_all(fd, answers.data(), answers.size(), ignored);
  }
  return end;
}

}  // namespace

int serve(ServeTarget& target, const host::PortsAddress& address, const ServeOptions& options,
          std::string& error) {
  std::string bound;
  host::UniqueFd listener = host::listen_on(address, {options.allow_remote}, bound, error);
  if (!listener.valid()) return 2;
  if (options.on_listening) options.on_listening(bound);

  int status = 0;
  for (;;) {
    if (stopping(options)) break;
    if (!host::wait_readable(listener.get(), kPollMs)) continue;
    host::UniqueFd client(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    SessionEnd end = run_session(client.get(), target, options);
    if (end == SessionEnd::malformed) status = 1;
    // Save before closing: the client's wait for the close is its proof
    // that the machine on disk is up to date.
    if (!target.save(error)) {
      status = 2;
      break;
    }
    client.reset();
    say(options, end == SessionEnd::clean ? "client disconnected; machine saved"
                                          : "connection ended; machine saved");
    if (options.once || end == SessionEnd::stopped) break;
  }
  if (address.kind == host::PortsKind::unix_socket) unlink(address.path.c_str());
  return status;
}

}  // namespace ecsim
