#pragma once
// Options of a subcommand, GNU style: short and long options in any order among the operands,
// "--" ending them, --help answering with the subcommand's help. A command line that does not
// fit is said in one line and gives the run status 2; the function that runs the subcommand
// then ends the run, the only place where a run ends.

#include <getopt.h>

#include "command_line/subcommand.h"

// The key every subcommand's option table gives to --help.
inline constexpr int HelpOption = 0x100;
// Keys for long options without a short form start here.
inline constexpr int FirstLongOnlyOption = 0x101;
// --force, in the table of every subcommand that opens an archive: a file that is no QOV
// archive is read as one.
inline constexpr int ForceOption = 0x1000;
inline constexpr option ForceOptionEntry = {"force", no_argument, nullptr, ForceOption};
// --charset, the code page of the stored names, in the table of every subcommand that has it.
inline constexpr int CharsetOption = 0x1001;
inline constexpr option CharsetOptionEntry = {"charset", required_argument, nullptr, CharsetOption};
inline constexpr option HelpOptionEntry = {"help", no_argument, nullptr, HelpOption};

// What NextOption gives when the run is to end now, with RunStatus(): --help was answered, or
// the command line does not fit, which was said.
inline constexpr int StopRun = -2;

// The next option of argv, as getopt_long gives it (its argument in `optarg`), -1 when only
// operands are left (from `optind` on), or StopRun. -h and --help are answered here, and -q and
// --quiet taken here (warnings are not shown), and neither is returned.
int NextOption(const Subcommand& command, int argc, char** argv, const char* shortOptions,
               const option* longOptions);

// A usage error of the subcommand, "qov: TEXT (see 'qov help NAME')"; raises the run status to 2.
[[gnu::format(printf, 2, 3)]] void CommandLineError(const Subcommand& command, const char* format,
                                                    ...);

// False, with the usage error `missing` said, unless at least `least` operands remain. The text
// is translated only then: pass it marked with N_().
bool RequireOperands(const Subcommand& command, int argc, int least, const char* missing);

// False, with a usage error said, when more than `most` operands remain.
bool ForbidExtraOperands(const Subcommand& command, int argc, char** argv, int most);

// Writes the subcommand's help to standard output.
void ShowSubcommandHelp(const Subcommand& command);
