/*
 * Takes one invocation to its exit: set-up first, then splitting the arguments, then the command
 * that the option's letter selects.
 */
#include "cli/dispatch.h"

#include "cli/arguments.h"
#include "cli/usage.h"
#include "commands/commands.h"
#include "platform/run_end.h"
#include "platform/std_streams.h"

namespace {

constexpr int DoneExit = 0;
constexpr size_t NeededWords = 3;

}  // namespace

void RunProgram(int argc, const char* const* argv) {
  OpenClosedStandardStreams();
  InstallSignalHandling();
  const Arguments arguments = TakeArguments(argc, argv);
  if (arguments.count < NeededWords) {
    ShowUsage();
    EndRun(DoneExit);
  }
  // The second character selects; a one-character option has none.
  const uint8_t letter = arguments.option.length >= 2 ? arguments.option.chars[1] : 0;
  // The first character and those after the second are ignored, so "-l" and "/L" both list.
  if (letter == 'l' || letter == 'L') {
    ListCommand(arguments.archiveName, arguments.memberArgument);
  } else if (letter == 'a' || letter == 'A') {
    AddCommand(arguments.archiveName, arguments.memberArgument);
  } else if (letter == 'e' || letter == 'E') {
    ExtractCommand(arguments.archiveName, arguments.memberArgument);
  }
  // A command that returns has completed; a full archive, for one, ends the run inside AddCommand
  // with 1.
  EndRun(DoneExit);
}
