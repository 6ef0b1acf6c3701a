#pragma once
// The core layer's records that live as long as the process, and why each one must. Below the framework there
// is no App to own anything. Each is made on first use and never destroyed, since the process ends with _exit
// while detached threads may still use it. Only core's own modules include this file.
#include <mutex>
#include <string>
#include <unordered_map>

namespace kelo::core {

// The MIME database's Chinese description of each content type asked for (core::content_type_description).
// The database is the system's, one per process, and changes only when packages are installed; the platform
// layer asks from the UI thread and from workers alike.
struct MimeDescriptions {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> by_type;
};
MimeDescriptions& mime_descriptions();

}  // namespace kelo::core
