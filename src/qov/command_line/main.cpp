// qov: the QOV archives with the conventions of Linux archivers, on top of libqov.

#include <cstring>

#include "command_line/help.h"
#include "command_line/subcommand.h"
#include "services/beneath.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/sys.h"

int main(int argc, char** argv) {
  OpenClosedStandardStreams();
  SetUpLocale();
  InstallSignalHandling(RemoveUnfinishedFile);
  if (argc < 2) UsageError(_("missing command (see 'qov --help')"));
  const char* first = argv[1];
  if (std::strcmp(first, "--help") == 0) {
    ShowGeneralHelp();
    return FinishRun();
  }
  if (std::strcmp(first, "--version") == 0) {
    ShowVersion();
    return FinishRun();
  }
  if (first[0] == '-' && first[1] != '\0') {
    UsageError(_("unrecognized option '%s' (see 'qov --help')"), first);
  }
  const Subcommand* command = FindSubcommand(first);
  if (command == nullptr) UsageError(_("'%s' is not a qov command (see 'qov --help')"), first);
  const int status = command->run(argc - 1, argv + 1);
  // A subcommand's status stands unless finishing the run adds a failure of its own: mount
  // ends with 0 after warnings once it is mounted.
  const int before = RunStatus();
  const int finished = FinishRun();
  return finished > before && finished > status ? finished : status;
}
