// The bound of the terminal's timings: a minimal writer of the program's own bytes. It takes the
// terminal as the program does (raw mode), then plays a script: each piece written in one
// write, and between pieces the waits the program must make too: for the answer to a DA1 query
// (the start-up probe's round trips, which may not be skipped) or for a key. Nothing else: no
// terminfo, no screen, no encoding, only the C library.
//
//   replay_writer SCRIPT
//
// SCRIPT holds records of a kind byte, a length (4 bytes, little-endian) and that many bytes:
//   'W' the bytes, written in one write;
//   'A' wait for the answer to DA1 (CSI ? ... c), whatever comes before it;
//   'K' wait for one byte (a key).
// It ends after the last record, or when standard input closes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::vector<char> ReadAll(const char* path) {
  std::vector<char> data;
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return data;
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    data.insert(data.end(), buffer, buffer + n);
  close(fd);
  return data;
}

bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the end of a DA1 answer: CSI ? then parameters and 'c'.
bool AwaitDeviceAttributes() {
  int state = 0;  // 0 nothing, 1 ESC, 2 CSI, 3 CSI ?
  char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\x1b') {
        state = 1;
      } else if (state == 1) {
        state = c == '[' ? 2 : 0;
      } else if (state == 2) {
        state = c == '?' ? 3 : 0;
      } else if (state == 3) {
        if (c == 'c') return true;
        if (!((c >= '0' && c <= '9') || c == ';')) state = 0;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_writer SCRIPT\n");
    return 2;
  }
  const std::vector<char> script = ReadAll(argv[1]);
  termios original{};
  const bool tty = tcgetattr(STDIN_FILENO, &original) == 0;
  if (tty) {
    termios raw = original;
    cfmakeraw(&raw);
    raw.c_oflag = original.c_oflag;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int status = 0;
  for (std::size_t at = 0; at + 5 <= script.size();) {
    const char kind = script[at];
    std::uint32_t length = 0;
    std::memcpy(&length, &script[at + 1], 4);
    at += 5;
    if (at + length > script.size()) {
      status = 2;
      break;
    }
    bool ok = true;
    if (kind == 'W') {
      ok = WriteAll(&script[at], length);
    } else if (kind == 'A') {
      ok = AwaitDeviceAttributes();
    } else if (kind == 'K') {
      char key = 0;
      ok = read(STDIN_FILENO, &key, 1) == 1;
    }
    at += length;
    if (!ok) break;
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &original);
  return status;
}
