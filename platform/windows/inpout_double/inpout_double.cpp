// Test double of the port driver library: the three exports of the real
// one. The port exports forward every access over the remote port protocol
// ("R pppp" answered by "vv", "W pppp vv") to the server named by the
// environment variable EC_PORTS (tcp:HOST:PORT), usually `ecsim serve`.
// Lines are written, split and parsed by the host builds' remote_protocol,
// so the double and the host client put the same bytes on the socket.
// Built in variants: the open check answering 1, answering 0
// (INPOUT_DOUBLE_DRIVER_CLOSED) or missing from the export table (its .def).
// winsock2.h must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

#include "remote/remote_protocol.h"

namespace {

// Exit status when the connection to the port server is lost (as the host
// builds' port backends use).
constexpr UINT EXIT_PORTS_FAILED = 74;
// Every wait on the server is bounded: EC_PORTS_TIMEOUT seconds (as the host
// builds' remote client), 60 by default.
constexpr unsigned long DEFAULT_TIMEOUT_S = 60;
constexpr unsigned long MAX_TIMEOUT_S = 86400;

// All state is plain data: nothing runs before DllMain. The line splitter
// is made at the connect and freed when the session ends.
struct Connection {
  SOCKET socket = INVALID_SOCKET;
  bool winsock_started = false;
  char out[8192];
  size_t out_length = 0;
  remote::LineSplitter* lines = nullptr;
  char address[256];
  unsigned long timeout_s = DEFAULT_TIMEOUT_S;
};
Connection connection;

[[noreturn]] void fail(const char* what, const char* detail) {
  fprintf(stderr, "inpout32 test double: EC_PORTS=%s: %s%s%s\n", connection.address, what,
          detail[0] != '\0' ? ": " : "", detail);
  fflush(stderr);
  ExitProcess(EXIT_PORTS_FAILED);
}

bool timed_out() {
  return WSAGetLastError() == WSAETIMEDOUT;
}

[[noreturn]] void fail_silent_server() {
  char what[64];
  snprintf(what, sizeof what, "the port server did not answer within %lu s", connection.timeout_s);
  fail(what, "");
}

void read_timeout_setting() {
  const char* value = getenv("EC_PORTS_TIMEOUT");
  if (value == nullptr || value[0] == '\0') return;
  char* end = nullptr;
  const unsigned long seconds = strtoul(value, &end, 10);
  if (value[0] < '0' || value[0] > '9' || *end != '\0' || seconds < 1 || seconds > MAX_TIMEOUT_S) {
    fail("EC_PORTS_TIMEOUT must be a whole number of seconds from 1 to 86400, not", value);
  }
  connection.timeout_s = seconds;
}

void send_all(const char* data, size_t length) {
  while (length > 0) {
    const int sent = send(connection.socket, data, static_cast<int>(length), 0);
    if (sent <= 0 && timed_out()) fail_silent_server();
    if (sent <= 0) fail("connection to the port server lost", "send failed");
    data += sent;
    length -= static_cast<size_t>(sent);
  }
}

void flush() {
  if (connection.out_length == 0) return;
  send_all(connection.out, connection.out_length);
  connection.out_length = 0;
}

void append(const std::string& line) {
  if (connection.out_length + line.size() > sizeof connection.out) flush();
  memcpy(connection.out + connection.out_length, line.data(), line.size());
  connection.out_length += line.size();
}

// Connects on first use: "tcp:HOST:PORT", HOST possibly in brackets.
void connect_once() {
  if (connection.socket != INVALID_SOCKET) return;
  const char* value = getenv("EC_PORTS");
  snprintf(connection.address, sizeof connection.address, "%s", value != nullptr ? value : "");
  if (value == nullptr || strncmp(value, "tcp:", 4) != 0) {
    fail("not a tcp:HOST:PORT address", "");
  }
  char host[200];
  const char* rest = value + 4;
  const char* colon = strrchr(rest, ':');
  if (colon == nullptr || colon == rest || colon[1] == '\0' ||
      static_cast<size_t>(colon - rest) >= sizeof host) {
    fail("not a tcp:HOST:PORT address", "");
  }
  memcpy(host, rest, static_cast<size_t>(colon - rest));
  host[colon - rest] = '\0';
  if (host[0] == '[') {  // [v6-address]
    const size_t length = strlen(host);
    if (length < 3 || host[length - 1] != ']') fail("not a tcp:HOST:PORT address", "");
    memmove(host, host + 1, length - 2);
    host[length - 2] = '\0';
  }

  read_timeout_setting();
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) fail("winsock did not start", "");
  connection.winsock_started = true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, colon + 1, &hints, &found) != 0 || found == nullptr) {
    fail("cannot resolve the address", "");
  }
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      connection.socket = s;
      break;
    }
    closesocket(s);
  }
  freeaddrinfo(found);
  if (connection.socket == INVALID_SOCKET) fail("cannot connect to the port server", "");
  const DWORD timeout_ms = static_cast<DWORD>(connection.timeout_s * 1000);
  setsockopt(connection.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
             sizeof timeout_ms);
  setsockopt(connection.socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout_ms),
             sizeof timeout_ms);
  BOOL on = TRUE;  // every read is a round trip: send it at once
  setsockopt(connection.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
             sizeof on);
  connection.lines = new remote::LineSplitter();
}

