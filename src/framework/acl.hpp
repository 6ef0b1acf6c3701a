#pragma once
// Which windows a page may speak for, and which of the framework's own operations a page may ask for. The
// program's commands are outside this check: every page may invoke all of them.
#include <string>
#include <string_view>
#include <vector>

namespace kelo::fw::acl {

// A board id as it appears in a window label: 1 to 64 characters of A-Z, a-z, 0-9, "-" and "_".
bool is_valid_board_id(std::string_view id);

// The labels a page may attach to: "main", "desktop" or "board-" followed by a valid board id.
bool is_page_label(std::string_view label);

// Whether the grants cover a window: "main", "desktop" and "board-" followed by anything.
bool label_has_grants(std::string_view label);

// Whether a page in window label may run the framework operation op (e.g. "window.minimize").
bool allowed(std::string_view label, std::string_view op);

// The text a refused operation answers with.
std::string denied_text(std::string_view op, std::string_view label);

// The granted operations, in a fixed order.
const std::vector<std::string_view>& granted_operations();

}  // namespace kelo::fw::acl
