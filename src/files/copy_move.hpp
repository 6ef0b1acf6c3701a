#pragma once
// Copying and moving lists of items into a folder, each under a free name. The first failure ends the call
// with its text; items done before it stay.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelo::files {

// A folder is copied with everything in it, a link to a folder is made again as a link (wherever it is met,
// so a copy never takes in what such a link leads to), and so is a link whose target cannot be read, anything
// else as the file it leads to; an item that fails leaves no empty folder of its copy behind; the files of
// folders and of many items given together are copied by several workers at once (transfer_copy.hpp).
std::expected<std::uint64_t, std::string> copy_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir);
// A rename where the file system allows it; a copy and then removal of the source only across file systems.
// Those copies are made together as copy_paths makes them, each source removed once its copy is whole, and
// a rename waits for the copies before it: the answer and what stands on disk are still those of moving the
// items one after another (a source that cannot be removed ends the call with its copy standing).
std::expected<std::uint64_t, std::string> move_paths(const std::vector<std::string>& sources,
                                                     const std::string& dest_dir);

}  // namespace kelo::files
