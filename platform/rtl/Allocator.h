#pragma once

// Settings of the C library's allocator for our own programs (never for a process that only
// loads our library: its allocator is its own).

namespace platform::rtl {

// Small blocks are merged with their free neighbours when they are freed instead of being kept
// apart for later reuse: freeing a large report definition leaves a million such blocks, and
// merging them all at once at the next large request walks the whole heap out of cache order,
// which made loading a definition ten times larger cost twelve times as much.
void ConfigureAllocator();

} // namespace platform::rtl
