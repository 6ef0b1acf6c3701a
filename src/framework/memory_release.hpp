#pragma once
// Hands memory that large answers left free back to the system. The allocator keeps the peak of the biggest
// listing otherwise: once a large block is freed it raises its own threshold and serves the next large
// answers from its heaps, which it never shrinks by itself.
namespace kelo::fw {

// Safe from any thread. Runs on the UI thread once no large frame has been posted for a short while.
void release_freed_memory_soon();

}  // namespace kelo::fw
