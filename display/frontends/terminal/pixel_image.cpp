#include "display/frontends/terminal/pixel_image.h"

#include <zlib.h>
#include <zopfli/zopfli.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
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

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (const std::size_t rest = size - i; rest > 0) {
    const std::uint32_t v = (data[i] << 16) | (rest == 2 ? data[i + 1] << 8 : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += rest == 2 ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// The bytes of a kitty image as they are made, sent on in chunks of kKittyChunkBytes of base64
// (3,072 bytes each); the last chunk, with m=0, always has some.
class KittyChunks {
 public:
  KittyChunks(std::string& out, std::string keys) : out_(out), keys_(std::move(keys)) {}
  void Put(const std::uint8_t* data, std::size_t size) {
    pending_.insert(pending_.end(), data, data + size);
    std::size_t at = 0;
    while (pending_.size() - at > kRawBytes) {
      Send(pending_.data() + at, kRawBytes, /*last=*/false);
      at += kRawBytes;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void Finish() { Send(pending_.data(), pending_.size(), /*last=*/true); }

 private:
  static constexpr std::size_t kRawBytes = kKittyChunkBytes / 4 * 3;
  void Send(const std::uint8_t* data, std::size_t size, bool last) {
    // The keys go with the first chunk; the others say only whether more follows (and, again,
    // that no reply is wanted).
    std::string keys = first_ ? keys_ + ',' : std::string();
    keys += last ? "m=0" : "m=1";
    if (!first_) keys += ",q=2";
    first_ = false;
    payload_.clear();
    AppendBase64(payload_, data, size);
    out_ += KittyChunk(keys, payload_);
  }
  std::string& out_;
  std::string keys_;
  std::string payload_;
  std::vector<std::uint8_t> pending_;
  bool first_ = true;
};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One PNG chunk: its length, type, data and the CRC-32 of type and data.
void PutPngChunk(KittyChunks& sink, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
  std::vector<std::uint8_t> head;
  PutBigEndian(head, static_cast<std::uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, head.data() + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  sink.Put(head.data(), head.size());
  if (size > 0) sink.Put(data, size);
  std::vector<std::uint8_t> tail;
  PutBigEndian(tail, static_cast<std::uint32_t>(crc));
  sink.Put(tail.data(), tail.size());
}

// The deflate stream of the picture's rows, cut into IDAT chunks of this many bytes as it comes.
constexpr std::size_t kIdatBytes = 16384;

class IdatStream {
 public:
  explicit IdatStream(KittyChunks& sink) : sink_(sink), buffer_(kIdatBytes) {
    // Best compression, the largest window and state: the picture is mostly long repeats. Only
    // a lack of memory fails here (the arguments are fixed), and is reported as such.
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    Reset();
  }
  ~IdatStream() { deflateEnd(&stream_); }
  IdatStream(const IdatStream&) = delete;
  IdatStream& operator=(const IdatStream&) = delete;

  void Put(const std::vector<std::uint8_t>& bytes) { Run(bytes.data(), bytes.size(), Z_NO_FLUSH); }
  void Finish() {
    Run(nullptr, 0, Z_FINISH);
    const std::size_t held = kIdatBytes - stream_.avail_out;
    if (held > 0) PutPngChunk(sink_, "IDAT", buffer_.data(), held);
  }

 private:
  void Reset() {
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(kIdatBytes);
  }
  void Run(const std::uint8_t* data, std::size_t size, int flush) {
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int status = deflate(&stream_, flush);
      if (stream_.avail_out == 0) {
        PutPngChunk(sink_, "IDAT", buffer_.data(), kIdatBytes);
        Reset();
        continue;
      }
      if (flush == Z_FINISH ? status == Z_STREAM_END : stream_.avail_in == 0) return;
    }
  }
  KittyChunks& sink_;
  std::vector<std::uint8_t> buffer_;
  z_stream stream_{};
};

// Up to this many bytes of scan lines the picture is held whole and deflated by Zopfli, whose
// search packs it about a tenth smaller than zlib's best, in tens of milliseconds once for each
// size (the pixel screen keeps the image); larger pictures (an 8K terminal's) would take
// seconds, and go through zlib row by row without a copy of the whole.
constexpr std::size_t kZopfliScanLineBytes = 64 * 1024;

// The picture's scan lines deflated by Zopfli into one zlib stream, in IDAT chunks.
void PutZopfliIdat(KittyChunks& sink, const std::vector<std::uint8_t>& lines) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = 1;
  unsigned char* packed = nullptr;
  std::size_t packed_size = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, lines.data(), lines.size(), &packed, &packed_size);
  if (packed == nullptr) throw std::bad_alloc();
  for (std::size_t at = 0; at < packed_size; at += kIdatBytes) {
    PutPngChunk(sink, "IDAT", packed + at, std::min(kIdatBytes, packed_size - at));
  }
  std::free(packed);  // NOLINT(cppcoreguidelines-no-malloc): Zopfli's own allocation
}

}  // namespace

std::string EncodeSixel(const Bitplane& bitmap, Scale scale, Rgb off, Rgb on, SixelPlanes planes) {
  const int width = bitmap.width_px * scale.x;
  const int height = bitmap.height_px * scale.y;
  // P2 = 1: pixels the image does not paint keep what is there. With the lit pixels alone
  // (kLitOnly) colour register 0 is never defined nor chosen, so the 0 pixels show only what is
  // under them: that is safe only because the pixel screen erases every cell the image covers
  // in exactly black first, and the 0 pixels are that black. An encoder that sends P2 = 0 (the
  // 0 pixels painted in the background colour, which terminals choose differently) must define
  // register 0 as black, as kBoth does.
  std::string out =
      SixelStart("0;1;0") + "\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  const bool both = planes == SixelPlanes::kBoth;
  if (both) AppendRegister(out, 0, off);
  AppendRegister(out, 1, on);
  // A definition chooses nothing; the lit colour alone is chosen once and stays so from band
  // to band.
  if (!both) out += "#1";
  const int first_colour = both ? 0 : 1;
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
    bool band_started = false;
    for (int colour = first_colour; colour < 2; ++colour) {
      auto value = [&](int x) {
        const std::uint8_t ones = band[static_cast<std::size_t>(x)];
        return static_cast<std::uint8_t>(colour == 1 ? ones : all & ~ones);
      };
      // Trailing empty sixels are left out; a colour with none at all is skipped.
      int end = bitmap.width_px;
      while (end > 0 && value(end - 1) == 0) --end;
      if (end == 0) continue;
      if (band_started) out += '$';
      band_started = true;
      if (both) out += '#' + std::to_string(colour);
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
  std::string out;
  KittyChunks sink(out, "a=T,f=100,i=" + std::to_string(image_id) + ",p=1,q=2,C=1");
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  sink.Put(kSignature, sizeof kSignature);
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  // One bit a pixel, palette colour; deflate, the adaptive filters, no interlace.
  header.insert(header.end(), {1, 3, 0, 0, 0});
  PutPngChunk(sink, "IHDR", header.data(), header.size());
  const std::uint8_t palette[] = {off.r, off.g, off.b, on.r, on.g, on.b};
  PutPngChunk(sink, "PLTE", palette, sizeof palette);
  // Each source row widened once into a filtered scan line (filter 0, none); the rows that
  // repeat it below take filter 2 (the row above), all zeros.
  const std::size_t line_bytes = 1 + (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> line(line_bytes);
  std::vector<std::uint8_t> repeat(line_bytes, 0);
  repeat[0] = 2;
  const bool whole = line_bytes * static_cast<std::size_t>(height) <= kZopfliScanLineBytes;
  std::vector<std::uint8_t> lines;  // the whole picture's scan lines, for Zopfli
  std::optional<IdatStream> idat;   // else zlib's stream, row by row
  if (whole) {
    lines.reserve(line_bytes * static_cast<std::size_t>(height));
  } else {
    idat.emplace(sink);
  }
  const auto put = [&](const std::vector<std::uint8_t>& scan_line) {
    if (whole) {
      lines.insert(lines.end(), scan_line.begin(), scan_line.end());
    } else {
      idat->Put(scan_line);
    }
  };
  for (int y = 0; y < bitmap.height_px; ++y) {
    std::fill(line.begin(), line.end(), 0);
    for (int x = 0; x < width; ++x) {
      if (bitmap.At(x / scale.x, y)) {
        line[1 + static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    put(line);
    for (int i = 1; i < scale.y; ++i) put(repeat);
  }
  if (whole) {
    PutZopfliIdat(sink, lines);
  } else {
    idat->Finish();
  }
  PutPngChunk(sink, "IEND", nullptr, 0);
  sink.Finish();
  return out;
}

std::string DeleteKittyImage(int image_id) {
  return KittyCommand("a=d,d=I,i=" + std::to_string(image_id) + ",q=2");
}

}  // namespace display::terminal
