// qov export's command line and help; the export itself is in the module (export_command.cpp).

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "host/files.h"
#include "module/entry_points.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/module_loader.h"
#include "services/open_archive.h"

// A const at namespace scope is internal to its file unless declared extern first; the declaration
// also lets RunExport name the subcommand before its definition below.
extern const Subcommand ExportSubcommand;

namespace {

// Keys for the options that have no letter. RunExport compares them beside letters such as 'z' and
// 'o', so none may equal a key used there.
enum : int {
  FormatOption = FirstLongOnlyOption,
  CompressionOption,
  ZstdOption,
  StoreOption,
  LevelOption
};

// The format and compression are names for FindExportFormat and FindExportCompression, and must be
// spelled as those know them.
struct SuffixChoice {
  const char* suffix;
  const char* format;
  const char* compression;
};

// What an output's name asks for; the longest suffix that matches counts.
constexpr SuffixChoice Suffixes[] = {
    {".tar.gz", "pax", "gzip"},   {".tgz", "pax", "gzip"},     {".tar.bz2", "pax", "bzip2"},
    {".tbz2", "pax", "bzip2"},    {".tbz", "pax", "bzip2"},    {".tar.xz", "pax", "xz"},
    {".txz", "pax", "xz"},        {".tar.zst", "pax", "zstd"}, {".tzst", "pax", "zstd"},
    {".tar", "pax", "none"},      {".pax", "pax", "none"},     {".ustar", "ustar", "none"},
    {".zip", "zip", "none"},      {".7z", "7zip", "none"},     {".cpio", "cpio", "none"},
    {".cpio.gz", "cpio", "gzip"},
};

// The choice that the name `output` ends with, regardless of case; nullptr for none.
const SuffixChoice* ChoiceOfSuffix(const char* output) {
  if (output == nullptr) return nullptr;
  const size_t length = std::strlen(output);
  const SuffixChoice* found = nullptr;
  for (const SuffixChoice& choice : Suffixes) {
    const size_t suffix = std::strlen(choice.suffix);
    // The output must be longer than the suffix, which keeps the pointer inside the text and
    // leaves a bare ".zip" without a match. For "out.cpio.gz", 11 characters, and ".cpio.gz", 8,
    // the comparison starts at offset 3. A longer match replaces a shorter one, so the order of
    // the table does not matter.
    if (length > suffix && strcasecmp(output + length - suffix, choice.suffix) == 0 &&
        (found == nullptr || suffix > std::strlen(found->suffix))) {
      found = &choice;
    }
  }
  return found;
}

// The suffix of the output's file name, from its last dot; empty when the name has none.
std::string_view SuffixOf(std::string_view output) {
  // The folders are cut off first, so that the dot in "a.b/out" is not taken for a suffix. The
  // result is a view into `output`, which must outlive it.
  const size_t slash = output.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? output : output.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot that begins the name marks a hidden file, not a suffix: ".profile" gives an empty view,
  // while "out.tar.lz" gives ".lz".
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
}

// Standard output, or a file that exists and is no regular file (a FIFO, a device): such an
// output's name is no choice of format, and the default serves. The archive itself is refused
// as the output before its suffix counts.
bool NameTellsNothing(const char* output, const char* archive) {
  if (output == nullptr || std::strcmp(output, "-") == 0) return true;
  struct stat info, source;
  // An output that cannot be measured, such as one not there yet, is judged by its name.
  if (host::MeasurePath(output, info) != 0) return false;
  // Device and inode are compared, not the paths, so the archive is recognised through a link or
  // another spelling as well. True here only holds back the complaint about the suffix.
  return !S_ISREG(info.st_mode) || (host::MeasurePath(archive, source) == 0 &&
                                    source.st_dev == info.st_dev && source.st_ino == info.st_ino);
}

bool IsZipOr7z(size_t format) {
  return format == FindExportFormat("zip") || format == FindExportFormat("7zip");
}

// Checks what the options chose together; says what does not go with what.
bool ChoicesFit(const ExportRequest& request, bool compressionGiven) {
  // An explicit "--compression none" passes, since it asks for nothing that zip or 7z would not
  // do.
  if (IsZipOr7z(request.format) && compressionGiven &&
      request.compression != FindExportCompression("none")) {
    PlainError(_("zip and 7z compress their members themselves: no --compression for them"));
    return false;
  }
  if (request.store && !IsZipOr7z(request.format)) {
    PlainError(_("--store is for zip and 7z, whose members are compressed"));
    return false;
  }
  // A level of -1 means that none was given, so even "--level 0" counts as a level here and is
  // refused beside --store.
  if (request.store && request.level >= 0) {
    PlainError(_("--level does not go with --store, which compresses nothing"));
    return false;
  }
  // The compression may come from the suffix: "-o out.tgz --level 5" passes with gzip, while "-o
  // out.tar --level 5" is refused.
  if (request.level >= 0 && !IsZipOr7z(request.format) &&
      request.compression == FindExportCompression("none")) {
    PlainError(_("--level needs compression: zip, 7z, or --compression"));
    return false;
  }
  return true;
}

// Gathers the options into one request, fills in what they leave open from the output's suffix,
// checks the whole, and only then looks up the module, so that a mistake in the command line is
// told without needing it.
int RunExport(int argc, char** argv) {
  const option longOptions[] = {{"format", required_argument, nullptr, FormatOption},
                                {"compression", required_argument, nullptr, CompressionOption},
                                {"gzip", no_argument, nullptr, 'z'},
                                {"bzip2", no_argument, nullptr, 'j'},
                                {"xz", no_argument, nullptr, 'J'},
                                {"zstd", no_argument, nullptr, ZstdOption},
                                {"store", no_argument, nullptr, StoreOption},
                                {"level", required_argument, nullptr, LevelOption},
                                {"verbose", no_argument, nullptr, 'v'},
                                {"output", required_argument, nullptr, 'o'},
                                CharsetOptionEntry,
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  // Filled by position, so the values must follow the order of ExportRequest's fields. The -1 is
  // the level, meaning not given.
  ExportRequest request = {nullptr, GuessedCodePage, FindExportFormat("pax"),       nullptr,
                           false,   false,           FindExportCompression("none"), -1,
                           false};
  bool formatGiven = false, compressionGiven = false;
  const char* compressionName = "";
  for (int key; (key = NextOption(ExportSubcommand, argc, argv, "o:vzjJ", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == FormatOption) {
      request.format = FindExportFormat(optarg);
      formatGiven = true;
      // ExportFormatCount is the lookup's answer for a name it does not know; it must not get
      // further as a format.
      if (request.format == ExportFormatCount) {
        CommandLineError(ExportSubcommand,
                         _("unknown format '%s' (tar, pax, ustar, zip, 7zip or cpio)"), optarg);
        return RunStatus();
      }
    }
    // The short options, their long forms and --compression all become one name here, so that the
    // checks below serve them alike; nullptr for a key that chooses no compression.
    const char* compression = key == 'z'                 ? "gzip"
                              : key == 'j'               ? "bzip2"
                              : key == 'J'               ? "xz"
                              : key == ZstdOption        ? "zstd"
                              : key == CompressionOption ? optarg
                                                         : nullptr;
    if (compression != nullptr) {
      // The same choice twice, as in "-z --compression gzip", is accepted; "-z -J" is not. The
      // names are compared as given, so "none" followed by -z is a conflict too.
      if (compressionGiven && std::strcmp(compression, compressionName) != 0) {
        PlainError(_("two compressions given: %s and %s"), compressionName, compression);
        return RunStatus();
      }
      compressionName = compression;
      request.compression = FindExportCompression(compression);
      compressionGiven = true;
      if (request.compression == ExportCompressionCount) {
        CommandLineError(ExportSubcommand,
                         _("unknown compression '%s' (none, gzip, bzip2, xz or zstd)"),
                         compression);
        return RunStatus();
      }
    }
    if (key == StoreOption) request.store = true;
    if (key == LevelOption) {
      char* end = nullptr;
      const long level = std::strtol(optarg, &end, 10);
      // An empty argument and trailing text such as "5x" are both refused. A number too big for a
      // long comes back from strtol as its largest or smallest value, which the range check
      // catches, so errno need not be looked at.
      if (*optarg == '\0' || *end != '\0' || level < 0 || level > 9) {
        CommandLineError(ExportSubcommand, _("invalid level '%s' (0 to 9)"), optarg);
        return RunStatus();
      }
      request.level = static_cast<int>(level);
    }
    if (key == 'o') request.output = optarg;
    if (key == CharsetOption) request.codepage = optarg;
    if (key == ForceOption) request.anyFile = true;
    if (key == 'v') request.verbose = true;
  }
  if (!RequireOperands(ExportSubcommand, argc, 1, N_("missing archive operand")))
    return RunStatus();
  if (!ForbidExtraOperands(ExportSubcommand, argc, argv, 1)) return RunStatus();
  request.archive = argv[optind];
  // With --format the suffix is not consulted at all, not even for compression: "--format pax -o
  // out.tar.gz" stays uncompressed unless a compression option is given as well.
  if (!formatGiven) {
    if (const SuffixChoice* choice = ChoiceOfSuffix(request.output)) {
      request.format = FindExportFormat(choice->format);
      // A compression option outranks the suffix, which then settles the format alone: "-z -o
      // out.tar" gives pax with gzip.
      if (!compressionGiven) request.compression = FindExportCompression(choice->compression);
    } else if (const std::string suffix(SuffixOf(request.output ? request.output : ""));
               !suffix.empty() && !NameTellsNothing(request.output, request.archive)) {
      // Reached for a name like "out.rar", whose suffix the table lacks. A name without any
      // suffix, like "out", goes on with the defaults, pax and no compression.
      Error(request.output, _("the suffix '%s' names no format qov writes; give one with --format"),
            suffix.c_str());
      return RunStatus();
    }
  }
  // Must come after the suffix has been applied, since the format and compression it judges may
  // both stem from there.
  if (!ChoicesFit(request, compressionGiven)) return RunStatus();

  // The cast takes its type from the declaration of qov_export, so a changed signature there
  // carries over to this call. The request holds pointers into argv and lives on this stack, which
  // is enough for the length of the call.
  const auto run = reinterpret_cast<decltype(&qov_export)>(ModuleEntry("qov_export"));
  return run != nullptr ? run(&request) : RunStatus();
}

}  // namespace

// N_ only marks the texts for translation, as a constant initialiser cannot look them up; the
// translation has to happen where they are shown.
const Subcommand ExportSubcommand = {
    "export",
    RunExport,
    N_("[--format FORMAT] [-z|-j|-J|--zstd|--compression NAME] [--store] [--level N]\n"
       "       [-o FILE] [-v] [--charset CP] [--force] ARCHIVE"),
    N_("write the members as a tar, zip, 7z or cpio archive"),
    N_("Write the members of ARCHIVE as an archive of another format, for the tools\n"
       "that read those, to standard output or to FILE.\n"
       "\n"
       "      --format FORMAT  tar (GNU tar's format), pax (the default), ustar, zip,\n"
       "                       7zip (or 7z) or cpio (the POSIX format); without it, the\n"
       "                       suffix of FILE tells: .tar .pax .zip .7z .cpio, and\n"
       "                       .tar.gz .tgz .tar.bz2 .tar.xz .tar.zst .cpio.gz\n"
       "                       compressed; another suffix is an error\n"
       "  -z, --gzip, -j, --bzip2, -J, --xz, --zstd, --compression NAME\n"
       "                       compress a tar or cpio export: none, gzip, bzip2, xz\n"
       "                       or zstd\n"
       "      --store          store zip and 7z members uncompressed\n"
       "      --level N        compress with the level N, 0 to 9\n"
       "  -o, --output FILE    write to FILE as the shell's > would, but a regular file\n"
       "                       takes the name only once complete; - is standard output\n"
       "  -v, --verbose        name each member as it is written (on standard error\n"
       "                       when the archive goes to standard output)\n"
       "      --charset CP     the code page of the stored names (default auto: the\n"
       "                       one guessed from them)\n"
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
