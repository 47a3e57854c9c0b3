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
                                {"output", required_argument, nullptr, 'o'},
                                {"charset", required_argument, nullptr, CharsetOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  ExportRequest request = {nullptr, nullptr, FindExportFormat("pax"), nullptr, false};
  for (int key; (key = NextOption(ExportSubcommand, argc, argv, "o:", longOptions)) != -1;) {
    if (key == FormatOption) {
      request.format = FindExportFormat(optarg);
      if (request.format == ExportFormatCount) {
        UsageError(_("unknown format '%s' (tar, pax, ustar, zip, 7zip or cpio)"), optarg);
      }
    }
    if (key == 'o') request.output = optarg;
    if (key == CharsetOption) request.codepage = optarg;
    if (key == ForceOption) request.anyFile = true;
  }
  RequireOperands(ExportSubcommand, argc, 1, _("missing archive operand"));
  ForbidExtraOperands(ExportSubcommand, argc, argv, 1);
  request.archive = argv[optind];

  const auto run = reinterpret_cast<decltype(&qov_export)>(ModuleEntry("qov_export"));
  return run != nullptr ? run(&request) : RunStatus();
}

}  // namespace

const Subcommand ExportSubcommand = {
    "export",
    RunExport,
    N_("[--format FORMAT] [-o FILE] [--charset CP] [--force] ARCHIVE"),
    N_("write the members as a tar, zip, 7z or cpio archive"),
    N_("Write the members of ARCHIVE as an archive of another format, for the tools\n"
       "that read those, to standard output or to FILE.\n"
       "\n"
       "      --format FORMAT  tar (GNU tar's format), pax (the default), ustar, zip,\n"
       "                       7zip or cpio (the POSIX format)\n"
       "  -o, --output FILE    write to FILE, which appears only once it is complete\n"
       "      --charset CP     the code page of the stored names (default CP866)\n"
       "      --force          read ARCHIVE even if it does not look like a QOV archive\n"
       "      --help           display this help and exit\n"
       "\n"
       "Names are written in UTF-8 (zip with its UTF-8 flag), their \\ and / parts as\n"
       "folders; every file gets mode 0644 and the archive's modification time.\n"
       "A name that would leave the folder loses its leading separators, drive\n"
       "letter and .. parts; a name that an earlier member or folder has gets ~1,\n"
       "~2 and so on; a member cut short is written with the bytes the archive\n"
       "holds. Each of these is a warning, and the exit status is then 1.\n"),
};
