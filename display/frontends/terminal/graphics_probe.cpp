#include "display/frontends/terminal/graphics_probe.h"

#include <algorithm>

#include "display/frontends/terminal/sequence_reader.h"

namespace display::terminal {
namespace {

constexpr char kEsc = '\x1b';

// The numbers of a reply's parameters, such as "62;4;22": an empty field is ECMA-48's default,
// 0, and a huge number the reader's largest (never believed as a size); nullopt for anything but
// digits and ';', since no reply of ours has sub-fields.
std::optional<std::vector<int>> Numbers(std::string_view text) {
  const std::optional<CsiParameters> parameters = ReadCsiParameters(text);
  if (!parameters || parameters->colons) return std::nullopt;
  return parameters->Numbers(0);
}

}  // namespace

std::optional<PixelSize> Believed(long long width_px, long long height_px) {
  if (width_px <= 0 || height_px <= 0) return std::nullopt;
  if (width_px > kMaxBelievedPx || height_px > kMaxBelievedPx) return std::nullopt;
  return PixelSize{static_cast<int>(width_px), static_cast<int>(height_px)};
}

std::string RepeatCheck(std::string_view wide_mark) {
  const std::string repeat = CountSequence(kRepeatCheckRepeats, kRepeatCharacter);
  std::string out = CursorTo(kRepeatCheckRow, 1);
  out += 'x';
  out += repeat;
  out += kCursorPositionQuery;
  int drawn = 1 + kRepeatCheckRepeats;
  if (!wide_mark.empty()) {
    out += wide_mark;
    out += repeat;
    out += kCursorPositionQuery;
    drawn *= 2;
  }
  out += CursorTo(kRepeatCheckRow, 1);
  out += CountSequence(drawn, kEraseCharacters);
  return out;
}

std::string FirstQueries(std::string_view wide_mark) {
  return RepeatCheck(wide_mark) + std::string(kDeviceAttributesQuery);
}

Repeats RepeatsSeen(const TerminalReplies& replies) {
  const auto& at = replies.cursor_positions;
  const int after = 1 + 1 + kRepeatCheckRepeats;  // the mark's column, 1, the mark, the repeats
  if (at.empty() || at[0] != std::pair{kRepeatCheckRow, after}) return Repeats::kNone;
  if (at.size() > 1 && at[1] == std::pair{kRepeatCheckRow, after + 1 + kRepeatCheckRepeats}) {
    return Repeats::kAll;
  }
  return Repeats::kAscii;
}

std::string FurtherQueries(GraphicsOption option) {
  std::string out;
  if (option == GraphicsOption::kAuto) {
    out += KittyGraphicsQuery(kKittyQueryId);
  }
  out += kKittyKeyboardQuery;
  out += kSynchronizedOutputQuery;
  if (option != GraphicsOption::kOff) return out + PixelSizeQueries();
  return out + std::string(kDeviceAttributesQuery);
}

std::string PixelSizeQueries() {
  std::string out(kTextAreaPixelsQuery);
  out += kSixelAreaQuery;
  out += kDeviceAttributesQuery;
  return out;
}

std::optional<PixelSize> AnsweredArea(const TerminalReplies& replies) {
  return replies.text_area ? replies.text_area : replies.sixel_area;
}

bool AsksFurther(const TerminalReplies& replies) {
  return !replies.device_attributes.empty() && replies.device_attributes.front() >= 62;
}

void ReplyReader::Feed(std::string_view bytes, std::string& keys) {
  held_.append(bytes);
  std::string_view rest = held_;
  std::string passed;
  while (!rest.empty()) {
    const std::size_t esc = rest.find(kEsc);
    passed.append(rest.substr(0, esc));
    if (esc == std::string_view::npos) {
      rest = {};
      break;
    }
    rest.remove_prefix(esc);
    if (rest.size() < 2) break;  // ESC and what comes next is not known yet
    const char kind = rest[1];
    // Only the first kMaxSequenceBytes can make a reply, however the bytes arrive: what the
    // terminal sent decides, not where a read cut it.
    const std::string_view window = rest.substr(0, kMaxSequenceBytes);
    std::size_t length = 0;  // of the whole sequence, 0 while incomplete
    bool reply = false;
    if (kind == '[') {
      // Cut off by a byte that no sequence holds (the next ESC, say): not a reply, and that byte
      // is read anew. One that the decoder can't use either is dropped there, whole.
      const CsiExtent extent = ReadCsiExtent(window, 2);
      length = extent.length;
      reply = extent.status == CsiExtent::Status::kComplete && !extent.malformed &&
              TakeCsi(window.substr(2, length - 2));
    } else if (kind == '_' || kind == 'P' || kind == ']') {
      // A string reply, ended by ST (or BEL after OSC); dropped whole, noted if it is kitty's.
      for (std::size_t i = 2; i < window.size(); ++i) {
        if (window[i] == '\a' && kind == ']') {
          length = i + 1;
          break;
        }
        if (window[i] == kEsc && i + 1 < window.size() && window[i + 1] == '\\') {
          length = i + 2;
          if (kind == '_') TakeApc(window.substr(2, i - 2));
          break;
        }
      }
      reply = length > 0;
    } else {
      length = 1;  // an ESC that starts no reply: a key's, kept as it is
    }
    if (length == 0) {
      if (rest.size() < kMaxSequenceBytes) break;  // may still complete
      length = 1;                                  // too long to be a reply: not one
    }
    if (!reply) passed.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  keys += passed;
  held_ = std::string(rest);
}

void ReplyReader::Flush(std::string& keys) {
  keys += held_;
  held_.clear();
}

bool ReplyReader::TakeCsi(std::string_view sequence) {
  // sequence: the parameters, intermediates and the final byte, without ESC [.
  const char final_byte = sequence.back();
  std::string_view body = sequence.substr(0, sequence.size() - 1);
  const bool is_private = body.starts_with('?');
  if (is_private) body.remove_prefix(1);
  if (is_private && final_byte == 'y' && body.ends_with('$')) {
    const auto numbers = Numbers(body.substr(0, body.size() - 1));
    if (!numbers || numbers->size() != 2) return false;
    if ((*numbers)[0] == 2026) replies_.synchronized_output = (*numbers)[1];
    if ((*numbers)[0] == 1004) replies_.focus_reports = (*numbers)[1];
    return true;
  }
  const auto numbers = Numbers(body);
  if (!numbers) return false;
  if (is_private && final_byte == 'c') {
    if (replies_.device_attribute_replies++ == 0) replies_.device_attributes = *numbers;
    return true;
  }
  if (is_private && final_byte == 'u') {
    replies_.kitty_keyboard = true;
    replies_.kitty_keyboard_flags = numbers->empty() ? 0 : (*numbers)[0];
    return true;
  }
  if (is_private && final_byte == 'S') {
    // Item 2 (sixel geometry), status 0 (success), then the width and height.
    if (numbers->size() == 4 && (*numbers)[0] == 2 && (*numbers)[1] == 0) {
      replies_.sixel_area = Believed((*numbers)[2], (*numbers)[3]);
    }
    return true;
  }
  // Row 1 is left to the keys: CSI 1 ; modifiers R is a modified F3.
  if (!is_private && final_byte == 'R' && numbers->size() == 2 && (*numbers)[0] >= 2) {
    if (replies_.cursor_positions.size() < 2) {
      replies_.cursor_positions.emplace_back((*numbers)[0], (*numbers)[1]);
    }
    return true;
  }
  if (!is_private && final_byte == 't' && numbers->size() == 3 && (*numbers)[0] == 4) {
    replies_.text_area = Believed((*numbers)[2], (*numbers)[1]);
    return true;
  }
  return false;
}

void ReplyReader::TakeApc(std::string_view body) {
  // Kitty's answer to the query: G, its keys (with our image id), ';', then OK or an error.
  if (!body.starts_with('G')) return;
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return;
  const std::string_view keys = body.substr(1, semicolon - 1);
  const std::string id = "i=" + std::to_string(kKittyQueryId);
  bool ours = false;
  for (std::size_t at = 0; at <= keys.size();) {
    const std::size_t end = std::min(keys.find(',', at), keys.size());
    if (keys.substr(at, end - at) == id) ours = true;
    at = end + 1;
  }
  if (ours && body.substr(semicolon + 1) == "OK") replies_.kitty_graphics_ok = true;
}

TerminalFeatures Decide(const TerminalReplies& replies, GraphicsOption option,
                        std::optional<PixelSize> winsize_px) {
  TerminalFeatures features;
  features.answers_device_attributes = replies.device_attribute_replies > 0;
  features.kitty_keyboard = replies.kitty_keyboard;
  // Set (1), reset (2) or permanently set (3): the terminal knows the mode.
  features.synchronized_output = replies.synchronized_output.has_value() &&
                                 *replies.synchronized_output >= 1 &&
                                 *replies.synchronized_output <= 3;
  features.repeats = RepeatsSeen(replies);
  switch (option) {
    case GraphicsOption::kOff:
      return features;
    case GraphicsOption::kSixel:
      features.protocol = PixelProtocol::kSixel;
      break;
    case GraphicsOption::kKitty:
      features.protocol = PixelProtocol::kKitty;
      break;
    case GraphicsOption::kAuto: {
      const auto& da = replies.device_attributes;
      if (replies.kitty_graphics_ok) {
        features.protocol = PixelProtocol::kKitty;
      } else if (da.size() > 1 && std::find(da.begin() + 1, da.end(), 4) != da.end()) {
        features.protocol = PixelProtocol::kSixel;
      }
      break;
    }
  }
  if (features.protocol == PixelProtocol::kNone) return features;
  // XTSMGRAPHICS tells the largest sixel image, which may be less than the text area.
  if (features.protocol == PixelProtocol::kSixel) features.image_limit = replies.sixel_area;
  const std::optional<PixelSize> answered = AnsweredArea(replies);
  features.area_answered = answered.has_value();
  if (answered) {
    features.text_area = answered;
  } else if (const auto kernel = winsize_px ? Believed(winsize_px->width_px, winsize_px->height_px)
                                            : std::nullopt) {
    features.text_area = kernel;
  } else {
    features.protocol = PixelProtocol::kNone;
  }
  return features;
}

PixelSize UsableArea(PixelSize area, int rows, std::optional<PixelSize> limit) {
  PixelSize usable{
      std::min(area.width_px, kMaxPicturePx.width_px),
      std::min(area.height_px - area.height_px / std::max(1, rows), kMaxPicturePx.height_px)};
  if (limit) {
    usable.width_px = std::min(usable.width_px, limit->width_px);
    usable.height_px = std::min(usable.height_px, limit->height_px);
  }
  return usable;
}

std::optional<Scale> FitPicture(PixelSize area, int rows, int picture_w, int picture_h,
                                std::optional<PixelSize> limit) {
  if (rows < 2 || area.width_px <= 0 || area.height_px <= 0) return std::nullopt;
  const PixelSize usable = UsableArea(area, rows, limit);
  if (usable.width_px < picture_w || usable.height_px < picture_h) return std::nullopt;
  return ChooseScale(usable.width_px, usable.height_px, picture_w, picture_h);
}

}  // namespace display::terminal
