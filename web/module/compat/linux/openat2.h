#pragma once
// Emscripten's C library has no openat2(2). The page's seam (page_system_calls.cpp) fails every
// call, so the host layer needs only the names of the call's flags to compile.

#include <stdint.h>

#define RESOLVE_NO_XDEV 0x01
#define RESOLVE_NO_MAGICLINKS 0x02
#define RESOLVE_NO_SYMLINKS 0x04
#define RESOLVE_BENEATH 0x08
#define RESOLVE_IN_ROOT 0x10

struct open_how {
  uint64_t flags;
  uint64_t mode;
  uint64_t resolve;
};
