/*
 * Wraps getopt_long so that subcommands share the same help, quiet option and wording of errors.
 * NextOption deals with the common options and with errors itself, and hands other keys to the
 * caller's loop. The operand checks count from optind, so they belong after that loop has received
 * -1. Errors pass through CommandLineError, which adds the pointer to the subcommand's help.
 */
#include "command_line/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "services/i18n.h"
#include "services/messages.h"
#include "services/output_file.h"

void CommandLineError(const Subcommand& command, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  // A text longer than 511 bytes is cut here, not written past the buffer.
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  PlainError(_("%s (see 'qov help %s')"), text, command.name);
}

int NextOption(const Subcommand& command, int argc, char** argv, const char* shortOptions,
               const option* longOptions) {
  // A leading ':' makes a missing argument tell itself apart from an unknown option; -h and
  // -q, --quiet are every subcommand's.
  char optionString[64] = ":hq";
  // Three characters are already there and one byte is kept for the NUL, so at most 60 more fit in
  // the 64.
  std::strncat(optionString, shortOptions, sizeof optionString - 4);
  std::vector<option> everyOption;
  for (const option* entry = longOptions; entry->name != nullptr; ++entry) {
    everyOption.push_back(*entry);
  }
  // The caller's terminator was not copied, so the shared entry can follow the others before a new
  // terminator is added.
  everyOption.push_back({"quiet", no_argument, nullptr, 'q'});
  everyOption.push_back({});
  // Keeps getopt_long from printing messages of its own beside the ones below.
  opterr = 0;
  const int key = getopt_long(argc, argv, optionString, everyOption.data(), nullptr);
  const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const bool longWord = std::strncmp(word, "--", 2) == 0;
  switch (key) {
    case 'h':
    case HelpOption:
      ShowSubcommandHelp(command);
      return StopRun;
    case 'q':
      KeepWarningsQuiet();
      // Goes straight on to the next option, so the caller's loop does not see this key.
      return NextOption(command, argc, argv, shortOptions, longOptions);
    case '?':
      // For an argument that is not allowed, optopt holds the option's key; for an unknown long
      // option it is 0. "--force=yes" is reported as '--force', cut at the "=".
      if (longWord && optopt != 0 && std::strchr(word, '=') != nullptr) {
        CommandLineError(command, _("option '%.*s' doesn't allow an argument"),
                         static_cast<int>(std::strchr(word, '=') - word), word);
      } else if (longWord || optopt == 0) {
        CommandLineError(command, _("unrecognized option '%s'"), word);
      } else {
        CommandLineError(command, _("invalid option -- '%c'"), optopt);
      }
      return StopRun;
    case ':':
      if (longWord) {
        CommandLineError(command, _("option '%s' requires an argument"), word);
      } else {
        CommandLineError(command, _("option requires an argument -- '%c'"), optopt);
      }
      return StopRun;
    default:
      return key;
  }
}

bool RequireOperands(const Subcommand& command, int argc, int least, const char* missing) {
  if (argc - optind >= least) return true;
  // The text goes in as an argument, so a percent sign in it is not read as a format.
  CommandLineError(command, "%s", _(missing));
  return false;
}

bool ForbidExtraOperands(const Subcommand& command, int argc, char** argv, int most) {
  if (argc - optind <= most) return true;
  // Names the first operand too many: with optind 1 and most 1, that is argv[2].
  CommandLineError(command, _("extra operand '%s'"), argv[optind + most]);
  return false;
}

void ShowSubcommandHelp(const Subcommand& command) {
  if (!RequireStandardOutput()) return;
  std::printf(_("Usage: qov %s %s\n"), command.name, _(command.synopsis));
  std::fputs(_(command.details), stdout);
}
