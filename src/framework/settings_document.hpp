#pragma once
// The one preference document that the host, the subsystems and every page share: settings.json in the data
// folder. It lives below the subsystems so that a subsystem reads a preference without reaching up. After the
// first load it is read from memory: every call takes one stat, and the file is read again only when its
// identity (device, inode, size, mtime and ctime in nanoseconds) differs from the copy's, or when the copy
// was taken so soon after a change that a second change within the same timestamp tick could hide behind it
// (core::identity_settled). Any thread may read; the copy is shared, never changed in place.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/json.hpp"

namespace kelo::fw {

// <data folder>/settings.json, worked out anew on every call.
std::filesystem::path settings_path();

// The document at path: the parsed object, or {} when the file is missing, unreadable, not JSON text or not
// an object at its top. Never creates anything. The copy in memory is kept for the last path read.
core::Json load_settings(const std::filesystem::path& path);
// The same for a reader that must not take a failure for an empty document (a page would show, and then
// write back, defaults in place of the user's settings): a file that is there but cannot be read (denied, a
// device, over the size cap) answers "无法读取设置：" and the system's text.
std::expected<core::Json, std::string> read_settings_document(const std::filesystem::path& path);

// JSON Merge Patch (RFC 7386) of an object patch into an object target, in place.
void merge_json_patch(core::Json& target, const core::Json& patch);

// Loads, merges, and writes the document atomically, all under one process-wide lock so that overlapping
// calls apply one after the other. after_write runs with the merged document before the lock is released,
// so that whatever it tells the windows arrives in the order of the writes. Answers the merged document or
// the failure text; on failure nothing was written and after_write did not run. A document larger than its
// readers read (core::kDocumentCap) is refused: written, it would lock every later read and write out.
std::expected<core::Json, std::string> update_settings(
    const core::Json& patch, const std::function<void(const core::Json&)>& after_write);

// The boolean at /desktop/takeover; true when the document, the member or a boolean there is missing.
bool desktop_takeover_enabled();

}  // namespace kelo::fw
