#include "display/frontends/browser/rgba_canvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace display::browser {
namespace {

// A pixel's four bytes as one word in memory's order, so that a run of it is written a word at
// a time.
std::uint32_t RgbaWord(Rgb c) {
  const std::uint8_t bytes[4] = {c.r, c.g, c.b, 0xFF};
  std::uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void PutWords(std::uint8_t* out, std::uint32_t word, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * 4, &word, sizeof word);
}

bool SameRow(const Picture& a, const Picture& b, int row) {
  const auto start = static_cast<std::size_t>(row) * a.width;
  return std::equal(a.pixels.begin() + static_cast<std::ptrdiff_t>(start),
                    a.pixels.begin() + static_cast<std::ptrdiff_t>(start + a.width),
                    b.pixels.begin() + static_cast<std::ptrdiff_t>(start));
}

}  // namespace

// One picture row widened once into its first device row, then copied for the vertical factor;
// the border either side of it is never touched here.
void RgbaCanvas::ComposeRow(const Picture& picture, int source_row) {
  const Placement& p = placement_;
  const int top = std::max(0, p.y + source_row * p.scale.y);
  const int bottom = std::min(height_, p.y + (source_row + 1) * p.scale.y);
  if (top >= bottom) return;
  const int left = std::max(0, p.x), right = std::min(width_, p.x + p.width);
  if (left >= right) return;
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  std::uint8_t* first = rgba_.data() + top * stride;
  const Rgb* source = picture.pixels.data() + static_cast<std::size_t>(source_row) * picture.width;
  // The first source pixel may be cut by the left edge when the picture is wider than the area.
  int x = left;
  int column = (x - p.x) / p.scale.x;
  int run = p.scale.x - (x - p.x) % p.scale.x;
  while (x < right) {
    const int end = std::min(right, x + run);
    PutWords(first + static_cast<std::size_t>(x) * 4, RgbaWord(source[column]),
             static_cast<std::size_t>(end - x));
    x = end;
    ++column;
    run = p.scale.x;
  }
  const std::size_t offset = static_cast<std::size_t>(left) * 4;
  const std::size_t bytes = static_cast<std::size_t>(right - left) * 4;
  for (int y = top + 1; y < bottom; ++y) {
    std::memcpy(rgba_.data() + y * stride + offset, first + offset, bytes);
  }
}

DirtyRows RgbaCanvas::Update(Picture picture, Rgb border, int width, int height) {
  const bool whole = width != width_ || height != height_ || !border_known_ || border != border_ ||
                     picture.width != last_.width || picture.height != last_.height;
  if (whole) {
    width_ = width;
    height_ = height;
    border_ = border;
    border_known_ = true;
    placement_ = PlacePicture(width, height, picture.width, picture.height);
    rgba_.resize(static_cast<std::size_t>(width) * height * 4);
    PutWords(rgba_.data(), RgbaWord(border), rgba_.size() / 4);
    for (int row = 0; row < picture.height; ++row) ComposeRow(picture, row);
    last_ = std::move(picture);
    return DirtyRows{0, height};
  }
  DirtyRows dirty{height_, 0};
  for (int row = 0; row < picture.height; ++row) {
    if (SameRow(picture, last_, row)) continue;
    ComposeRow(picture, row);
    const Placement& p = placement_;
    dirty.first = std::min(dirty.first, std::max(0, p.y + row * p.scale.y));
    dirty.last = std::max(dirty.last, std::min(height_, p.y + (row + 1) * p.scale.y));
  }
  last_ = std::move(picture);
  if (dirty.empty()) return DirtyRows{};
  return dirty;
}

}  // namespace display::browser
