// qov: the QOV archives with the conventions of Linux archivers, on top of libqov.

#include <cstring>

#include "command_line/help.h"
#include "command_line/subcommand.h"
#include "services/ending_signals.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/new_files.h"

int main(int argc, char** argv) {
  EnsureStandardStreams();
  SetUpLocale();
  HandleEndingSignals(RemoveUnfinishedFile);
  // A usage error ends the run here, or in the function that runs the subcommand.
  if (argc < 2) {
    PlainError(_("missing command (see 'qov --help')"));
    return FinishRun();
  }
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
    ShowGeneralHelp();
    return FinishRun();
  }
  if (std::strcmp(first, "--version") == 0) {
    ShowVersion();
    return FinishRun();
  }
  if (first[0] == '-' && first[1] != '\0') {
    PlainError(_("unrecognized option '%s' (see 'qov --help')"), first);
    return FinishRun();
  }
  const Subcommand* command = FindSubcommand(first);
  if (command == nullptr) {
    UnknownSubcommandError(first);
    return FinishRun();
  }
  const int status = command->run(argc - 1, argv + 1);
  // A subcommand's status stands unless finishing the run adds a failure of its own: mount
  // ends with 0 after warnings once it is mounted.
  const int before = RunStatus();
  const int finished = FinishRun();
  return finished > before && finished > status ? finished : status;
}
