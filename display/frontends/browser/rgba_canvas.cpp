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

}  // namespace

// Source columns first..last-1 of one picture row widened once into its first device row, then
// copied for the vertical factor; the border either side of the picture is never touched here.
void RgbaCanvas::ComposeSpan(const Picture& picture, int source_row, int first_column,
                             int last_column) {
  const Placement& p = placement_;
  const int top = std::max(0, p.y + source_row * p.scale.y);
  const int bottom = std::min(height_, p.y + (source_row + 1) * p.scale.y);
  if (top >= bottom) return;
  const int left = std::max({0, p.x, p.x + first_column * p.scale.x});
  const int right = std::min({width_, p.x + p.width, p.x + last_column * p.scale.x});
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

// Only the runs of a row's pixels that differ from the last picture's are composed again: the
// device pixels of the others already hold them. Runs closer than kJoinGap pixels are joined,
// so that a row of text is copied in a few pieces rather than a letter at a time.
bool RgbaCanvas::ComposeChanges(const Picture& picture, int row) {
  constexpr int kJoinGap = 8;
  const auto start = static_cast<std::size_t>(row) * picture.width;
  const Rgb* now = picture.pixels.data() + start;
  const Rgb* was = last_.pixels.data() + start;
  bool changed = false;
  int x = 0;
  while (x < picture.width) {
    while (x < picture.width && now[x] == was[x]) ++x;
    if (x == picture.width) break;
    const int from = x;
    int to = x;  // one past the last changed pixel of the run
    while (x < picture.width && x - to < kJoinGap) {
      if (now[x] != was[x]) to = x + 1;
      ++x;
    }
    ComposeSpan(picture, row, from, to);
    changed = true;
    x = to;
  }
  return changed;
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
    for (int row = 0; row < picture.height; ++row) ComposeSpan(picture, row, 0, picture.width);
    last_ = std::move(picture);
    return DirtyRows{0, height};
  }
  DirtyRows dirty{height_, 0};
  for (int row = 0; row < picture.height; ++row) {
    if (!ComposeChanges(picture, row)) continue;
    const Placement& p = placement_;
    dirty.first = std::min(dirty.first, std::max(0, p.y + row * p.scale.y));
    dirty.last = std::max(dirty.last, std::min(height_, p.y + (row + 1) * p.scale.y));
  }
  last_ = std::move(picture);
  if (dirty.empty()) return DirtyRows{};
  return dirty;
}

}  // namespace display::browser
