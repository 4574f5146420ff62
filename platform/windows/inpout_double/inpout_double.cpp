// Test double of the port driver library: the three exports of the real
// one. The port exports forward every access over the remote port protocol
// ("R pppp" answered by "vv", "W pppp vv") to the server named by the
// environment variable EC_PORTS (tcp:HOST:PORT), usually `ecsim serve`.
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

namespace {

// Exit status when the connection to the port server is lost (as the host
// builds' port backends use).
constexpr UINT EXIT_PORTS_FAILED = 74;
// Every wait on the server is bounded: EC_PORTS_TIMEOUT seconds (as the host
// builds' remote client), 60 by default.
constexpr unsigned long DEFAULT_TIMEOUT_S = 60;
constexpr unsigned long MAX_TIMEOUT_S = 86400;

// All state is plain data: nothing runs before DllMain.
struct Connection {
  SOCKET socket = INVALID_SOCKET;
  bool winsock_started = false;
  char out[8192];
  size_t out_length = 0;
  char in[256];
  size_t in_start = 0;
  size_t in_length = 0;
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

void append(const char* line) {
  const size_t length = strlen(line);
  if (connection.out_length + length > sizeof connection.out) flush();
  memcpy(connection.out + connection.out_length, line, length);
  connection.out_length += length;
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
}

// One answer line of the server, without its '\n'.
const char* read_line() {
  for (;;) {
    for (size_t i = connection.in_start; i < connection.in_length; ++i) {
      if (connection.in[i] == '\n') {
        connection.in[i] = '\0';
        const char* line = connection.in + connection.in_start;
        connection.in_start = i + 1;
        return line;
      }
    }
    // Keep the unfinished part at the front, then read more.
    const size_t pending = connection.in_length - connection.in_start;
    memmove(connection.in, connection.in + connection.in_start, pending);
    connection.in_start = 0;
    connection.in_length = pending;
    if (pending >= sizeof connection.in - 1) fail("the server sent an over-long line", "");
    const int got = recv(connection.socket, connection.in + pending,
                         static_cast<int>(sizeof connection.in - 1 - pending), 0);
    if (got == 0) fail("connection to the port server lost", "the server closed the connection");
    if (got < 0 && timed_out()) fail_silent_server();
    if (got < 0) fail("connection to the port server lost", "receive failed");
    connection.in_length += static_cast<size_t>(got);
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint8_t parse_answer(const char* line) {
  // "E text": the server ends the session (busy, idle, stopping).
  if (line[0] == 'E' && line[1] == ' ') fail("the port server ended the session", line + 2);
  const size_t length = strlen(line);
  int value = 0;
  for (size_t i = 0; i < length; ++i) {
    const int digit = hex_digit(line[i]);
    if (digit < 0) {
      value = -1;
      break;
    }
    value = value * 16 + digit;
  }
  if (length < 1 || length > 2 || value < 0) fail("bad answer from the port server", line);
  return static_cast<uint8_t>(value);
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
  if (connection.winsock_started) WSACleanup();
  connection.winsock_started = false;
}

}  // namespace

extern "C" {

__declspec(dllexport) UCHAR WINAPI DlPortReadPortUchar(USHORT port) {
  connect_once();
  char line[32];
  snprintf(line, sizeof line, "R %04x\n", static_cast<unsigned>(port));
  append(line);
  flush();
  return parse_answer(read_line());
}

__declspec(dllexport) void WINAPI DlPortWritePortUchar(USHORT port, UCHAR value) {
  connect_once();
  char line[32];
  snprintf(line, sizeof line, "W %04x %02x\n", static_cast<unsigned>(port),
           static_cast<unsigned>(value));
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
