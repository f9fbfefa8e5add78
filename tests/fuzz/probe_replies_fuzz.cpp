// The start-up probe's reply reader with any bytes, cut into any pieces: how the bytes are cut
// makes no difference to the keys passed on or the replies noted, no byte is passed on twice,
// and the decision and the picture's fit that follow from any replies are well formed.
#include <cstdint>
#include <string>

#include "display/frontends/terminal/graphics_probe.h"
#include "fuzz_support.h"

namespace {

using display::terminal::Decide;
using display::terminal::FitPicture;
using display::terminal::GraphicsOption;
using display::terminal::PixelProtocol;
using display::terminal::PixelSize;
using display::terminal::ReplyReader;
using display::terminal::TerminalReplies;

// Compares field by field, so a field of the replies that isn't listed here could differ between
// the two runs unnoticed.
bool SameReplies(const TerminalReplies& a, const TerminalReplies& b) {
  return a.device_attribute_replies == b.device_attribute_replies &&
         a.device_attributes == b.device_attributes && a.kitty_graphics_ok == b.kitty_graphics_ok &&
         a.kitty_keyboard == b.kitty_keyboard && a.kitty_keyboard_flags == b.kitty_keyboard_flags &&
         a.synchronized_output == b.synchronized_output && a.text_area == b.text_area &&
         a.sixel_area == b.sixel_area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  telskar_fuzz::Reader in(data, size);
  // Byte 0 seeds the cutting and byte 1 picks the option; both read as zero when the input is too
  // short.
  const std::uint8_t cut_seed = in.U8();
  const auto option = static_cast<GraphicsOption>(in.U8() % 4);
  // With 5 input bytes this holds the last 3; with 1 it is empty and its pointer stops at the end
  // of the data.
  const std::string bytes(reinterpret_cast<const char*>(data) + (size > 2 ? 2 : size),
                          size > 2 ? size - 2 : 0);

  ReplyReader whole;
  std::string whole_keys;
  whole.Feed(bytes, whole_keys);
  whole.Flush(whole_keys);
  FUZZ_CHECK(whole_keys.size() <= bytes.size(), "%zu key bytes out of %zu", whole_keys.size(),
             bytes.size());

  ReplyReader cut;
  std::string cut_keys;
  std::uint32_t state = cut_seed;
  for (std::size_t at = 0; at < bytes.size();) {
    // Unsigned wrap-around keeps this generator repeatable, so a saved input is always cut the
    // same way. Seed 1 gives 1103527590, whose upper half is 16838, so the first piece is 7 bytes.
    // A piece is never empty, or the loop would stall.
    state = state * 1103515245U + 12345U;
    const std::size_t piece = 1 + (state >> 16) % 64;
    // The last piece may reach past the end; substr shortens it.
    cut.Feed(std::string_view(bytes).substr(at, piece), cut_keys);
    at += piece;
  }
  cut.Flush(cut_keys);
  FUZZ_CHECK(cut_keys == whole_keys, "the keys differ when the bytes are cut (%zu vs %zu bytes)",
             cut_keys.size(), whole_keys.size());
  FUZZ_CHECK(SameReplies(cut.replies(), whole.replies()), "the replies differ when cut");

  // The reader still stands after byte 1, so the size comes from the same bytes that were fed as
  // replies. Braces fix the order of the two reads.
  const auto features = Decide(whole.replies(), option, PixelSize{in.U16(), in.U16()});
  if (features.protocol != PixelProtocol::kNone) {
    FUZZ_CHECK(features.text_area.has_value() && features.text_area->width_px > 0 &&
                   features.text_area->height_px > 0,
               "pixels without a size");
    if (const auto scale = FitPicture(*features.text_area, 26, 640, 200)) {
      // A text area 1300 pixels wide allows a horizontal scale of 2 (1280), not 3 (1920).
      FUZZ_CHECK(scale->x >= 1 && scale->y >= 1 && 640 * scale->x <= features.text_area->width_px,
                 "a picture %dx%d too wide", scale->x, scale->y);
    }
  }
  // Holds whatever the replies claim.
  if (option == GraphicsOption::kOff) {
    FUZZ_CHECK(features.protocol == PixelProtocol::kNone, "pixels with --graphics off");
  }
  return 0;
}
