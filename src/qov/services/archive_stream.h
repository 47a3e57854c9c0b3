#pragma once
// Archives that come as a stream: standard input ("-"), a pipe, a FIFO. The library reads an
// archive at offsets, so a stream is copied first into an unnamed temporary file (O_TMPFILE in
// $TMPDIR, else /tmp), which disappears with its descriptor.

#include <cstdint>

// Makes `fd` (open for reading) a descriptor the archive can be read at offsets from: itself
// when it is a file, else the copy, `fd` then being closed and replaced. With `waitForWriter`
// false (a FIFO or device opened by name without waiting) a FIFO that no one writes to gives
// StreamWithoutWriter, and a device that ends at once EmptyDevice, rather than an empty archive. A
// stream that holds more than `limit` bytes is copied no further and gives StreamPastLimit. Gives 0
// or the error; `copied` tells whether it was copied.
int MakeArchiveReadable(int& fd, bool waitForWriter, int64_t limit, bool& copied);

// What MakeArchiveReadable gives for a stream longer than its limit; no errno value.
inline constexpr int StreamPastLimit = -1;
inline constexpr int StreamWithoutWriter = -2;
inline constexpr int EmptyDevice = -3;
