#pragma once
// A large answer whose value is an array, cut into several frames so that a page takes it in several tasks
// instead of one: {"id":N,"part":[...]} for each slice but the last, then {"id":N,"ok":[...]} with the last
// slice. The page joins the slices in order; the value is the same array.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::fw {

// About what a page parses within a few milliseconds.
inline constexpr std::size_t kAnswerPartBytes = std::size_t{1} << 20;
// The first part is smaller: it holds more than a screen of a listing, which a page draws while the rest is
// still on its way.
inline constexpr std::size_t kAnswerFirstPartBytes = std::size_t{1} << 18;

// Where an answer frame ({"id":N,"ok":VALUE}) may be cut: the offsets of the commas between elements of its
// array value after which a part ends, the first part holding at least first_part_bytes of the text and each
// other part at least part_bytes. Empty when the frame is not an array answer or not over part_bytes.
std::vector<std::size_t> answer_cuts(std::string_view frame, std::size_t part_bytes,
                                     std::size_t first_part_bytes);

inline std::vector<std::size_t> answer_cuts(std::string_view frame, std::size_t part_bytes) {
  return answer_cuts(frame, part_bytes, part_bytes);
}

// The frames the answer travels as when cut at cuts (from answer_cuts); the frame itself when there are none.
std::vector<std::string> answer_part_frames(std::string_view frame, const std::vector<std::size_t>& cuts);
// The one of those frames at index (0 to cuts.size()), for a sender that makes each part as it sends it.
std::string answer_part_frame(std::string_view frame, const std::vector<std::size_t>& cuts,
                              std::size_t index);

}  // namespace kelo::fw
