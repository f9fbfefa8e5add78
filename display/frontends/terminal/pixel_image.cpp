#include "display/frontends/terminal/pixel_image.h"

#include <zlib.h>

#include <cassert>
#include <vector>

#include "display/frontends/terminal/sequences.h"

namespace display::terminal {
namespace {

// A colour register's value in sixel's percent scale, rounded.
int Percent(std::uint8_t level) {
  return (level * 100 + 127) / 255;
}

void AppendRegister(std::string& out, int index, Rgb colour) {
  out += '#' + std::to_string(index) + ";2;" + std::to_string(Percent(colour.r)) + ';' +
         std::to_string(Percent(colour.g)) + ';' + std::to_string(Percent(colour.b));
}

// A run of `count` equal sixel characters: repeated as they are while that is no longer than
// the repeat introducer.
void AppendRun(std::string& out, char sixel, int count) {
  if (count <= 3) {
    out.append(static_cast<std::size_t>(count), sixel);
  } else {
    out += '!' + std::to_string(count) + sixel;
  }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<std::uint8_t>& data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (const std::size_t rest = data.size() - i; rest > 0) {
    const std::uint32_t v = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string EncodeSixel(const Bitplane& bitmap, Scale scale, Rgb off, Rgb on) {
  const int width = bitmap.width_px * scale.x;
  const int height = bitmap.height_px * scale.y;
  // P2 = 1: pixels the image does not paint keep what is there; it paints every one anyway.
  std::string out =
      SixelStart("0;1;0") + "\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  AppendRegister(out, 0, off);
  AppendRegister(out, 1, on);
  // Per band of six device rows, each source column's sixel for the 1 pixels; the 0 pixels'
  // sixel is its complement within the rows the band has.
  std::vector<std::uint8_t> band(static_cast<std::size_t>(bitmap.width_px));
  for (int top = 0; top < height; top += 6) {
    const int rows = std::min(6, height - top);
    const std::uint8_t all = static_cast<std::uint8_t>((1 << rows) - 1);
    std::fill(band.begin(), band.end(), 0);
    for (int r = 0; r < rows; ++r) {
      const int y = (top + r) / scale.y;
      for (int x = 0; x < bitmap.width_px; ++x) {
        if (bitmap.At(x, y)) band[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1 << r);
      }
    }
    if (top > 0) out += '-';
    bool first_colour = true;
    for (int colour = 0; colour < 2; ++colour) {
      auto value = [&](int x) {
        const std::uint8_t ones = band[static_cast<std::size_t>(x)];
        return static_cast<std::uint8_t>(colour == 1 ? ones : all & ~ones);
      };
      // Trailing empty sixels are left out; a colour with none at all is skipped.
      int end = bitmap.width_px;
      while (end > 0 && value(end - 1) == 0) --end;
      if (end == 0) continue;
      if (!first_colour) out += '$';
      first_colour = false;
      out += '#' + std::to_string(colour);
      int x = 0;
      while (x < end) {
        const std::uint8_t v = value(x);
        int run = 1;
        while (x + run < end && value(x + run) == v) ++run;
        AppendRun(out, static_cast<char>(63 + v), run * scale.x);
        x += run;
      }
    }
  }
  out += kStringTerminator;
  return out;
}

std::string EncodeKitty(const Bitplane& bitmap, Scale scale, Rgb off, Rgb on, int image_id) {
  const int width = bitmap.width_px * scale.x;
  const int height = bitmap.height_px * scale.y;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  std::vector<std::uint8_t> row;
  for (int y = 0; y < bitmap.height_px; ++y) {
    row.clear();
    for (int x = 0; x < bitmap.width_px; ++x) {
      const Rgb c = bitmap.At(x, y) ? on : off;
      for (int i = 0; i < scale.x; ++i) row.insert(row.end(), {c.r, c.g, c.b});
    }
    for (int i = 0; i < scale.y; ++i) rgb.insert(rgb.end(), row.begin(), row.end());
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> packed(packed_size);
  const int status = compress2(packed.data(), &packed_size, rgb.data(),
                               static_cast<uLong>(rgb.size()), Z_BEST_COMPRESSION);
  // compressBound guarantees the room; anything else is a broken zlib.
  assert(status == Z_OK);
  (void)status;
  packed.resize(packed_size);
  const std::string payload = Base64(packed);

  std::string out;
  const std::string header = "a=T,f=24,o=z,s=" + std::to_string(width) +
                             ",v=" + std::to_string(height) + ",i=" + std::to_string(image_id) +
                             ",p=1,q=2,C=1";
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kKittyChunkBytes) {
    const bool last = at + kKittyChunkBytes >= payload.size();
    // The keys go with the first chunk; the others say only whether more follows (and, again,
    // that no reply is wanted).
    std::string keys = at == 0 ? header + ',' : std::string();
    keys += last ? "m=0" : "m=1";
    if (at != 0) keys += ",q=2";
    out += KittyChunk(keys, std::string_view(payload).substr(at, kKittyChunkBytes));
    if (last) break;
  }
  return out;
}

std::string DeleteKittyImage(int image_id) {
  return KittyCommand("a=d,d=I,i=" + std::to_string(image_id) + ",q=2");
}

}  // namespace display::terminal
