#pragma once
// A member's bytes, as many as the archive holds, handed on in pieces with a progress line for
// big ones.

#include <functional>

#include "services/open_archive.h"

// Reads the member of `entry` in pieces and gives each to `sink`, which gives false to stop,
// keeping its own failure. Gives the failure to read the member: none when it was read whole or
// the sink stopped.
Failure StreamMember(const OpenArchive& archive, const qov_entry& entry,
                     const std::function<bool(const void*, size_t)>& sink);
