#pragma once
// The ways a run ends. Every check in the program names its own site (check_sites.h), so that
// each FailureReport points at the one place that caught the failure.

#include <cstdint>

#include "platform/check_sites.h"
#include "platform/error_codes.h"

inline constexpr int InterruptedExit = 255;

// Ends the process with `code` and writes nothing.
[[noreturn]] void EndRun(int code);

// Writes the FailureReport ("Runtime error NNN at 0000:XXXX." CR LF, XXXX the site's location)
// to standard output and ends the process with `code`.
[[noreturn]] void FailRun(ErrorCode code, CheckSite site);

// FailRun with the ErrorCode of a system call's errno, as the operation reads it.
[[noreturn]] void FailSystemCall(int error, Operation operation, CheckSite site);

// From here on SIGINT ends the run at once with exit code 255 and no FailureReport, unless the
// run was started with SIGINT ignored; a write to a closed pipe, or past the file size limit,
// fails like any other write instead of ending the process, so that the exit code still tells
// what happened.
void InstallSignalHandling();

// Names a file that every end of the run by EndRun, FailRun or SIGINT removes first, until it is
// called again with nullptr. The path must stay valid meanwhile; the caller changes it only
// while SIGINT is blocked.
void RemoveOnEarlyEnd(const char* path);

// An append under way: its slot written over a FreeSlot whose bytes were `slot`, its bytes going
// behind the archive's old `length`.
struct AppendUndo {
  int handle = -1;
  int32_t slotPosition = 0;
  uint8_t slot[22] = {};
  int32_t length = 0;
};

// Every end of the run by EndRun, FailRun or SIGINT first puts the slot's old bytes back and cuts
// the archive to its old length, so that an append that fails leaves the archive byte for byte
// as it was, until it is called again with nullptr. `undo` must stay valid meanwhile.
void UndoOnEarlyEnd(const AppendUndo* undo);

// Signed 32-bit arithmetic of counts, sizes and positions: an overflow ends the run with 215.
inline int32_t CheckedAdd(int32_t a, int32_t b, CheckSite site) {
  int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) FailRun(ArithmeticOverflow, site);
  return sum;
}
inline int32_t CheckedSub(int32_t a, int32_t b, CheckSite site) {
  int32_t difference;
  if (__builtin_sub_overflow(a, b, &difference)) FailRun(ArithmeticOverflow, site);
  return difference;
}
// A position or length of the host's files, which may reach 2^31 bytes or more.
inline int32_t CheckedCount(int64_t count, CheckSite site) {
  if (count > INT32_MAX) FailRun(ArithmeticOverflow, site);
  return static_cast<int32_t>(count);
}
