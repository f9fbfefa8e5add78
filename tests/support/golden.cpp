/*
 * Reads golden screens from disk into the structures that tests compare with, and turns character
 * codes back into UTF-8 for printing. Both loaders take their lines from one reader, which drops
 * blank lines and comments, and throw on content they reject, so the caller never gets a
 * half-filled screen. The rows of a text screen are first gathered by kind and number and joined
 * into cells at the end, so its lines may come in any order. One small table serves both
 * directions of the character conversion.
 */
#include "support/golden.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace support::golden {

namespace {

// The characters a golden screen may hold besides printable ASCII: code page 437 byte and its
// UTF-8 spelling. Kept here on its own, not taken from the program's code page table.
struct Frame {
  std::uint8_t code;
  const char* utf8;
};
constexpr Frame kFrame[] = {
    {176, "\u2591"}, {196, "\u2500"}, {186, "\u2551"}, {205, "\u2550"},
    {201, "\u2554"}, {187, "\u2557"}, {200, "\u255a"}, {188, "\u255d"},
};

// Must not return: Hex ends in a call to it without a return value, and the loaders index their
// data right after a check that ends here.
[[noreturn]] void Malformed(const std::string& where, const std::string& what) {
  throw std::runtime_error("golden screen " + where + ": " + what);
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  if (!file) Malformed(path, "cannot be read");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    // "#" alone or with a blank opens a comment; a bitmap row may begin with a lit pixel.
    if (line.empty() || line == "#" || line.rfind("# ", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

// The 80 cells of a character line as code page 437 bytes.
std::string Cp437(const std::string& utf8, const std::string& where) {
  std::string out;
  // The loop has no step of its own: a plain character moves i by one byte, a frame character by
  // the length of its spelling.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    bool known = false;
    for (const Frame& f : kFrame) {
      const std::string spelled = f.utf8;
      if (utf8.compare(i, spelled.size(), spelled) == 0) {
        out += static_cast<char>(f.code);
        i += spelled.size();
        known = true;
        break;
      }
    }
    if (!known) Malformed(where, "a character no screen holds");
  }
  return out;
}

// Takes upper case only; a lower-case "a" to "f" is rejected like any other character.
int Hex(char c, const std::string& where) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  Malformed(where, "an attribute digit that is not hexadecimal");
}

}  // namespace

std::string Utf8Of(std::uint8_t code) {
  for (const Frame& f : kFrame) {
    if (f.code == code) return f.utf8;
  }
  if (code >= 0x20 && code < 0x7F) return std::string(1, static_cast<char>(code));
  return "?";
}

std::string Folder() {
  return TELSKAR_GOLDEN_DIR;
}

TextScreen LoadText(const std::string& name) {
  const std::string path = Folder() + "/" + name + ".screen";
  TextScreen screen;
  bool have_buffer = false, have_cursor = false;
  std::map<char, std::map<int, std::string>> rows;  // 'c', 'f', 'b' -> row -> 80 cells
  for (const std::string& line : Lines(path)) {
    std::istringstream words(line);
    std::string head;
    words >> head;
    if (head == "buffer") {
      std::string which;
      words >> which;
      if (which != "colour" && which != "mono") Malformed(path, "buffer colour or mono");
      screen.buffer = which == "mono" ? Buffer::kMono : Buffer::kColour;
      have_buffer = true;
    } else if (head == "cursor") {
      std::vector<std::string> f;
      for (std::string w; words >> w;) f.push_back(w);
      if (f.size() == 1 && f[0] == "hidden") {
        // An empty Cursor keeps row and column unset, which differs from a hidden cursor with a
        // known place in the next case.
        screen.cursor = Cursor{};
      } else if (f.size() == 3 && f[2] == "hidden") {
        screen.cursor = Cursor{std::stoi(f[0]), std::stoi(f[1]), false, 0, 0};
      } else if (f.size() == 5 && f[2] == "visible") {
        screen.cursor =
            Cursor{std::stoi(f[0]), std::stoi(f[1]), true, std::stoi(f[3]), std::stoi(f[4])};
      } else {
        Malformed(path, "cursor ROW COL hidden, or ROW COL visible START STOP");
      }
      have_cursor = true;
    } else {
      std::string kind;
      words >> kind;
      // The first and the last bar enclose the cells, so a cell may itself hold '|'. With a single
      // bar both positions are equal, which the check below refuses.
      const std::size_t open = line.find('|'), close = line.rfind('|');
      if (kind.size() != 1 || std::string("cfb").find(kind[0]) == std::string::npos ||
          open == std::string::npos || close <= open) {
        Malformed(path, "a line that is no row: " + line);
      }
      const int row = std::stoi(head);
      std::string cells = line.substr(open + 1, close - open - 1);
      // Has to come before the length check, since a row with frame characters is longer than 80
      // bytes until it is converted.
      if (kind[0] == 'c') cells = Cp437(cells, path);
      if (row < 1 || row > 25 || cells.size() != 80 || rows[kind[0]].contains(row)) {
        Malformed(path, "row " + head + " is not 80 cells, once");
      }
      rows[kind[0]][row] = cells;
    }
  }
  if (!have_buffer || !have_cursor) Malformed(path, "no buffer or no cursor line");
  // All three kinds of a row are checked before its cells are read, because rows[kind][row] would
  // quietly create an empty string for a missing one.
  for (int row = 1; row <= 25; ++row) {
    for (const char kind : {'c', 'f', 'b'}) {
      if (!rows[kind].contains(row)) Malformed(path, "row " + std::to_string(row) + " missing");
    }
    for (int k = 0; k < 80; ++k) {
      Cell& cell = screen.cells[(row - 1) * 80 + k];
      cell.character = static_cast<std::uint8_t>(rows['c'][row][k]);
      // Background is the high digit and foreground the low one: '1' in the b row and 'E' in the f
      // row give 1 * 16 + 14 = 0x1E.
      cell.attribute = static_cast<std::uint8_t>(Hex(rows['b'][row][k], path) * 16 +
                                                 Hex(rows['f'][row][k], path));
    }
  }
  return screen;
}

Bitmap LoadBitmap(const std::string& name) {
  const std::string path = Folder() + "/" + name + ".bits";
  const std::vector<std::string> lines = Lines(path);
  // The heading and 200 rows make 201, counted after Lines has dropped blanks and comments.
  if (lines.size() != 201 || lines[0] != "bitmap 640 200") {
    Malformed(path, "not 'bitmap 640 200' and 200 rows");
  }
  Bitmap bits(16000, 0);
  for (int y = 0; y < 200; ++y) {
    const std::string& row = lines[y + 1];
    if (row.size() != 640) Malformed(path, "a row that is not 640 pixels");
    for (int x = 0; x < 640; ++x) {
      if (row[x] != '#' && row[x] != '.') Malformed(path, "a pixel that is neither # nor .");
      // Pixel x = 10 lies in byte 1 of its row, with the mask 0x80 >> 2 = 0x20.
      if (row[x] == '#') bits[y * 80 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return bits;
}

std::vector<std::string> RowsUtf8(const TextScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 25; ++row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) text += Utf8Of(screen.at(row, column).character);
    rows.push_back(text);
  }
  return rows;
}

}  // namespace support::golden
