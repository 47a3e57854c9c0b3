// Read before every source of the program when it is built on musl: what the C++ library's
// headers and the platform layer expect of glibc and musl does not give.
#pragma once

// libstdc++'s configuration asks for glibc versions; musl is none of them.
#define __GLIBC_PREREQ(major, minor) 0

#include <stdio.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags);
#endif
