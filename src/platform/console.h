#pragma once
// The screen is standard error, shown in UTF-8: console text never reaches standard output,
// which belongs to the FailureReport and to members restored there.

#include <cstddef>
#include <cstdint>

// Clears a terminal and homes the cursor; writes nothing when standard error is not a terminal.
void ClearScreen();

// Shows the CP866 bytes and CR LF; the line is complete on the screen when this returns. Control
// characters (the bell among them) pass unchanged. It never fails.
void ConsoleWriteLine(const uint8_t* bytes, size_t count);

// Writes as much of `bytes` as the descriptor takes, for the console and the FailureReport, whose
// failures nobody could be told of.
void WriteAsMuchAsTaken(int fd, const void* bytes, size_t count);

// Writes `bytes` to standard output, for the texts of --help and --version, which go there as
// in every GNU program. When not all of them get there, says "deqov: write error: REASON" on
// standard error and gives false.
bool StandardOutputWrite(const char* bytes, size_t count);
