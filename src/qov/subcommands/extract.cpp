// qov extract: members into files below a folder (created when missing), or to standard
// output. The members' folders are created; nothing is ever written outside the folder.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "services/beneath.h"
#include "services/escape.h"
#include "services/i18n.h"
#include "services/member_stream.h"
#include "services/messages.h"
#include "services/open_archive.h"
#include "services/operand_match.h"
#include "services/output_file.h"
#include "services/output_path.h"
#include "services/sys.h"

extern const Subcommand ExtractSubcommand;

namespace {

enum : int { CharsetOption = FirstLongOnlyOption };

struct Settings {
  const char* folder = ".";
  bool toStandardOutput = false;
  bool keepOldFiles = false;
  const char* codepage = nullptr;
  bool anyFile = false;
};

[[gnu::format(printf, 3, 4)]] void MemberError(const OpenArchive& archive, const qov_entry& entry,
                                               const char* format, ...);

void MemberMessage(bool error, const OpenArchive& archive, const qov_entry& entry,
                   const std::string& text) {
  const std::string name = Shown(entry.name);
  if (error) {
    Error(archive.path(), "%s: %s", name.c_str(), text.c_str());
  } else {
    Warning(archive.path(), "%s: %s", name.c_str(), text.c_str());
  }
}

std::string Format(const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  return text;
}

void MemberError(const OpenArchive& archive, const qov_entry& entry, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  MemberMessage(true, archive, entry, text);
}

[[gnu::format(printf, 3, 4)]] void MemberWarning(const OpenArchive& archive, const qov_entry& entry,
                                                 const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  MemberMessage(false, archive, entry, text);
}

std::string CopyFailure(const OpenArchive& archive, int result) {
  return result < 0 ? archive.Failure(result) : ErrorText(result);
}

// The warnings every extracted member can earn, told after its bytes are out.
void WarnAboutDamage(const OpenArchive& archive, const qov_entry& entry) {
  if ((entry.flags & QOV_ENTRY_PAST_END) != 0) {
    MemberWarning(
        archive, entry, _("cut short: the archive holds %lu of its %lu bytes, written as they are"),
        static_cast<unsigned long>(entry.held), static_cast<unsigned long>(entry.data_size));
  }
  if ((entry.flags & QOV_ENTRY_OVERLAP) != 0) {
    MemberWarning(archive, entry, _("its bytes overlap another member's"));
  }
  if ((entry.flags & QOV_ENTRY_IN_DIRECTORY) != 0) {
    MemberWarning(archive, entry, _("its bytes start inside the directory"));
  }
  if ((entry.flags & QOV_ENTRY_NAME_LOSSY) != 0) {
    MemberWarning(archive, entry, _("its name has bytes the code page lacks, shown as U+FFFD"));
  }
}

// Gives false when writing to standard output failed, which ends the extraction.
bool ExtractToStandardOutput(const OpenArchive& archive, const qov_entry& entry) {
  const int result = StreamMember(archive, entry, [](const void* bytes, size_t count) {
    return WriteAll(StandardOutput, bytes, count);
  });
  if (result > 0) {
    PlainError(_("write error on standard output: %s"), ErrorText(result));
    return false;
  }
  if (result < 0) {
    MemberError(archive, entry, "%s", archive.Failure(result).c_str());
    return true;
  }
  WarnAboutDamage(archive, entry);
  return true;
}

void ExtractToFile(const OpenArchive& archive, const qov_entry& entry, int root,
                   const Settings& settings) {
  OutputPath path;
  if ((entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0) {
    MemberError(archive, entry, _("not extracted: the name would leave the folder"));
    return;
  }
  if (const char* refusal = SplitOutputPath(entry.name, path)) {
    MemberError(archive, entry, _("not extracted: %s"), refusal);
    return;
  }
  int opened = -1;
  if (const int error = OpenFolderBeneath(root, path.folders, opened); error != 0) {
    const char* reason =
        error == EXDEV   ? _("a folder on its path is a symbolic link leading outside the folder")
        : error == ELOOP ? _("a folder on its path is a symbolic link that is not followed")
                         : ErrorText(error);
    MemberError(archive, entry, _("not extracted: %s"), reason);
    return;
  }
  // Declared before the file, so that an unfinished file is removed while its folder is open.
  const Folder folder(opened);
  if (archive.IsFileNamed(folder.fd(), path.file)) {
    MemberError(archive, entry, _("not extracted: it would replace the archive itself"));
    return;
  }
  if (settings.keepOldFiles && EntryExists(folder.fd(), path.file)) {
    MemberError(archive, entry, _("not replaced: %s"), ErrorText(EEXIST));
    return;
  }
  NewFile file;
  int result = file.Begin(folder.fd(), path.file);
  if (result == 0) {
    result = StreamMember(archive, entry, [&file](const void* bytes, size_t count) {
      return file.Write(bytes, count);
    });
  }
  if (result == 0) result = file.Commit(settings.keepOldFiles);
  if (result == EEXIST && settings.keepOldFiles) {
    MemberError(archive, entry, _("not replaced: %s"), ErrorText(EEXIST));
  } else if (result != 0) {
    MemberError(archive, entry, _("cannot extract: %s"), CopyFailure(archive, result).c_str());
  } else {
    WarnAboutDamage(archive, entry);
  }
}

int RunExtract(int argc, char** argv) {
  const option longOptions[] = {{"directory", required_argument, nullptr, 'C'},
                                {"to-stdout", no_argument, nullptr, 'O'},
                                {"keep-old-files", no_argument, nullptr, 'k'},
                                {"charset", required_argument, nullptr, CharsetOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  Settings settings;
  for (int key; (key = NextOption(ExtractSubcommand, argc, argv, "C:Ok", longOptions)) != -1;) {
    if (key == 'C') settings.folder = optarg;
    if (key == 'O') settings.toStandardOutput = true;
    if (key == 'k') settings.keepOldFiles = true;
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == ForceOption) settings.anyFile = true;
  }
  RequireOperands(ExtractSubcommand, argc, 1, _("missing archive operand"));
  if (settings.toStandardOutput && !RequireStandardOutput()) return RunStatus();
  OpenArchive archive;
  if (!archive.OpenForReading(argv[optind], settings.codepage, settings.anyFile))
    return RunStatus();
  NameSelection selection(std::vector<std::string>(argv + optind + 1, argv + argc));

  Folder root;
  if (!settings.toStandardOutput) {
    int opened = -1;
    if (const int error = OpenRootFolder(settings.folder, opened); error != 0) {
      Error(settings.folder, _("cannot open the folder: %s"), ErrorText(error));
      return RunStatus();
    }
    root.Reset(opened);
  }
  for (const qov_entry& entry : archive.entries()) {
    if (!selection.Selects(entry.name)) continue;
    if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
      MemberError(archive, entry, _("not extracted: offset or size of 2 GiB or more"));
    } else if (settings.toStandardOutput) {
      if (!ExtractToStandardOutput(archive, entry)) break;
    } else {
      ExtractToFile(archive, entry, root.fd(), settings);
    }
  }
  for (const std::string& name : selection.Unused()) {
    Error(archive.path(), _("%s: not found in the archive"), Shown(name).c_str());
  }
  return RunStatus();
}

}  // namespace

const Subcommand ExtractSubcommand = {
    "extract",
    RunExtract,
    N_("[-C DIR] [-O|--to-stdout] [-k|--keep-old-files] [--charset CP] [--force] ARCHIVE "
       "[NAME]..."),
    N_("extract members into a folder or to standard output"),
    N_("Extract the members of ARCHIVE, or those that a NAME selects, into files\n"
       "under their stored names, creating the folders of the names.\n"
       "\n"
       "  -C, --directory DIR   extract into DIR, created when missing (default: .)\n"
       "  -O, --to-stdout       write the members' bytes to standard output\n"
       "  -k, --keep-old-files  never replace an existing file (an error instead)\n"
       "      --charset CP      the code page of the stored names (default CP866)\n"
       "      --force           read ARCHIVE even if it does not look like a QOV archive\n"
       "      --help            display this help and exit\n"
       "\n"
       "A NAME is a whole stored name, compared without regard to the case of Latin\n"
       "and Cyrillic letters, with \\ and / alike; or a quoted wildcard pattern such\n"
       "as '*.TXT'. Nothing is written outside DIR: names that would leave it and\n"
       "symbolic links leading out of it are refused, and an existing file is\n"
       "replaced by a new one, never written through. A member cut short is written\n"
       "with the bytes the archive holds, with a warning.\n"),
};
