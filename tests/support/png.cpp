#include "support/png.h"

#include <zlib.h>

#include <cstdio>

namespace display {
namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(picture.height) * (1 + 3 * picture.width));
  for (int y = 0; y < picture.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.At(x, y);
      raw.push_back(c.r);
      raw.push_back(c.g);
      raw.push_back(c.b);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  const int status = compress2(packed.data(), &packed_size, raw.data(),
                               static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
  // compressBound guarantees the room; anything else is a broken zlib.
  if (status != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(picture.width));
  PutU32(header, static_cast<std::uint32_t>(picture.height));
  header.insert(header.end(),
                {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  const std::vector<std::uint8_t> bytes = EncodePng(picture);
  if (bytes.empty()) {
    if (error != nullptr) *error = "the picture could not be compressed";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    if (error != nullptr) *error = "cannot open " + path + " for writing";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A full disk may show only when the file is closed.
  if (std::fclose(file) != 0 || !written) {
    if (error != nullptr) *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteScreenPng(const Machine& machine, const std::string& path, std::string* error) {
  const Picture picture = Render(machine, BlinkPhase{});
  // About the size of a window on a desktop, so the factors come out as the window's would.
  constexpr int kAreaW = 1600;
  constexpr int kAreaH = 1200;
  const Scale scale = ChooseScale(kAreaW, kAreaH, picture.width, picture.height);
  // An area of just the enlarged picture: Compose gives it those factors again, with no border.
  return WritePng(
      Compose(picture, BorderColor(machine), picture.width * scale.x, picture.height * scale.y),
      path, error);
}

}  // namespace display
