// The canvas's device pixels as RGBA bytes, kept from frame to frame: a new picture is composed
// into them, only its pixels that changed (all of them after a new size or border), and the
// device rows that hold a change are handed to the page to put. Plain C++, checked natively.
#pragma once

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
  // Composes the picture, bordered, for an area of width x height device pixels, as Compose lays
  // it out, and says which device rows differ from the last frame's.
  DirtyRows Update(Picture picture, Rgb border, int width, int height);

  const std::uint8_t* data() const { return rgba_.data(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void ComposeSpan(const Picture& picture, int source_row, int first_column, int last_column);
  bool ComposeChanges(const Picture& picture, int row);

  int width_ = 0;
  int height_ = 0;
  Rgb border_{};
  bool border_known_ = false;
  Placement placement_;
  std::vector<std::uint8_t> rgba_;
  Picture last_;  // the picture last composed, to find the rows that changed
};

}  // namespace display::browser
