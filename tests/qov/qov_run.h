#pragma once
// Runs the built qov, and other programs the tests compare it with, the way RunDeqov runs deqov.

#include <string>
#include <vector>

#include "support/run_program.h"

// The built qov.
inline std::string QovPath() {
  return QOV_BINARY;
}

// Runs qov with `arguments` in `folder`; with no LANGUAGE, LC_ALL, LC_MESSAGES or LANG from the
// test's environment unless `options` set them, so that messages are in English.
RunResult RunQov(const std::vector<std::string>& arguments, const std::string& folder,
                 RunOptions options = {});

// Runs any program the same way (no change to its environment beyond `options`).
RunResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, RunOptions options = {});

// Runs a program found on PATH the same way.
RunResult RunOnPath(const std::string& program, std::vector<std::string> arguments,
                    const std::string& folder, const RunOptions& options = {});

// Options with just these entries added to the environment.
RunOptions Environment(std::vector<std::string> entries);

// Whether `program` can be found on PATH.
bool HaveTool(const std::string& program);

// qov started in a folder and not waited for, its standard output and error going to files;
// FinishQov waits for it and gives what it did.
using RunningQov = Spawned;
RunningQov StartQov(const std::vector<std::string>& arguments, const std::string& folder);
RunResult FinishQov(RunningQov& run);
// Whether the run has ended, without waiting; once it has, FinishQov gives its result.
bool QovEnded(const RunningQov& run);

// Runs qov with standard error on a pseudo-terminal (raw mode) and standard output on a pipe,
// reading both while it runs.
struct TerminalResult {
  int exitCode = -1;
  std::string terminal;
  std::string out;
};
TerminalResult RunQovOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& folder);

// Checks a progress line on the terminal: `label` and 0% first, 50% and 100% on the way, and the
// line cleared at the end.
void ExpectProgressLine(const std::string& terminal, const std::string& label);
