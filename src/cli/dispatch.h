#pragma once
// The program's exit codes: 0 when a command completed, the usage screen was shown or the option
// selected nothing; 1 when the archive is full; 2 when no member matches; 255 after Ctrl-C; and
// the ErrorCode of a FailureReport.

// Runs the program on its command line and ends the process; it never returns.
[[noreturn]] void RunProgram(int argc, const char* const* argv);
