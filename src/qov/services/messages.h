#pragma once
// What qov tells a person, on standard error, one line each: "qov: SUBJECT: what happened",
// where the subject is the archive or a file named on the command line. The run's exit status
// follows the worst of them: 0 done, 1 warnings, 2 errors.

#include <string>
#include <string_view>

inline constexpr int ExitDone = 0;
inline constexpr int ExitWarnings = 1;
inline constexpr int ExitErrors = 2;

// The exit status the run has earned so far.
int RunStatus();

// "qov: SUBJECT: " and the printf-style text; the subject shown escaped. Warning raises the run
// status to 1, Error to 2.
[[gnu::format(printf, 2, 3)]] void Warning(std::string_view subject, const char* format, ...);
[[gnu::format(printf, 2, 3)]] void Error(std::string_view subject, const char* format, ...);

// The printf-style text alone, for a message that is also written elsewhere (a JSON report).
[[gnu::format(printf, 1, 2)]] std::string Formatted(const char* format, ...);

// From now on warnings raise the status without being shown (-q).
void KeepWarningsQuiet();
bool WarningsKeptQuiet();

// -v's line for a member written or a file added: the name, escaped, on standard output, or on
// standard error when standard output carries the bytes themselves.
void VerboseLine(std::string_view name, bool onStandardError);

// "qov: " and the text, for what concerns no one file, such as a command line qov cannot run;
// raises the status to 2.
[[gnu::format(printf, 1, 2)]] void PlainError(const char* format, ...);

// Flushes standard output; when anything written there was lost, says so. Gives the status
// with which the run ends.
int FinishRun();
