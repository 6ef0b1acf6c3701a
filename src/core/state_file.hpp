#pragma once
// The one way the host reads a file of its own state (documents, markers, request files, entries). Anyone who
// can write beside those files can put a FIFO, a device or a link to one under the name; reading must then
// fail at once with a reason instead of blocking the thread (and the lock it holds) or reading without end.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "core/file_identity.hpp"

namespace kelo::core {

struct StateReadError {
  int err = 0;       // errno: EISDIR for a folder, EINVAL for a FIFO, socket or device, EFBIG over the cap
  std::string text;  // the system error text
  bool missing() const;  // nothing under the name (or a missing folder on the way)
};

// Size caps by kind of file, generous for what each really holds.
inline constexpr std::size_t kDocumentCap = std::size_t{64} << 20;  // boards, settings, layout documents
inline constexpr std::size_t kSmallFileCap = std::size_t{1} << 20;  // markers, requests, ids, entries

// The whole file. Opened without blocking and followed through links, then only a regular file of at most
// max_bytes is read; a file that grows past the cap while it is read fails the same way. With identity, the
// identity of the file that was opened, taken before its first byte is read.
std::expected<std::string, StateReadError> read_state_file(const std::filesystem::path& path,
                                                           std::size_t max_bytes,
                                                           FileIdentity* identity = nullptr);

}  // namespace kelo::core
