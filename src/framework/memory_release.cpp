#include "framework/memory_release.hpp"

#include <malloc.h>
#include <atomic>
#include <chrono>

#include <glib.h>

namespace kelo::fw {

namespace {

constexpr guint kQuietMs = 400;
constexpr guint kSettleMs = 2000;

std::atomic<std::int64_t> g_last_large_frame_ms{0};
std::atomic<bool> g_scheduled{false};

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits until the frame has left through the socket (and its copies are freed) before trimming.
gboolean release_when_quiet(gpointer) {
  if (steady_ms() - g_last_large_frame_ms.load() < kQuietMs) return G_SOURCE_CONTINUE;
  g_scheduled.store(false);
  ::malloc_trim(0);
  // What the pools' threads still held at this turn (the listing an answer was written from) is freed a
  // moment later, when no large frame is posted to say so.
  g_timeout_add(
      kSettleMs,
      +[](gpointer) -> gboolean {
        ::malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

void release_freed_memory_soon() {
  g_last_large_frame_ms.store(steady_ms());
  if (g_scheduled.exchange(true)) return;
  g_timeout_add(kQuietMs, release_when_quiet, nullptr);
}

}  // namespace kelo::fw
