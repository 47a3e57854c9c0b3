/*
 * Prints the help and version of the whole program, reports unknown command names and defines the
 * help subcommand. The general help takes its list from the subcommand table, so a new entry there
 * appears without a change here. RunHelp reads its options first, then shows the general help when
 * no operand is left, or looks the operand up. Errors go into the run status, which RunHelp
 * returns on every path.
 */
#include "command_line/help.h"

#include <cstdio>
#include <cstring>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/output_file.h"

// A const object has internal linkage by default; this declaration makes the definition below
// visible to the subcommand table, and lets RunHelp use it earlier.
extern const Subcommand HelpSubcommand;

void ShowGeneralHelp() {
  if (!RequireStandardOutput()) return;
  std::fputs(_("Usage: qov COMMAND [OPTION]... ARCHIVE [NAME]...\n"
               "  or:  qov help COMMAND\n"
               "Work with archives of the QOV format, which hold up to 150 files stored\n"
               "uncompressed, in the way of Linux archivers.\n"
               "\n"
               "Commands:\n"),
             stdout);
  for (const Subcommand* command : AllSubcommands()) {
    // Names are padded to nine columns so that the summaries line up. The table holds each summary
    // merely marked, so it is translated here.
    std::printf("  %-9s %s\n", command->name, _(command->summary));
  }
  std::fputs(_("\n"
               "Options:\n"
               "  -h, --help     display this help and exit\n"
               "      --version  output version information and exit\n"
               "\n"
               "Exit status: 0 done, 1 done with warnings, 2 errors.\n"
               "'qov help COMMAND' or 'qov COMMAND --help' shows the options of a command;\n"
               "qov(1) has the full documentation.\n"),
             stdout);
}

void ShowVersion() {
  if (!RequireStandardOutput()) return;
  // QOV_VERSION is joined to its neighbours at compile time, so it must be a string literal.
  std::fputs("qov (deqov) " QOV_VERSION
             "\n"
             "Copyright (C) 2026 The deqov authors.\n",
             stdout);
  std::fputs(_("License BSD-2-Clause: <https://spdx.org/licenses/BSD-2-Clause.html>.\n"
               "This is free software: you are free to change and redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n"),
             stdout);
}

void UnknownSubcommandError(const char* name) {
  if (const Subcommand* nearest = NearestSubcommand(name)) {
    PlainError(_("'%s' is not a qov command; did you mean '%s'? (see 'qov --help')"), name,
               nearest->name);
  } else {
    PlainError(_("'%s' is not a qov command (see 'qov --help')"), name);
  }
}

namespace {

int RunHelp(int argc, char** argv) {
  // The empty entry ends the table; NextOption copies entries until it meets a null name.
  const option longOptions[] = {HelpOptionEntry, {}};
  for (int key; (key = NextOption(HelpSubcommand, argc, argv, "", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
  }
  if (!ForbidExtraOperands(HelpSubcommand, argc, argv, 1)) return RunStatus();
  if (optind == argc) {
    ShowGeneralHelp();
    return RunStatus();
  }
  // "qov help list" arrives as "help" and "list", so optind is 1 and "list" is looked up.
  const Subcommand* command = FindSubcommand(argv[optind]);
  if (command == nullptr) {
    UnknownSubcommandError(argv[optind]);
    return RunStatus();
  }
  ShowSubcommandHelp(*command);
  return RunStatus();
}

}  // namespace

const Subcommand HelpSubcommand = {
    "help",
    RunHelp,
    N_("[COMMAND]"),
    N_("show the help of a command"),
    N_("Show the help of COMMAND, or of qov as a whole.\n"),
};
