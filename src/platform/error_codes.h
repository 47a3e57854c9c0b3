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

// What the failed operation was doing; an I/O error is reported differently for each.
enum class Transfer { Read, Write, Other };

// The one place where an errno becomes an ErrorCode.
ErrorCode ErrorCodeOf(int error, Transfer transfer);
