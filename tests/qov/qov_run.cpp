#include "qov_run.h"

#include <cstdlib>

#include "support/scratch.h"

RunResult RunQov(const std::vector<std::string>& arguments, const std::string& folder,
                 RunOptions options) {
  options.program = QovPath();
  // The test's own locale is no part of a run; an empty value counts as unset.
  std::vector<std::string> environment;
  for (const char* name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}) {
    bool given = false;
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
  return {run.exitCode, run.err, run.out};
}
