// qov add: many files into an archive in one call, each under its base name upper-cased (a to
// z) as the DOS program stores names. Every name is checked before anything is written, each
// file as it is opened for its own add, so that any number of them can be added; the adds
// themselves are libqov's, one run of them: locked once, a new archive whole or not at all.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "format/member_name.h"
#include "services/ending_signals.h"
#include "services/escape.h"
#include "services/folder_files.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/name_encoding.h"
#include "services/open_archive.h"
#include "services/operand_match.h"
#include "services/progress.h"
#include "services/short_name.h"

extern const Subcommand AddSubcommand;

namespace {

enum : int { SyncOption = FirstLongOnlyOption, DosNamesOption };

struct Settings {
  const char* codepage = nullptr;
  bool anyFile = false, verbose = false, recursive = false, dosNames = false;
  unsigned flags = QOV_ADD_UPPERCASE;
};

struct FileToAdd {
  std::string path;
  std::string name;           // UTF-8, as given to the library, which upper-cases it
  std::string longName;       // with --dos-names, the name it stands for; "" when none
  bool inFolder = false;      // found below a folder given with -r
  bool refused = false;       // said already
  uint64_t dev = 0, ino = 0;  // of the file checked
  std::string folded = {};    // the name as stored, folded (FoldName), once named
};

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

bool HasSeparator(const std::string& name) {
  for (const char c : name) {
    if (IsPathSeparator(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

// Why `part`, one part of a name, cannot be stored, or nullptr: libqov's judgement of it as the
// name of a member to extract, and whether it is one name, not a path.
const char* PartRefusal(const OpenArchive& archive, const std::string& part) {
  unsigned flags = 0, flaws = 0;
  if (qov_name_flags(archive.handle(), part.c_str(), 0, &flags, &flaws) == QOV_ENAME) {
    return _("the name has a character that the code page lacks");
  }
  if ((flaws & (QOV_FLAW_EMPTY | QOV_FLAW_PARENT | QOV_FLAW_FOLDER)) != 0) {
    return _("no file name to store");
  }
  if ((flaws & QOV_FLAW_CONTROL) != 0)
    return _("the name holds control characters or invalid UTF-8");
  if ((flaws & QOV_FLAW_WILDCARD) != 0 || HasSeparator(part)) {
    return _("the name holds \\, * or ?, which archives cannot store");
  }
  if ((flaws & QOV_FLAW_DRIVE) != 0) return _("the name would begin with a drive letter");
  return nullptr;
}

// The stored length of `name`, or -1 (said) when a character has no place in the code page.
long StoredLength(const std::string& name, const char* codepage) {
  std::string stored;
  switch (EncodeName(codepage, name, stored)) {
    case Encoding::Unknown:
    case Encoding::Lacking:
      return -1;
    case Encoding::Done:
      break;
  }
  return static_cast<long>(stored.size());
}

// The library asks this between the blocks of an add, and when a signal interrupts its waits:
// a signal noted meanwhile cancels the add, which the library then undoes.
int OnAddProgress(void* line, uint64_t done, uint64_t) {
  static_cast<Progress*>(line)->Advance(done);
  return EndingSignal() != 0 ? 1 : 0;
}

// The library asks this while the run waits for the archive's lock.
int OnLockWait(void*, uint64_t, uint64_t) {
  return EndingSignal() != 0 ? 1 : 0;
}

// Begins the run of adds, waiting for the lock; a signal meanwhile ends the run.
int BeginAdds(OpenArchive& archive) {
  qov_set_progress(archive.handle(), OnLockWait, nullptr);
  DeferEndingSignals(true);
  const int status = qov_add_begin(archive.handle());
  DeferEndingSignals(false);
  qov_set_progress(archive.handle(), nullptr, nullptr);
  EndIfSignalled();
  return status;
}

// Adds the open file `fd`, with a progress line for a big one. A signal during the add ends the
// run once the add is undone, or complete if it came too late to stop it.
int AddFile(OpenArchive& archive, int fd, const FileToAdd& file, const FileFacts& facts,
            unsigned flags, qov_entry* added) {
  int status;
  {
    Progress line(archive.path(), file.name, facts.kind == PathKind::Regular ? facts.size : 0);
    // The library asks between the blocks of the copy, so that a signal cancels the add.
    qov_set_progress(archive.handle(), OnAddProgress, &line);
    DeferEndingSignals(true);
    // A regular file was measured as it was opened: the library need not measure it again.
    const qov_source measured{static_cast<uint64_t>(facts.size), facts.dev, facts.ino};
    status =
        facts.kind == PathKind::Regular
            ? qov_add_measured(archive.handle(), fd, &measured, file.name.c_str(), flags, added)
            : qov_add_fd(archive.handle(), fd, file.name.c_str(), flags, added);
    DeferEndingSignals(false);
    qov_set_progress(archive.handle(), nullptr, nullptr);
  }
  // The members added before the signal are kept: the run's end gives a new archive its name.
  if (EndingSignal() != 0) qov_add_end(archive.handle());
  EndIfSignalled();
  return status;
}

// The operands as files: each as it is, or with -r a folder as the files below it, each named
// FOLDER\PART\NAME.
std::vector<FileToAdd> FilesOf(char** operands, int count, bool recursive) {
  std::vector<FileToAdd> files;
  files.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string operand = operands[i];
    if (!recursive || !IsFolder(operand)) {
      files.push_back({operand, BaseName(operand), {}, false, false});
      continue;
    }
    std::vector<std::string> below;
    std::string failed;
    if (const int error = FilesBelow(operand, below, failed)) {
      Error(failed, _("cannot read the folder: %s"), ErrorText(error));
      files.push_back({operand, {}, {}, true, true});
      continue;
    }
    // "." and ".." name no folder to store: their files go in as they are below them.
    const std::string top = BaseName(operand);
    const std::string prefix = top == "." || top == ".." || top == "/" ? "" : top + "\\";
    std::string folder = operand;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    for (const std::string& relative : below) {
      // A backslash in a Linux name would read as the end of a folder, once "/" is one too.
      if (relative.find('\\') != std::string::npos) {
        Error(folder + "/" + relative, _("not added: %s"),
              _("the name holds \\, * or ?, which archives cannot store"));
        files.push_back({folder + "/" + relative, {}, {}, true, true});
        continue;
      }
      std::string name = prefix + relative;
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
      files.push_back({folder + "/" + relative, name, {}, true, false});
    }
  }
  return files;
}

// Keeps the folder names of `files` and of the archive's members, each as "PART\", "PART\SUB\",
// folded, that a short folder name must not take.
std::set<std::string> FoldersOf(const OpenArchive& archive, const std::vector<FileToAdd>& files) {
  std::set<std::string> folders;
  const auto keep = [&folders](const std::string& name) {
    for (size_t cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1)) {
      folders.insert(FoldName(name.substr(0, cut + 1)));
    }
  };
  for (const qov_entry& entry : archive.entries()) keep(entry.name);
  for (const FileToAdd& file : files) keep(file.name);
  return folders;
}

// With --dos-names, the folder part (ending in "\") of a name below a folder as it is stored:
// each part kept while the folders leave at least 3 of the 12 characters to the file's own name
// ("X~1"), else made short to leave them, the same for every file below it. "" when even a
// short part leaves none.
std::string ShortFolder(const std::string& folder, const char* codepage,
                        std::set<std::string>& folders, std::map<std::string, std::string>& made) {
  constexpr long Left = 3;
  std::string from, to;
  for (size_t start = 0; start < folder.size();) {
    const size_t end = folder.find('\\', start);
    const std::string part = folder.substr(start, end - start);
    start = end + 1;
    from += part + "\\";
    if (const auto known = made.find(FoldName(from)); known != made.end()) {
      to = known->second;
      continue;
    }
    std::string next = to + part + "\\";
    const long length = StoredLength(next, codepage);
    if (length < 0 || length > QOV_NAME_SIZE - Left) {
      const long room = QOV_NAME_SIZE - Left - 1 - StoredLength(to, codepage);
      const std::string shortPart =
          room < Left ? std::string()
                      : ShortName(
                            part,
                            [&](const std::string& candidate) {
                              return folders.count(FoldName(to + candidate + "\\")) != 0;
                            },
                            static_cast<size_t>(room));
      if (shortPart.empty()) return {};
      next = to + shortPart + "\\";
      folders.insert(FoldName(next));
    }
    made[FoldName(from)] = next;
    to = next;
  }
  return to;
}

// Judges the name of every file, and with --dos-names gives a short name to one that does not
// fit; a file whose name is refused is said and marked.
void NameFiles(const OpenArchive& archive, std::vector<FileToAdd>& files,
               const Settings& settings) {
  const char* codepage = settings.codepage != nullptr ? settings.codepage : "CP866";
  std::unordered_set<std::string> taken;
  for (const qov_entry& entry : archive.entries()) taken.insert(FoldName(entry.name));
  std::set<std::string> folders = FoldersOf(archive, files);
  std::map<std::string, std::string> shortFolders;
  for (FileToAdd& file : files) {
    if (file.refused) continue;
    const size_t cut = file.name.rfind('\\');
    std::string folder = file.inFolder ? file.name.substr(0, cut + 1) : "";
    const std::string own = file.inFolder ? file.name.substr(cut + 1) : file.name;
    const char* refusal = nullptr;
    for (size_t start = 0; refusal == nullptr && start <= file.name.size();) {
      const size_t end = file.inFolder ? std::min(file.name.find('\\', start), file.name.size())
                                       : file.name.size();
      refusal = PartRefusal(archive, file.name.substr(start, end - start));
      start = end + 1;
    }
    long length = refusal == nullptr ? StoredLength(file.name, codepage) : 0;
    if (refusal == nullptr && length < 0) {
      refusal = _("the name has a character that the code page lacks");
    }
    if (refusal == nullptr && settings.dosNames && !folder.empty()) {
      const std::string shortFolder = ShortFolder(folder, codepage, folders, shortFolders);
      if (shortFolder.empty()) {
        Error(file.path, _("not added: the folder %s lies too deep for a name of 12 characters"),
              Shown(StoredCase(folder.substr(0, folder.size() - 1), settings.codepage)).c_str());
        file.refused = true;
        continue;
      }
      if (shortFolder != folder) {
        file.longName = file.name;
        file.name = shortFolder + own;
        folder = shortFolder;
        length = StoredLength(file.name, codepage);
      }
    }
    if (refusal == nullptr && length > QOV_NAME_SIZE && settings.dosNames) {
      // Below a folder, the file's part gets what the folder's parts leave of the 12.
      const long room = QOV_NAME_SIZE - StoredLength(folder, codepage);
      const std::string shortName = ShortName(
          own,
          [&](const std::string& candidate) {
            return taken.count(FoldName(folder + candidate)) != 0;
          },
          static_cast<size_t>(std::max(room, 0L)));
      if (shortName.empty()) {
        Error(file.path, _("not added: no short name for %s is free"),
              Shown(StoredCase(file.name, settings.codepage)).c_str());
        file.refused = true;
        continue;
      }
      if (file.longName.empty()) file.longName = file.name;
      file.name = folder + shortName;
      length = StoredLength(file.name, codepage);
      if (length < 0 || length > QOV_NAME_SIZE) {
        Error(file.path, _("not added: %s is longer than 12 characters, even as %s"),
              Shown(StoredCase(file.longName, settings.codepage)).c_str(),
              Shown(StoredCase(file.name, settings.codepage)).c_str());
        file.refused = true;
        continue;
      }
    }
    if (refusal == nullptr && length > QOV_NAME_SIZE) {
      if (file.inFolder) {
        Error(file.path, _("not added: the name %s is longer than 12 characters"),
              Shown(StoredCase(file.name, settings.codepage)).c_str());
        file.refused = true;
        continue;
      }
      refusal = _("the name is longer than 12 characters");
    }
    if (refusal != nullptr) {
      Error(file.path, _("not added: %s"), refusal);
      file.refused = true;
      continue;
    }
    file.name = StoredCase(file.name, settings.codepage);
    file.folded = FoldName(file.name);
    taken.insert(file.folded);
  }
}

// Says why a file of these facts cannot be added, and gives true; false when it can be.
bool SayRefused(const OpenArchive& archive, const std::string& path, const FileFacts& facts) {
  if (facts.kind == PathKind::Folder) {
    Error(path, _("not added: %s"), ErrorText(EISDIR));
  } else if (facts.size > static_cast<int64_t>(QOV_COUNT_LIMIT)) {
    Error(path, _("not added: a member must stay below 2 GiB"));
  } else if (facts.size > static_cast<int64_t>(QOV_COUNT_LIMIT - QOV_DIRECTORY_SIZE)) {
    // Even alone in a new archive, after its directory.
    Error(path, _("not added: with it the archive would reach 2 GiB"));
  } else if (archive.IsFile(facts.dev, facts.ino)) {
    Error(path, _("not added: it is the archive itself"));
  } else {
    return false;
  }
  return true;
}

// Checks what every file still to be added is, by its path; a file that cannot be added is said
// and marked. Nothing is opened yet: a FIFO is opened when its turn comes, and every file is
// looked at again then.
void CheckFiles(const OpenArchive& archive, std::vector<FileToAdd>& files) {
  for (FileToAdd& file : files) {
    if (file.refused) continue;
    FileFacts facts;
    int error = FactsOfPath(file.path, facts);
    if (error == 0 && facts.kind != PathKind::Folder && !MayRead(file.path, facts)) {
      error = EACCES;
    }
    if (error != 0) {
      Error(file.path, _("cannot open: %s"), ErrorText(error));
      file.refused = true;
    } else {
      file.refused = SayRefused(archive, file.path, facts);
    }
    file.dev = facts.dev, file.ino = facts.ino;
  }
}

// Opens a file for its add; -1, said, when it cannot be, or when what its path leads to now can
// no longer be added.
int OpenFile(const OpenArchive& archive, const FileToAdd& file, FileFacts& facts) {
  int fd = -1;
  if (const int error = OpenToRead(file.path, fd)) {
    Error(file.path, _("cannot open: %s"), ErrorText(error));
    return -1;
  }
  bool refused = false;
  if (const int error = FactsOfFile(fd, facts)) {
    Error(file.path, _("cannot open: %s"), ErrorText(error));
    refused = true;
  } else if (facts.dev != file.dev || facts.ino != file.ino) {
    refused = SayRefused(archive, file.path, facts);
  }
  if (refused) {
    CloseIfOpen(fd);
    return -1;
  }
  return fd;
}

// Says why an add failed, of the archive when it could not be made or written, else of the file.
void SayAddFailed(const OpenArchive& archive, const FileToAdd& file, bool made, int status) {
  const std::string why = archive.FailureText(status);
  if (qov_failed_side(archive.handle()) != QOV_SIDE_ARCHIVE) {
    Error(file.path, _("cannot add: %s"), why.c_str());
  } else if (made) {
    Error(archive.path(), _("cannot write: %s"), why.c_str());
  } else {
    Error(archive.path(), _("cannot make the archive: %s"), why.c_str());
  }
}

// What -v says of an added member: its name, and with --dos-names the name it stands for.
std::string AddedLine(const FileToAdd& file, const qov_entry& added) {
  return file.longName.empty() ? added.name : file.longName + " -> " + added.name;
}

int RunAdd(int argc, char** argv) {
  const option longOptions[] = {{"verbose", no_argument, nullptr, 'v'},
                                {"recursive", no_argument, nullptr, 'r'},
                                {"dos-names", no_argument, nullptr, DosNamesOption},
                                CharsetOptionEntry,
                                {"sync", no_argument, nullptr, SyncOption},
                                ForceOptionEntry,
                                HelpOptionEntry,
                                {}};
  Settings settings;
  for (int key; (key = NextOption(AddSubcommand, argc, argv, "vr", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'v') settings.verbose = true;
    if (key == 'r') settings.recursive = true;
    if (key == DosNamesOption) settings.dosNames = true;
    if (key == CharsetOption) settings.codepage = optarg;
    if (key == SyncOption) settings.flags |= QOV_ADD_SYNC;
    if (key == ForceOption) settings.anyFile = true;
  }
  if (!RequireOperands(AddSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!RequireOperands(AddSubcommand, argc, 2, _("missing file operand"))) return RunStatus();
  const std::string archivePath = argv[optind];
  // Where list, test and extract read "-" as standard input, an add must not make a file of it.
  if (archivePath == "-") {
    CommandLineError(AddSubcommand, _("cannot add to standard input ('./-' names a file '-')"));
    return RunStatus();
  }
  std::vector<FileToAdd> files = FilesOf(argv + optind + 1, argc - optind - 1, settings.recursive);

  // Opening makes nothing yet: a missing archive is made by the first add.
  OpenArchive archive;
  if (!archive.OpenForUpdate(archivePath, settings.codepage, settings.anyFile)) {
    return RunStatus();
  }
  // With --charset auto, the code page guessed from the archive's names, CP866 for a new one.
  settings.codepage = settings.codepage != nullptr ? archive.codepage().c_str() : nullptr;
  NameFiles(archive, files, settings);
  const auto countRefused = [&files]() {
    return static_cast<unsigned long>(
        std::count_if(files.begin(), files.end(), [](const FileToAdd& f) { return f.refused; }));
  };
  unsigned long refused = countRefused();
  if (refused == files.size()) {
    Error(archivePath, _("nothing added"));
    return RunStatus();
  }
  qov_info info;
  if (const int status = qov_get_info(archive.handle(), &info); status < 0) {
    Error(archivePath, "%s", archive.FailureText(status).c_str());
    return RunStatus();
  }
  const size_t room = info.free_slot < 0 ? 0 : QOV_SLOT_COUNT - static_cast<size_t>(info.free_slot);
  // No free slot in a Directory of fewer members is damage, which 'qov test' tells.
  if (room == 0 && info.entries >= QOV_SLOT_COUNT) {
    Error(archivePath, _("nothing added: %s"), archive.FailureText(QOV_EFULL).c_str());
    return RunStatus();
  }
  // Where the files may not all fit, those that cannot be added at all must not count: each is
  // looked at first. Else each is looked at when its turn comes, as it is opened.
  if (files.size() - refused > room) {
    CheckFiles(archive, files);
    refused = countRefused();
    if (refused == files.size()) {
      Error(archivePath, _("nothing added"));
      return RunStatus();
    }
  }
  if (files.size() - refused > room) {
    Error(
        archivePath,
        ngettext("nothing added: room for %lu more member only",
                 "nothing added: room for %lu more members only", static_cast<unsigned long>(room)),
        static_cast<unsigned long>(room));
    return RunStatus();
  }

  if (const int status = BeginAdds(archive); status < 0) {
    Error(archivePath, _("cannot add: %s"), archive.FailureText(status).c_str());
    return RunStatus();
  }
  struct RunEnd {
    qov_archive* handle;
    bool ended = false;
    int End() {
      ended = true;
      return qov_add_end(handle);
    }
    ~RunEnd() {
      if (!ended) qov_add_end(handle);
    }
  } runEnd{archive.handle()};
  // A new archive gets its name at the run's end, and nothing is added where that fails.
  const auto endRun = [&]() {
    const int status = runEnd.End();
    if (status >= 0) return true;
    Error(archivePath, _("cannot make the archive: %s"), archive.FailureText(status).c_str());
    const auto all = static_cast<unsigned long>(files.size());
    Error(archivePath, ngettext("%lu file not added", "%lu files not added", all), all);
    return false;
  };
  std::unordered_set<std::string> stored;
  for (const qov_entry& entry : archive.entries()) stored.insert(FoldName(entry.name));
  // Whether the archive is there before the next add: the first add of a new one makes it.
  bool made = info.exists != 0;
  unsigned long notAdded = refused;
  for (size_t i = 0; i < files.size(); ++i) {
    const FileToAdd& file = files[i];
    if (file.refused) continue;
    FileFacts facts;
    const int fd = OpenFile(archive, file, facts);
    if (fd < 0) {
      ++notAdded;
      continue;
    }
    // The entry of the member added only for -v: the library fills one by working out how the
    // archive's members relate, anew after each add.
    qov_entry added;
    const int status =
        AddFile(archive, fd, file, facts, settings.flags, settings.verbose ? &added : nullptr);
    CloseIfOpen(fd);
    if (status < 0) {
      SayAddFailed(archive, file, made, status);
      const auto left = static_cast<unsigned long>(
          notAdded + std::count_if(files.begin() + static_cast<long>(i), files.end(),
                                   [](const FileToAdd& f) { return !f.refused; }));
      if (endRun()) {
        Error(archivePath, ngettext("%lu file not added", "%lu files not added", left), left);
      }
      return RunStatus();
    }
    made = true;
    if (settings.verbose) VerboseLine(AddedLine(file, added), false);
    // The name as NameFiles made it is the one stored.
    if (!stored.insert(file.folded).second) {
      Warning(archivePath, _("%s: a member of that name is there already; added again"),
              Shown(file.name).c_str());
    }
  }
  if (!endRun()) return RunStatus();
  if (notAdded == files.size()) {
    Error(archivePath, _("nothing added"));
  } else if (notAdded > 0) {
    Error(archivePath, ngettext("%lu file not added", "%lu files not added", notAdded), notAdded);
  }
  return RunStatus();
}

}  // namespace

const Subcommand AddSubcommand = {
    "add",
    RunAdd,
    N_("[-v] [-r] [--dos-names] [--charset CP] [--sync] [--force] ARCHIVE FILE..."),
    N_("add files"),
    N_("Add each FILE to ARCHIVE, which is created when it does not exist, under its\n"
       "base name upper-cased, as DOS has names: a to z, and in CP866 the Cyrillic\n"
       "letters as well.\n"
       "\n"
       "  -v, --verbose     name each member as it is added\n"
       "  -r, --recursive   add the files below a FILE that is a folder, each as\n"
       "                    FOLDER\\NAME\n"
       "      --dos-names   store a name longer than 12 characters under a short\n"
       "                    name, as DOS and Windows made them: LONGNA~1.TXT\n"
       "      --charset CP  the code page of the stored names (default CP866)\n"
       "      --sync        have each file on the device before going on (fsync), so\n"
       "                    that it outlasts a power loss\n"
       "      --force       add to ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "A name longer than 12 characters, or with a character the code page lacks,\n"
       "is refused, and so is a file that cannot be read; the other files are added,\n"
       "and the exit status is 2.\n"
       "The archive is locked while files are added, and a new archive appears whole\n"
       "or not at all, even when qov is killed. Without --sync, a power loss may\n"
       "still lose what was added.\n"),
};