// One answer line of the server, without its '\n'.
std::string_view read_line() {
  std::string_view line;
  for (;;) {
    switch (connection.lines->next(line)) {
      case remote::LineSplitter::Next::line:
        return line;
      case remote::LineSplitter::Next::too_long:
        fail("the server sent an over-long line", "");
      case remote::LineSplitter::Next::more:
        break;
    }
    char chunk[256];
    const int got = recv(connection.socket, chunk, sizeof chunk, 0);
    if (got == 0) fail("connection to the port server lost", "the server closed the connection");
    if (got < 0 && timed_out()) fail_silent_server();
    if (got < 0) fail("connection to the port server lost", "receive failed");
    connection.lines->append(chunk, static_cast<size_t>(got));
  }
}

uint8_t parse_answer(std::string_view line) {
  std::string_view text;
  // "E text": the server ends the session (busy, idle, stopping).
  if (remote::parse_end(line, text)) {
    fail("the port server ended the session", std::string(text).c_str());
  }
  uint8_t value = 0;
  std::string reason;
  if (!remote::parse_answer(line, value, reason)) {
    fail("bad answer from the port server", std::string(line).c_str());
  }
  return value;
}

// Ends the session as the protocol asks: flush, shut the sending side, read
// until the server closes (it has saved the machine by then).
void end_session() {
  if (connection.socket == INVALID_SOCKET) return;
  flush();
  shutdown(connection.socket, SD_SEND);
  char sink[256];
  while (recv(connection.socket, sink, sizeof sink, 0) > 0) {
  }
  closesocket(connection.socket);
  connection.socket = INVALID_SOCKET;
  delete connection.lines;
  connection.lines = nullptr;
  if (connection.winsock_started) WSACleanup();
  connection.winsock_started = false;
}

}  // namespace

// The variant without port exports keeps the functions but exports only
// the open check, as a driver library of another version might.
#ifdef INPOUT_DOUBLE_NO_PORT_EXPORTS
#define PORT_EXPORT
#else
#define PORT_EXPORT __declspec(dllexport)
#endif

extern "C" {

PORT_EXPORT UCHAR WINAPI DlPortReadPortUchar(USHORT port) {
  connect_once();
  std::string line;
  remote::append_read(line, port);
  append(line);
  flush();
  return parse_answer(read_line());
}

PORT_EXPORT void WINAPI DlPortWritePortUchar(USHORT port, UCHAR value) {
  connect_once();
  std::string line;
  remote::append_write(line, port, value);
  append(line);
}

#ifndef INPOUT_DOUBLE_NO_OPEN_CHECK
__declspec(dllexport) BOOL WINAPI IsInpOutDriverOpen() {
#ifdef INPOUT_DOUBLE_DRIVER_CLOSED
  return 0;
#else
  return 1;
#endif
}
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) end_session();
  return TRUE;
}

}  // extern "C"
