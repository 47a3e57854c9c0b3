// qov mount's command line and help; the mounting itself is in the module (mount_command.cpp).

#include <string>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "module/entry_points.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/module_loader.h"

extern const Subcommand MountSubcommand;

namespace {

struct Settings {
  std::string codepage;     // "" for CP866
  std::string fuseOptions;  // -o options that are libfuse's, comma-separated
  bool foreground = false;
  bool anyFile = false;
};

// Takes charset=CP out of one -o argument and keeps the rest for libfuse.
void TakeMountOptions(const char* argument, Settings& settings) {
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
    if (!settings.fuseOptions.empty()) settings.fuseOptions += ',';
    settings.fuseOptions += option;
  }
}

int RunMount(int argc, char** argv) {
  const option longOptions[] = {{"foreground", no_argument, nullptr, 'f'},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  Settings settings;
  for (int key; (key = NextOption(MountSubcommand, argc, argv, "o:f", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'o') TakeMountOptions(optarg, settings);
    if (key == 'f') settings.foreground = true;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(MountSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!RequireOperands(MountSubcommand, argc, 2, _("missing mount point operand")))
    return RunStatus();
  if (!ForbidExtraOperands(MountSubcommand, argc, argv, 2)) return RunStatus();

  const MountRequest request = {argv[optind],
                                argv[optind + 1],
                                settings.codepage.empty() ? nullptr : settings.codepage.c_str(),
                                settings.fuseOptions.c_str(),
                                settings.foreground,
                                settings.anyFile};
  const auto run = reinterpret_cast<decltype(&qov_mount)>(ModuleEntry("qov_mount"));
  return run != nullptr ? run(&request) : RunStatus();
}

}  // namespace

const Subcommand MountSubcommand = {
    "mount",
    RunMount,
    N_("[-o charset=CP] [-f] [--force] ARCHIVE MOUNTPOINT"),
    N_("show the members as a read-only file system"),
    N_("Mount ARCHIVE at the folder MOUNTPOINT as a read-only file system, through\n"
       "FUSE; 'fusermount3 -u MOUNTPOINT' unmounts it.\n"
       "\n"
       "  -o charset=CP     the code page of the stored names (default CP866); other\n"
       "                    -o options go to FUSE (allow_other, for example)\n"
       "  -f, --foreground  stay in the foreground until unmounted\n"
       "      --force       mount ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "Members are files, their \\ and / parts folders, with the archive's times; a\n"
       "member cut short is as long as the bytes the archive holds. Reads go straight\n"
       "to the archive. What is wrong with the archive, and every name shown changed,\n"
       "is said once before mounting; names change as in 'qov export'. The exit status\n"
       "is 0 once mounted, warnings or not, and 2 when nothing was mounted.\n"),
};
