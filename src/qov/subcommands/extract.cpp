// qov extract: members into files below a folder (created when missing), or to standard
// output. The members' folders are created; nothing is ever written outside the folder.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "host/files.h"
#include "services/escape.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/member_paths.h"
#include "services/member_stream.h"
#include "services/messages.h"
#include "services/name_refusal.h"
#include "services/new_files.h"
#include "services/open_archive.h"
#include "services/operand_match.h"
#include "services/output_file.h"
#include "services/output_path.h"

// Writes the selected members of one archive to files below a folder or to standard output.
// RunExtract turns the options into Settings, opens the archive and walks its entries in directory
// order, handing each selected one to ExtractToFile or ExtractToStandardOutput. Both pull the
// bytes through StreamMember with a callback that writes them and keeps its own error number, so a
// failed write can be told from a failed read. A member that fails is reported and the walk goes
// on; a failed write to standard output ends it.
extern const Subcommand ExtractSubcommand;

namespace {

// A key of its own for an option that has no letter; NextOption returns it just as it returns 'C'
// or 'k'.
enum : int { SkipOldFilesOption = FirstLongOnlyOption };

// What becomes of a file that is there already.
enum class OldFiles {
  Replace,
  Keep,        // -k: kept, and the member not extracted is an error
  KeepQuietly  // --skip-old-files: kept without a word
};

// Filled by the option loop in RunExtract and only read afterwards. The strings are borrowed,
// either defaults or pointers to the option arguments, so nothing here frees them.
struct Settings {
  const char* folder = ".";
  bool toStandardOutput = false;
  OldFiles oldFiles = OldFiles::Replace;
  bool verbose = false;
  const char* codepage = GuessedCodePage;
  bool anyFile = false;
};

// The attribute has the compiler check the arguments from the fourth on against the format, which
// is the third.
[[gnu::format(printf, 3, 4)]] void MemberError(const OpenArchive& archive, const qov_entry& entry,
                                               const char* format, ...);

// The name and the finished text go in as arguments of a fixed format, so a percent sign in a
// member's name is printed and not read as a conversion.
void MemberMessage(bool error, const OpenArchive& archive, const qov_entry& entry,
                   const std::string& text) {
  const std::string name = Shown(entry.name);
  if (error) {
    Error(archive.path(), "%s: %s", name.c_str(), text.c_str());
  } else {
    Warning(archive.path(), "%s: %s", name.c_str(), text.c_str());
  }
}

// The result holds at most 511 bytes; vsnprintf cuts longer text and still ends it with a zero.
// The caller starts and ends the argument list, which is used up here.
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

// The warnings every extracted member can earn, told after its bytes are out.
void WarnAboutDamage(const OpenArchive& archive, const qov_entry& entry) {
  // The flags are separate bits tested one by one, so a member can earn several warnings. With 300
  // bytes held of a stated 1000, this one says that the archive holds 300 of its 1000 bytes.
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
bool ExtractToStandardOutput(const OpenArchive& archive, const qov_entry& entry, bool verbose) {
  // Stays 0 unless a write fails. It is tested before the read result, because the callback's
  // false also stops StreamMember and the cause must then be told as a write error.
  int writeError = 0;
  const Failure read = StreamMember(archive, entry, [&writeError](const void* bytes, size_t count) {
    writeError = host::WriteFull(StandardOutput, bytes, count);
    return writeError == 0;
  });
  if (writeError != 0) {
    PlainError(_("write error on standard output: %s"), ErrorText(writeError));
    return false;
  }
  if (read) {
    MemberError(archive, entry, "%s", FailureText(read).c_str());
    // True although the member failed: a read error concerns this member alone, and the next ones
    // can still be written.
    return true;
  }
  if (verbose) VerboseLine(entry.name, true);
  WarnAboutDamage(archive, entry);
  return true;
}

// The member goes to `unique`, the path that export and mount show it under: a name that an
// earlier member or folder took gets ~1, ~2 and so on, so that no member is lost.
void ExtractToFile(const OpenArchive& archive, const qov_entry& entry, const MemberPath& unique,
                   int root, const Settings& settings) {
  // Asked before any folder is opened or made, so a refused name leaves nothing behind on disk.
  if (const char* refusal = NameRefusal(archive, entry)) {
    MemberError(archive, entry, _("not extracted: %s"), refusal);
    return;
  }
  // A name without flaws keeps its parts in `unique`.
  const OutputPath path = OutputPathOf(unique.path);
  // Declared before the file, so that an unfinished file is removed while its folder is open.
  Folder opened;
  // A member without folders is made directly in the root, which the caller owns. A folder opened
  // below is handed to `opened`, while `folder` merely borrows the descriptor.
  int folder = root;
  if (!path.folders.empty()) {
    int fd = -1;
    // EXDEV and ELOOP get words of their own, as the system's texts for them would not tell the
    // user that a symbolic link is the cause.
    if (const int error = OpenOrMakeFolders(root, path.folders, fd); error != 0) {
      const char* reason =
          error == EXDEV   ? _("a folder on its path is a symbolic link leading outside the folder")
          : error == ELOOP ? _("a folder on its path is a symbolic link that is not followed")
                           : ErrorText(error);
      MemberError(archive, entry, _("not extracted: %s"), reason);
      return;
    }
    opened.Reset(fd);
    folder = fd;
  }
  // True for both keeping modes; they differ only in whether the file left alone is reported.
  const bool keep = settings.oldFiles != OldFiles::Replace;
  FileInPlace file;
  // As tar does: the file is made under its name, and what had the name is unlinked first.
  Failure failure = SystemFailure(file.Create(folder, path.file));
  // The one failure of Create that can be mended here; any other skips the steps below and is
  // reported at the end.
  if (failure == SystemFailure(EEXIST)) {
    // Replacing the archive would unlink the very file being read. The test comes before `keep` is
    // looked at, so this is an error in every mode.
    if (archive.IsFileNamed(folder, path.file)) {
      MemberError(archive, entry, _("not extracted: it would replace the archive itself"));
      return;
    }
    // When keeping, the failure stays EEXIST, so nothing is streamed or committed and the last
    // branches decide what to say.
    if (!keep) failure = SystemFailure(file.Replace());
  }
  if (!failure) {
    int writeError = 0;
    failure = StreamMember(archive, entry, [&file, &writeError](const void* bytes, size_t count) {
      writeError = file.Write(bytes, count);
      return writeError == 0;
    });
    // Brings in a write error that StreamMember did not itself return as a failure. With no write
    // error the value is 0, which leaves `failure` unset.
    if (!failure) failure = SystemFailure(writeError);
  }
  // Reached with all bytes written; after any earlier failure Commit is skipped and the file
  // counts as unfinished.
  if (!failure) failure = SystemFailure(file.Commit());
  // Takes EEXIST from Create and from Commit alike. Without `keep` the same error is an ordinary
  // failure and goes to the next branch.
  if (failure == SystemFailure(EEXIST) && keep) {
    if (settings.oldFiles == OldFiles::Keep) {
      MemberError(archive, entry, _("not replaced: %s"), ErrorText(EEXIST));
    }
  } else if (failure) {
    MemberError(archive, entry, _("cannot extract: %s"), FailureText(failure).c_str());
  } else {
    // Names the path really written, after Commit, so a member that failed is not listed as
    // extracted.
    if (settings.verbose) VerboseLine(unique.path, false);
    if ((unique.changes & PathRenamed) != 0) {
      MemberWarning(archive, entry, _("an earlier member or folder has the name; extracted as %s"),
                    Shown(unique.path).c_str());
    }
    WarnAboutDamage(archive, entry);
  }
}

// No return passes a status by hand: each takes RunStatus(), whether the run stopped early or went
// through to the end.
int RunExtract(int argc, char** argv) {
  const option longOptions[] = {{"directory", required_argument, nullptr, 'C'},
                                {"to-stdout", no_argument, nullptr, 'O'},
                                {"keep-old-files", no_argument, nullptr, 'k'},
                                {"verbose", no_argument, nullptr, 'v'},
                                {"skip-old-files", no_argument, nullptr, SkipOldFilesOption},
                                CharsetOptionEntry,
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  Settings settings;
  for (int key; (key = NextOption(ExtractSubcommand, argc, argv, "C:Okv", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'C') settings.folder = optarg;
    if (key == 'O') settings.toStandardOutput = true;
    // Applies only while nothing else was chosen, so --skip-old-files wins in either order: both
    // "-k --skip-old-files" and "--skip-old-files -k" end as KeepQuietly.
    if (key == 'k' && settings.oldFiles == OldFiles::Replace) settings.oldFiles = OldFiles::Keep;
    if (key == SkipOldFilesOption) settings.oldFiles = OldFiles::KeepQuietly;
    if (key == 'v') settings.verbose = true;
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(ExtractSubcommand, argc, 1, N_("missing archive operand")))
    return RunStatus();
  if (settings.toStandardOutput && !RequireStandardOutput()) return RunStatus();
  OpenArchive archive;
  // Has to come before OpenForReading, which is where "-" or a pipe is met.
  archive.AcceptStreams();
  if (!archive.OpenForReading(argv[optind], settings.codepage, settings.anyFile))
    return RunStatus();
  // The views borrow the names held by the archive, which is declared earlier and so outlives
  // them.
  std::vector<std::string_view> names;
  for (const qov_entry& entry : archive.entries()) names.emplace_back(entry.name);
  // The first operand is the archive and the rest are names: for "a.qov X Y" the list is X and Y.
  // With the archive alone it is empty, which stands for all members.
  NameSelection selection(std::vector<std::string>(argv + optind + 1, argv + argc), names);

  Folder root;
  // With -O the folder is neither opened nor created, and `root` stays empty.
  if (!settings.toStandardOutput) {
    int opened = -1;
    if (const int error = OpenRootFolder(settings.folder, opened); error != 0) {
      Error(settings.folder, _("cannot open the folder: %s"), ErrorText(error));
      return RunStatus();
    }
    root.Reset(opened);
  }
  // Worked out over all entries, not just the selected ones, so a member gets the same ~1 or ~2
  // whichever names are asked for. The result runs parallel to the entries and is read with the
  // same index.
  const std::vector<MemberPath> paths = MemberPaths(archive.entries());
  for (size_t i = 0; i < archive.entries().size(); ++i) {
    const qov_entry& entry = archive.entries()[i];
    if (!selection.Selects(entry.name)) continue;
    // Tested here once for both kinds of output, so neither extracting function has to deal with
    // such a member.
    if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
      MemberError(archive, entry, _("not extracted: offset or size of 2 GiB or more"));
    } else if (settings.toStandardOutput) {
      if (!ExtractToStandardOutput(archive, entry, settings.verbose)) break;
    } else {
      ExtractToFile(archive, entry, paths[i], root.fd(), settings);
    }
  }
  for (const std::string& name : selection.Unused()) {
    Error(archive.path(), _("%s: not found in the archive"), Shown(name).c_str());
  }
  return RunStatus();
}

}  // namespace

// The extern declaration at the top gives this const object external linkage and lets RunExtract
// name it before this point. N_ only marks the texts for translation; they are stored
// untranslated, since the language is not yet set when the object is initialised.
const Subcommand ExtractSubcommand = {
    "extract",
    RunExtract,
    N_("[-C DIR] [-O|--to-stdout] [-k|--keep-old-files|--skip-old-files] [-v] [--charset CP] "
       "[--force] ARCHIVE [NAME]..."),
    N_("extract members into a folder or to standard output"),
    N_("Extract the members of ARCHIVE, or those that a NAME selects, into files\n"
       "under their stored names, creating the folders of the names.\n"
       "\n"
       "  -C, --directory DIR   extract into DIR, created when missing (default: .)\n"
       "  -O, --to-stdout       write the members' bytes to standard output\n"
       "  -k, --keep-old-files  never replace an existing file (an error instead)\n"
       "      --skip-old-files  never replace an existing file, and say nothing of it\n"
       "  -v, --verbose         name each member as it is written (on standard error\n"
       "                        with -O)\n"
       "      --charset CP      the code page of the stored names (default auto: the\n"
       "                        one guessed from them)\n"
       "      --force           read ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet           do not show warnings\n"
       "  -h, --help            display this help and exit\n"
       "\n"
       "A NAME is a whole stored name, compared without regard to the case of Latin\n"
       "and Cyrillic letters, with \\ and / alike; or a quoted wildcard pattern such\n"
       "as '*.TXT'. Nothing is written outside DIR: names that would leave it and\n"
       "symbolic links leading out of it are refused, and an existing file is\n"
       "replaced by a new one, never written through. A member cut short is written\n"
       "with the bytes the archive holds, with a warning. A member whose name an\n"
       "earlier member or folder has is written as NAME~1, NAME~2 and so on, as\n"
       "'qov export' and 'qov mount' show it, with a warning.\n"
       "\n"
       "ARCHIVE - is standard input; a pipe is read to its end before the archive is.\n"),
};
