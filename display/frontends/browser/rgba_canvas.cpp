#include "display/frontends/browser/rgba_canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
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

// Whether count pixels from a and b are the same, compared as bytes (an Rgb is three of them,
// no padding), which is much quicker than pixel by pixel.
static_assert(sizeof(Rgb) == 3);
bool SamePixels(const Rgb* a, const Rgb* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(Rgb)) == 0;
}

}  // namespace

// Source columns first..last-1 of one picture row widened once into its first device row, then
// copied for the vertical factor; the border either side of the picture is never touched here.
void RgbaCanvas::ComposeSpan(Frame& frame, const Picture& picture, int source_row, int first_column,
                             int last_column) const {
  const Placement& p = placement_;
  const int top = std::max(0, p.y + source_row * p.scale.y);
  const int bottom = std::min(height_, p.y + (source_row + 1) * p.scale.y);
  if (top >= bottom) return;
  const int left = std::max({0, p.x, p.x + first_column * p.scale.x});
  const int right = std::min({width_, p.x + p.width, p.x + last_column * p.scale.x});
  if (left >= right) return;
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  std::uint8_t* const rgba = frame.rgba.data();
  std::uint8_t* first = rgba + top * stride;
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
    std::memcpy(rgba + y * stride + offset, first + offset, bytes);
  }
}

// Composes into the frame only the runs of pixels where the picture differs from the frame's
// own: the device pixels of the others already hold them. Runs closer than kJoinGap pixels are
// joined, so that a row of text is copied in a few pieces rather than a letter at a time.
void RgbaCanvas::ComposeChanges(Frame& frame, const Picture& picture) const {
  constexpr int kJoinGap = 8;
  for (int row = 0; row < picture.height; ++row) {
    const auto start = static_cast<std::size_t>(row) * picture.width;
    const Rgb* now = picture.pixels.data() + start;
    const Rgb* was = frame.picture.pixels.data() + start;
    if (SamePixels(now, was, picture.width)) continue;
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
      ComposeSpan(frame, picture, row, from, to);
      x = to;
    }
  }
}

// The device rows of the picture rows where a and b (of the same size) differ.
DirtyRows RgbaCanvas::RowsBetween(const Picture& a, const Picture& b) const {
  DirtyRows dirty{height_, 0};
  const Placement& p = placement_;
  for (int row = 0; row < a.height; ++row) {
    const auto start = static_cast<std::size_t>(row) * a.width;
    if (SamePixels(a.pixels.data() + start, b.pixels.data() + start, a.width)) continue;
    dirty.first = std::min(dirty.first, std::max(0, p.y + row * p.scale.y));
    dirty.last = std::max(dirty.last, std::min(height_, p.y + (row + 1) * p.scale.y));
  }
  if (dirty.empty()) return DirtyRows{};
  return dirty;
}

// How many frames may be kept at this size.
std::size_t RgbaCanvas::RoomFor() const {
  const std::size_t frame_bytes = static_cast<std::size_t>(width_) * height_ * 4;
  const std::size_t room = frame_bytes == 0 ? 1 : keep_bytes_ / frame_bytes;
  return std::clamp<std::size_t>(room, 1, kMostKept);
}

bool RgbaCanvas::WantsSpare() const {
  return !frames_.empty() && spare_.empty() && !memory_refused_ && frames_.size() + 1 <= RoomFor();
}

void RgbaCanvas::Prepare() {
  if (!WantsSpare()) return;
  try {
    spare_.push_back(frames_[shown_]);
  } catch (const std::bad_alloc&) {
    memory_refused_ = true;  // the page's memory could not grow: go on with the frames kept
  }
}

bool RgbaCanvas::ShowKept(const std::vector<std::uint8_t>& inputs, Rgb border, int width,
                          int height, DirtyRows& dirty) {
  if (inputs.empty() || frames_.empty() || width != width_ || height != height_ ||
      border != border_) {
    return false;
  }
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].inputs != inputs) continue;
    ++updates_;
    dirty = RowsBetween(frames_[shown_].picture, frames_[i].picture);
    shown_ = i;
    frames_[i].shown_at = updates_;
    return true;
  }
  return false;
}

DirtyRows RgbaCanvas::Update(Picture picture, Rgb border, int width, int height,
                             std::vector<std::uint8_t> inputs) {
  ++updates_;
  const bool whole = frames_.empty() || width != width_ || height != height_ || border != border_ ||
                     picture.width != frames_[shown_].picture.width ||
                     picture.height != frames_[shown_].picture.height;
  if (whole) {
    // Every frame kept was for the old size or border.
    width_ = width;
    height_ = height;
    border_ = border;
    placement_ = PlacePicture(width, height, picture.width, picture.height);
    frames_.clear();
    frames_.shrink_to_fit();
    spare_.clear();
    spare_.shrink_to_fit();
    memory_refused_ = false;
    Frame& frame = frames_.emplace_back();
    frame.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    PutWords(frame.rgba.data(), RgbaWord(border), frame.rgba.size() / 4);
    for (int row = 0; row < picture.height; ++row) {
      ComposeSpan(frame, picture, row, 0, picture.width);
    }
    frame.picture = std::move(picture);
    frame.inputs = std::move(inputs);
    frame.shown_at = updates_;
    shown_ = 0;
    return DirtyRows{0, height};
  }
  // A picture kept (the one shown among them) is shown as it is: only the rows where it differs
  // from the one shown are put.
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (!SamePixels(frames_[i].picture.pixels.data(), picture.pixels.data(),
                    picture.pixels.size())) {
      continue;
    }
    const DirtyRows dirty = RowsBetween(frames_[shown_].picture, picture);
    shown_ = i;
    frames_[i].inputs = std::move(inputs);  // these inputs give the same pixels
    frames_[i].shown_at = updates_;
    return dirty;
  }
  const DirtyRows dirty = RowsBetween(frames_[shown_].picture, picture);
  // A new one: composed into the spare frame where one is ready (its pixels, a copy of a frame
  // shown, mostly right already), else over the frame shown least recently; over the one shown
  // only when it is the only one.
  std::size_t target = shown_;
  if (!spare_.empty()) {
    frames_.push_back(std::move(spare_.back()));
    spare_.clear();
    target = frames_.size() - 1;
  }
  if (target == shown_ && frames_.size() > 1) {
    std::uint64_t oldest = UINT64_MAX;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      if (i != shown_ && frames_[i].shown_at < oldest) {
        oldest = frames_[i].shown_at;
        target = i;
      }
    }
  }
  Frame& frame = frames_[target];
  ComposeChanges(frame, picture);
  frame.picture = std::move(picture);
  frame.inputs = std::move(inputs);
  frame.shown_at = updates_;
  shown_ = target;
  return dirty;
}

}  // namespace display::browser
