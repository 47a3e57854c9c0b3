#pragma once
// A member's bytes, as many as the archive holds, handed on in pieces with a progress line for
// big ones.

#include <functional>

#include "services/open_archive.h"

// Reads the member of `entry` in pieces and gives each to `sink`, which returns 0 or an error
// number. Gives 0, the sink's error as a positive number, or a library status (negative).
int StreamMember(const OpenArchive& archive, const qov_entry& entry,
                 const std::function<int(const void*, size_t)>& sink);
