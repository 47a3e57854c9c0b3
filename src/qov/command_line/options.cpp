#include "command_line/options.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "services/i18n.h"
#include "services/messages.h"

void CommandLineError(const Subcommand& command, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  PlainError(_("%s (see 'qov help %s')"), text, command.name);
}

int NextOption(const Subcommand& command, int argc, char** argv, const char* shortOptions,
               const option* longOptions) {
  // A leading ':' makes a missing argument tell itself apart from an unknown option.
  char optionString[64] = ":";
  std::strncat(optionString, shortOptions, sizeof optionString - 2);
  opterr = 0;
  const int key = getopt_long(argc, argv, optionString, longOptions, nullptr);
  const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
  const bool longWord = std::strncmp(word, "--", 2) == 0;
  switch (key) {
    case HelpOption:
      ShowSubcommandHelp(command);
      return StopRun;
    case '?':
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
  CommandLineError(command, "%s", missing);
  return false;
}

bool ForbidExtraOperands(const Subcommand& command, int argc, char** argv, int most) {
  if (argc - optind <= most) return true;
  CommandLineError(command, _("extra operand '%s'"), argv[optind + most]);
  return false;
}

void ShowSubcommandHelp(const Subcommand& command) {
  std::printf(_("Usage: qov %s %s\n"), command.name, _(command.synopsis));
  std::fputs(_(command.details), stdout);
}
