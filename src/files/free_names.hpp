#pragma once
// Names for new items that do not exist yet: "name (n).ext" for n from 1 to 999, then a time stamp. A path
// exists when its followed status can be read, so a dangling link counts as free (and the creating call,
// which never replaces anything, then refuses it).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelo::files {

bool path_exists(const std::string& path);

// stem followed by suffix (" (2).txt"), the stem shortened as far as needed, never inside a UTF-8 sequence,
// so that the name fits the 255 bytes a name may hold: a free name for an item whose own name is that long
// must still be one the system takes. Only a suffix that does not fit by itself is cut, from its end.
std::string fitted_name(std::string_view stem, std::string_view suffix);

// The wanted path itself when free, else the first free numbered sibling.
std::string unique_child_name(std::string_view wanted);
// unique_child_name of dest_dir joined with name, except that an empty name gives an empty stem.
std::string unique_target_path(std::string_view dest_dir, std::string_view name);

// A free name is only free when it is looked at: another job or program may make an item under it before
// this one is made (jobs run side by side and look at the same moment). The making call never replaces
// anything and answers EEXIST; the name is then chosen anew, at most this many times in all.
inline constexpr int kFreeNameTries = 100;

// Another free name for an item whose chosen one was taken meanwhile; nothing gives up.
using NextName = std::function<std::optional<std::string>()>;

// unique_child_name of wanted, asked again each time.
NextName next_free_child(std::string wanted);

// Makes an item under path by make (0 or an errno); while it answers EEXIST and next gives another name,
// path becomes that name and make is tried again, up to kFreeNameTries times. Answers make's last answer.
int make_under_free_name(std::string& path, const NextName& next,
                         const std::function<int(const std::string&)>& make);

}  // namespace kelo::files
