// The canvas's device pixels as RGBA bytes, kept from frame to frame: a new picture is composed
// into them, only its pixels that changed (all of them after a new size or border), and the
// device rows that differ from the picture shown before are handed to the page to put. The last
// few pictures stay composed, within a budget of memory, so that a screen shown again (the menu
// after the chart) is put as it is, not composed again. Plain C++, checked natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/palette.h"
#include "display/renderer.h"

namespace display::browser {

// Device rows first..last-1 changed; empty when first == last.
struct DirtyRows {
  int first = 0;
  int last = 0;
  bool empty() const { return first >= last; }
};

class RgbaCanvas {
 public:
  // The journey's screens at a canvas of 1280 x 1000 or 2560 x 2000 device pixels (5 and 20 MB
  // each): six and three of them; an 8K canvas keeps only the one shown.
  static constexpr std::size_t kKeepBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMostKept = 6;

  RgbaCanvas() = default;
  explicit RgbaCanvas(std::size_t keep_bytes) : keep_bytes_(keep_bytes) {}

  // Composes the picture, bordered, for an area of width x height device pixels, as Compose lays
  // it out, and says which device rows differ from the frame shown before.
  // With the picture's inputs (RenderInputs), a later ShowKept finds it without a render.
  DirtyRows Update(Picture picture, Rgb border, int width, int height,
                   std::vector<std::uint8_t> inputs = {});
  // Shows the kept picture rendered from these inputs, if there is one for this size and
  // border, and says in `dirty` which device rows differ from the frame shown before; false
  // (nothing changed) when there is none and the picture must be rendered and Updated.
  bool ShowKept(const std::vector<std::uint8_t>& inputs, Rgb border, int width, int height,
                DirtyRows& dirty);

  // The frame shown: its bytes stay where they are until the next Update.
  const std::uint8_t* data() const { return frames_[shown_].rgba.data(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // How many pictures are kept composed, the one shown among them.
  std::size_t kept() const { return frames_.size(); }

  // Whether there is room for a frame more, to be made ready by Prepare while nothing else
  // happens: Update never asks for new memory itself (fresh memory is slow at first touch), it
  // composes a new picture into the spare frame if one is ready, else over a frame it has.
  bool WantsSpare() const;
  void Prepare();

 private:
  struct Frame {
    Picture picture;
    std::vector<std::uint8_t> inputs;  // what the picture was rendered from; empty: unknown
    std::vector<std::uint8_t> rgba;
    std::uint64_t shown_at = 0;  // when it was last shown, by the count of updates
  };

  void ComposeSpan(Frame& frame, const Picture& picture, int source_row, int first_column,
                   int last_column) const;
  void ComposeChanges(Frame& frame, const Picture& picture) const;
  DirtyRows RowsBetween(const Picture& a, const Picture& b) const;
  std::size_t RoomFor() const;

  std::size_t keep_bytes_ = kKeepBytes;
  int width_ = 0;
  int height_ = 0;
  Rgb border_{};
  Placement placement_;
  std::vector<Frame> frames_;
  std::vector<Frame> spare_;  // none or one
  std::size_t shown_ = 0;
  std::uint64_t updates_ = 0;
  bool memory_refused_ = false;  // a frame more could not be had: keep what there is
};

}  // namespace display::browser
