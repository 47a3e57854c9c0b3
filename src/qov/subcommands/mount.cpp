// qov mount's command line and help; the mounting itself is in the module (mount_command.cpp).

#include <cerrno>
#include <cstdlib>
#include <string>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "module/entry_points.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/module_loader.h"
#include "services/open_archive.h"

extern const Subcommand MountSubcommand;

namespace {

struct Settings {
  std::string codepage = GuessedCodePage;
  std::string fuseOptions;  // -o options that are libfuse's, comma-separated
  bool foreground = false;
  bool anyFile = false;
  long owner = -1, group = -1;
  int umask = 0;
};

// The number that `text` is in `base`, at most `limit`; -1 for none.
long NumberOf(const std::string& text, int base, long limit) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return -1;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, base);
  return *end != '\0' || errno != 0 || value > limit ? -1 : value;
}

// Takes charset=, uid=, gid= and umask= out of one -o argument, which qov applies itself, and
// keeps the rest for libfuse; false, said, for a value that is none.
bool TakeMountOptions(const char* argument, Settings& settings) {
  const std::string list = argument;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string option = list.substr(start, comma - start);
    start = comma + 1;
    if (option.empty()) continue;
    if (option.compare(0, 8, "charset=") == 0) {
      settings.codepage = option.substr(8);
      continue;
    }
    const size_t equals = option.find('=');
    const std::string key = option.substr(0, equals), value = option.substr(equals + 1);
    if (equals != std::string::npos && (key == "uid" || key == "gid" || key == "umask")) {
      const long number =
          key == "umask" ? NumberOf(value, 8, 0777) : NumberOf(value, 10, 4294967294);
      if (number < 0) {
        CommandLineError(MountSubcommand, _("invalid mount option '%s'"), option.c_str());
        return false;
      }
      if (key == "uid") settings.owner = number;
      if (key == "gid") settings.group = number;
      if (key == "umask") settings.umask = static_cast<int>(number);
      continue;
    }
    if (!settings.fuseOptions.empty()) settings.fuseOptions += ',';
    settings.fuseOptions += option;
  }
  return true;
}

int RunMount(int argc, char** argv) {
  const option longOptions[] = {{"foreground", no_argument, nullptr, 'f'},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  Settings settings;
  for (int key; (key = NextOption(MountSubcommand, argc, argv, "o:f", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'o' && !TakeMountOptions(optarg, settings)) return RunStatus();
    if (key == 'f') settings.foreground = true;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(MountSubcommand, argc, 1, N_("missing archive operand"))) return RunStatus();
  if (!RequireOperands(MountSubcommand, argc, 2, N_("missing mount point operand")))
    return RunStatus();
  if (!ForbidExtraOperands(MountSubcommand, argc, argv, 2)) return RunStatus();

  const MountRequest request = {argv[optind],
                                argv[optind + 1],
                                settings.codepage.c_str(),
                                settings.fuseOptions.c_str(),
                                settings.foreground,
                                settings.anyFile,
                                settings.owner,
                                settings.group,
                                settings.umask};
  const auto run = reinterpret_cast<decltype(&qov_mount)>(ModuleEntry("qov_mount"));
  return run != nullptr ? run(&request) : RunStatus();
}

}  // namespace

const Subcommand MountSubcommand = {
    "mount",
    RunMount,
    N_("[-o charset=CP,uid=N,gid=N,umask=M,allow_other] [-f] [--force] ARCHIVE\n"
       "       MOUNTPOINT"),
    N_("show the members as a read-only file system"),
    N_("Mount ARCHIVE at the folder MOUNTPOINT as a read-only file system, through\n"
       "FUSE; 'fusermount3 -u MOUNTPOINT' unmounts it.\n"
       "\n"
       "  -o charset=CP     the code page of the stored names (default auto: the\n"
       "                    one guessed from them)\n"
       "  -o uid=N,gid=N    every file's owner and group, not the archive's\n"
       "  -o umask=M        the octal mode bits M taken from every file and folder\n"
       "  -o allow_other    let other users read too (root, or where /etc/fuse.conf\n"
       "                    has user_allow_other); other -o options go to FUSE\n"
       "  -f, --foreground  stay in the foreground until unmounted\n"
       "      --force       mount ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "Members are files, their \\ and / parts folders, with the archive's times; a\n"
       "member cut short is as long as the bytes the archive holds. A name is found in\n"
       "any case of its Latin and Cyrillic letters, and listed as stored. Reads go\n"
       "straight to the archive. What is wrong with the archive, and every name shown\n"
       "changed, is said once before mounting; names change as in 'qov export'. The\n"
       "exit status is 0 once mounted, warnings or not, and 2 when nothing was\n"
       "mounted.\n"),
};
