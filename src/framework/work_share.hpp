#pragma once
// One piece of work done by the calling thread together with idle workers of the fixed pool: a big listing's
// status reads, a walk's folders. The caller never waits for a worker that has not started, so a pool busy
// with other tasks only makes the work slower, never stuck.
#include <cstddef>
#include <functional>

namespace kelo::fw {

// Calls job on the calling thread and on up to helpers workers at once. job takes its items from a queue of
// the caller's own, safe to share, and returns when it finds none left. Returns when the caller's job has
// returned and every helper that started has returned; a helper that starts later does nothing.
void share_work(std::size_t helpers, const std::function<void()>& job);

// Helpers for a job on this machine: one per core beside the calling thread.
std::size_t spare_workers();

// Calls body(i) for every i below count, in chunks of chunk, on the calling thread and idle workers.
void parallel_for(std::size_t count, std::size_t chunk, const std::function<void(std::size_t i)>& body);

}  // namespace kelo::fw
