#pragma once
// What the program shows, and the checks of a run that many tests share.

#include <string>

#include "support/run_program.h"

// "Runtime error NNN at 0000:XXXX." CR LF, 33 bytes, with upper-case hex digits.
struct FailureReport {
  std::string code;      // NNN
  std::string location;  // 0000:XXXX
};

// True when `out` is exactly one FailureReport; fills `report`.
bool ParseFailureReport(const std::string& out, FailureReport& report);

// True when `out` is exactly the FailureReport for `code` (three digits).
bool IsFailureReport(const std::string& out, const std::string& code);

// The "0000:XXXX" of a FailureReport, or "" when `out` is none.
std::string ReportLocation(const std::string& out);

// Exit code 0, nothing on standard output or standard error.
void ExpectSilentSuccess(const RunResult& run);

// The FailureReport for `code` on standard output, `code` as the exit code, nothing on the
// console.
void ExpectFailure(const RunResult& run, const std::string& code);

// BEL "В архиве слишком много файлов! Hет места!" as UTF-8 on the console, then CR LF.
extern const std::string ArchiveFullOnConsole;

// BEL "Hет такого файла!" as UTF-8 on the console, then CR LF.
extern const std::string NotFoundOnConsole;

// Exit code 1, the message on the console, nothing on standard output.
void ExpectArchiveFull(const RunResult& run);
