/*
 * Starts programs for the qov tests by filling in RunOptions and handing over to RunDeqov, or to
 * Spawn and Finish when a test must act while the program runs. RunQov and StartQov blank the
 * locale variables, while RunTool leaves the environment to its caller. A run begun with StartQov
 * can be polled with QovEnded and must be collected with FinishQov, which also reaps the process.
 */
#include "qov_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "support/scratch.h"

RunResult RunQov(const std::vector<std::string>& arguments, const std::string& folder,
                 RunOptions options) {
  options.program = QovPath();
  // The test's own locale is no part of a run; an empty value counts as unset.
  std::vector<std::string> environment;
  for (const char* name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}) {
    bool given = false;
    // The prefix test includes the equals sign, so a caller's "LANGUAGE=de" does not count as
    // setting LANG.
    for (const std::string& entry : options.environment) given = given || entry.rfind(name, 0) == 0;
    if (!given) environment.emplace_back(name);
  }
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return RunDeqov(arguments, folder, options);
}

RunResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& folder, RunOptions options) {
  options.program = program;
  return RunDeqov(arguments, folder, options);
}

RunResult RunOnPath(const std::string& program, std::vector<std::string> arguments,
                    const std::string& folder, const RunOptions& options) {
  arguments.insert(arguments.begin(), program);
  // env does the PATH search, because execve does not look up the program it is given there.
  return RunTool("/usr/bin/env", arguments, folder, options);
}

RunOptions Environment(std::vector<std::string> entries) {
  RunOptions options;
  options.environment = std::move(entries);
  return options;
}

bool HaveTool(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

RunningQov StartQov(const std::vector<std::string>& arguments, const std::string& folder) {
  RunOptions options;
  options.program = QovPath();
  options.environment = {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="};
  options.stdoutToFile = true;
  options.stderrToFile = true;
  return Spawn(arguments, folder, options);
}

bool QovEnded(const RunningQov& run) {
  return HasEnded(run);
}

RunResult FinishQov(RunningQov& run) {
  return Finish(run);
}

TerminalResult RunQovOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& folder) {
  RunOptions options;
  options.terminal = true;
  const RunResult run = RunQov(arguments, folder, options);
  // The pseudo-terminal's bytes come back as err, so err fills `terminal`, the second field.
  return {run.exitCode, run.err, run.out};
}

void ExpectProgressLine(const std::string& terminal, const std::string& label) {
  EXPECT_EQ(terminal.rfind(label + "0%", 0), 0u) << ToHex(terminal);
  EXPECT_NE(terminal.find(label + "50%"), std::string::npos);
  EXPECT_NE(terminal.find(label + "100%\r\x1B[K"), std::string::npos);
  // Carriage return, escape, [ and K are the four bytes that clear the line; nothing may follow
  // them.
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\x1B[K");
}
