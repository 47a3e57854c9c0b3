#pragma once
// Options of a subcommand, GNU style: short and long options in any order among the operands,
// "--" ending them, --help answering with the subcommand's help. A command line that does not
// fit ends the run with a one-line message and status 2.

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

// The next option of argv, as getopt_long gives it (its argument in `optarg`), or -1 when only
// operands are left (from `optind` on). --help is answered here and never returned.
int NextOption(const Subcommand& command, int argc, char** argv, const char* shortOptions,
               const option* longOptions);

// Ends the run with the usage error `missing` (translated) unless at least `least` operands
// remain.
void RequireOperands(const Subcommand& command, int argc, int least, const char* missing);

// Ends the run with a usage error when more than `most` operands remain.
void ForbidExtraOperands(const Subcommand& command, int argc, char** argv, int most);

// Writes the subcommand's help to standard output.
void ShowSubcommandHelp(const Subcommand& command);
