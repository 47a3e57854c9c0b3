#pragma once
// The QOV archive as the program reads and writes it: the slots, walks and name rules of the
// format core, and the one decision the core leaves to the program. The program's counts are
// signed 32-bit numbers, so a stored count with its top bit set cannot be taken in.

#include <cstdint>

#include "format/directory_walk.h"
#include "format/member_name.h"
#include "format/slot_view.h"
#include "platform/run_end.h"

// A count as a slot stores it, taken into the program's arithmetic: one of 2^31 or more is an
// arithmetic overflow, which ends the run with 215 at `site`.
inline int32_t CountOf(uint32_t stored, CheckSite site) {
  if (HasTopBit(stored)) FailRun(ArithmeticOverflow, site);
  return static_cast<int32_t>(stored);
}
