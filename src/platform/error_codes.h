#pragma once
// ErrorCodes follow DOS numbering: the operating system's numbers for file operations, 150 plus
// the device's fault number for device faults, and two that the program sets itself.

#include <cstdint>

using ErrorCode = uint8_t;

inline constexpr ErrorCode FileNotFound = 2;
inline constexpr ErrorCode PathNotFound = 3;
inline constexpr ErrorCode TooManyOpenFiles = 4;
inline constexpr ErrorCode AccessDenied = 5;
inline constexpr ErrorCode DiskFull = 101;
inline constexpr ErrorCode WriteProtected = 150;
inline constexpr ErrorCode DriveNotReady = 152;
inline constexpr ErrorCode WriteFault = 160;
inline constexpr ErrorCode ReadFault = 161;
inline constexpr ErrorCode GeneralFailure = 162;
inline constexpr ErrorCode ArithmeticOverflow = 215;

// What the failed system call was doing. An errno tells different things to different
// operations: a missing entry is a missing file to an open, but a missing folder on the way to
// a file that is being created; an I/O error is a read fault, a write fault or neither.
enum class Operation : uint8_t {
  Open,    // opening an existing file: ENOENT is 2, file not found
  Reach,   // reaching a folder on the way to a name: ENOENT is 3, path not found
  Create,  // creating a file, emptying it, or giving it its name: ENOENT is 3
  Read,    // EIO is 161, read fault
  Write,   // writing or extending a file: EIO is 160, write fault
  Seek,
  Measure,  // fstat
  Lock,
  Close,
};

// The one place where an errno becomes an ErrorCode.
ErrorCode ErrorCodeOf(int error, Operation operation);
