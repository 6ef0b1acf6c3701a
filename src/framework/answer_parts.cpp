#include "framework/answer_parts.hpp"

namespace kelo::fw {

namespace {

constexpr std::string_view kOkKey = "\"ok\":";
constexpr std::string_view kPartKey = "\"part\":";

// The offset of the array's '[' in an answer frame, or npos. The host writes the head as {"id":N,"ok": with
// no space, so the value starts right after the first "ok": key.
std::size_t array_start(std::string_view frame) {
  if (!frame.starts_with("{\"id\":")) return std::string_view::npos;
  const auto key = frame.find(kOkKey);
  if (key == std::string_view::npos) return key;
  const auto at = key + kOkKey.size();
  return at < frame.size() && frame[at] == '[' ? at : std::string_view::npos;
}

}  // namespace

std::vector<std::size_t> answer_cuts(std::string_view frame, std::size_t part_bytes,
                                     std::size_t first_part_bytes) {
  std::vector<std::size_t> cuts;
  if (frame.size() <= part_bytes) return cuts;
  const auto open = array_start(frame);
  if (open == std::string_view::npos) return cuts;
  // One pass over the text: only a comma outside strings, directly inside the array, ends an element.
  int depth = 0;
  bool in_string = false;
  std::size_t part_start = open + 1;
  for (std::size_t i = open + 1; i < frame.size(); ++i) {
    const char c = frame[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        // The array's own ']': what follows is the frame's end.
        if (depth-- == 0) return cuts;
        break;
      case ',':
        if (depth == 0 && i - part_start >= (cuts.empty() ? first_part_bytes : part_bytes)) {
          cuts.push_back(i);
          part_start = i + 1;
        }
        break;
      default:
        break;
    }
  }
  return cuts;
}

std::string answer_part_frame(std::string_view frame, const std::vector<std::size_t>& cuts,
                              std::size_t index) {
  if (cuts.empty()) return std::string(frame);
  const auto open = array_start(frame);
  const std::string_view id_head = frame.substr(0, open - kOkKey.size());  // {"id":N,
  const std::size_t from = index == 0 ? open + 1 : cuts[index - 1] + 1;
  std::string part;
  if (index < cuts.size()) {
    const std::size_t cut = cuts[index];
    part.reserve(id_head.size() + kPartKey.size() + (cut - from) + 3);
    part.append(id_head).append(kPartKey).push_back('[');
    part.append(frame.substr(from, cut - from)).append("]}");
    return part;
  }
  // The last slice closes the answer with the array's own ']' and the frame's '}'.
  part.reserve(id_head.size() + kOkKey.size() + 1 + (frame.size() - from));
  part.append(id_head).append(kOkKey).push_back('[');
  part.append(frame.substr(from));
  return part;
}

std::vector<std::string> answer_part_frames(std::string_view frame, const std::vector<std::size_t>& cuts) {
  std::vector<std::string> frames;
  frames.reserve(cuts.size() + 1);
  for (std::size_t i = 0; i <= cuts.size(); ++i)
    frames.push_back(answer_part_frame(frame, cuts, i));
  return frames;
}

}  // namespace kelo::fw
