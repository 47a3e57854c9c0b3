// qov export's command line and help; the export itself is in the module (export_command.cpp).

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "module/entry_points.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/module_loader.h"

extern const Subcommand ExportSubcommand;

namespace {

enum : int { FormatOption = FirstLongOnlyOption, CharsetOption };

int RunExport(int argc, char** argv) {
  const option longOptions[] = {{"format", required_argument, nullptr, FormatOption},
                                {"verbose", no_argument, nullptr, 'v'},
                                {"output", required_argument, nullptr, 'o'},
                                {"charset", required_argument, nullptr, CharsetOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  ExportRequest request = {nullptr, nullptr, FindExportFormat("pax"), nullptr, false, false};
  for (int key; (key = NextOption(ExportSubcommand, argc, argv, "o:v", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == FormatOption) {
      request.format = FindExportFormat(optarg);
      if (request.format == ExportFormatCount) {
        PlainError(_("unknown format '%s' (tar, pax, ustar, zip, 7zip or cpio)"), optarg);
        return RunStatus();
      }
    }
    if (key == 'o') request.output = optarg;
    if (key == CharsetOption) request.codepage = optarg;
    if (key == ForceOption) request.anyFile = true;
    if (key == 'v') request.verbose = true;
  }
  if (!RequireOperands(ExportSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!ForbidExtraOperands(ExportSubcommand, argc, argv, 1)) return RunStatus();
  request.archive = argv[optind];

  const auto run = reinterpret_cast<decltype(&qov_export)>(ModuleEntry("qov_export"));
  return run != nullptr ? run(&request) : RunStatus();
}

}  // namespace

const Subcommand ExportSubcommand = {
    "export",
    RunExport,
    N_("[--format FORMAT] [-o FILE] [-v] [--charset CP] [--force] ARCHIVE"),
    N_("write the members as a tar, zip, 7z or cpio archive"),
    N_("Write the members of ARCHIVE as an archive of another format, for the tools\n"
       "that read those, to standard output or to FILE.\n"
       "\n"
       "      --format FORMAT  tar (GNU tar's format), pax (the default), ustar, zip,\n"
       "                       7zip or cpio (the POSIX format)\n"
       "  -o, --output FILE    write to FILE as the shell's > would, but a regular file\n"
       "                       takes the name only once complete; - is standard output\n"
       "  -v, --verbose        name each member as it is written (on standard error\n"
       "                       when the archive goes to standard output)\n"
       "      --charset CP     the code page of the stored names (default CP866)\n"
       "      --force          read ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet          do not show warnings\n"
       "  -h, --help           display this help and exit\n"
       "\n"
       "Names are written in UTF-8 (zip with its UTF-8 flag), their \\ and / parts as\n"
       "folders; every file gets mode 0644 and the archive's modification time.\n"
       "A name that would leave the folder loses its leading separators, drive\n"
       "letter and .. parts; a name that an earlier member or folder has gets ~1,\n"
       "~2 and so on; a member cut short is written with the bytes the archive\n"
       "holds. Each of these is a warning, and the exit status is then 1.\n"),
};
