// qov add: many files into an archive in one call, each under its base name upper-cased (a to
// z) as the DOS program stores names. Every name and file is checked before anything is
// written; the adds themselves are libqov's: locked, a new archive whole or not at all.

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/options.h"
#include "command_line/subcommand.h"
#include "format/member_name.h"
#include "services/escape.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/name_encoding.h"
#include "services/open_archive.h"
#include "services/operand_match.h"
#include "services/progress.h"
#include "services/sys.h"

extern const Subcommand AddSubcommand;

namespace {

enum : int { CharsetOption = FirstLongOnlyOption, SyncOption };

struct FileToAdd {
  std::string path;
  std::string name;  // UTF-8, as it will be stored
  int fd = -1;
};

std::string BaseName(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string DosUpperCase(std::string name) {
  UpperCaseBytes(reinterpret_cast<uint8_t*>(name.data()), name.size());
  return name;
}

bool HasSeparator(const std::string& name) {
  for (const char c : name) {
    if (IsPathSeparator(static_cast<uint8_t>(c))) return true;
  }
  return false;
}

// Why `name` cannot be a member's name, or nullptr: libqov's judgement of it as the name of a
// member to extract, and whether it is one name, not a path, that fits in a slot.
const char* NameRefusal(const OpenArchive& archive, const std::string& name, const char* codepage) {
  unsigned flags = 0, flaws = 0;
  if (qov_name_flags(archive.handle(), name.c_str(), 0, &flags, &flaws) == QOV_ENAME) {
    return _("the name has a character that the code page lacks");
  }
  if ((flaws & (QOV_FLAW_EMPTY | QOV_FLAW_PARENT | QOV_FLAW_FOLDER)) != 0) {
    return _("no file name to store");
  }
  if ((flaws & QOV_FLAW_CONTROL) != 0)
    return _("the name holds control characters or invalid UTF-8");
  if ((flaws & QOV_FLAW_WILDCARD) != 0 || HasSeparator(name)) {
    return _("the name holds \\, * or ?, which archives cannot store");
  }
  if ((flaws & QOV_FLAW_DRIVE) != 0) return _("the name would begin with a drive letter");
  std::string stored;
  switch (EncodeName(codepage, name, stored)) {
    case Encoding::Unknown:
      return _("unknown code page");
    case Encoding::Lacking:
      return _("the name has a character that the code page lacks");
    case Encoding::Done:
      break;
  }
  if (stored.size() > QOV_NAME_SIZE) return _("the name is longer than 12 characters");
  return nullptr;
}

// The library asks this between the blocks of an add, and when a signal interrupts its waits:
// a signal noted meanwhile cancels the add, which the library then undoes.
int OnAddProgress(void* line, uint64_t done, uint64_t) {
  static_cast<Progress*>(line)->Advance(done);
  return EndingSignal() != 0 ? 1 : 0;
}

// Adds one file, with a progress line for a big one. A signal during the add ends the run once
// the add is undone, or complete if it came too late to stop it.
int AddFile(OpenArchive& archive, const FileToAdd& file, unsigned flags) {
  const int64_t size = RegularFileSize(file.fd);
  int status;
  {
    Progress line(archive.path(), file.name, size > 0 ? static_cast<uint64_t>(size) : 0);
    qov_set_progress(archive.handle(), OnAddProgress, &line);
    DeferEndingSignals(true);
    status = qov_add_fd(archive.handle(), file.fd, file.name.c_str(), flags, nullptr);
    DeferEndingSignals(false);
    qov_set_progress(archive.handle(), nullptr, nullptr);
  }
  EndIfSignalled();
  return status;
}

// Checks every file and its name; says what is wrong with each, and gives false if anything is.
bool PrepareFiles(const OpenArchive& archive, std::vector<FileToAdd>& files, const char* codepage) {
  bool ready = true;
  for (FileToAdd& file : files) {
    file.name = DosUpperCase(BaseName(file.path));
    if (const char* refusal = NameRefusal(archive, file.name, codepage)) {
      Error(file.path, _("not added: %s"), refusal);
      ready = false;
      continue;
    }
    file.fd = OpenForReading(file.path);
    if (file.fd < 0) {
      Error(file.path, _("cannot open: %s"), ErrorText(-file.fd));
      ready = false;
      continue;
    }
    const int64_t size = RegularFileSize(file.fd);
    if (size == -EISDIR) {
      Error(file.path, _("not added: %s"), ErrorText(EISDIR));
      ready = false;
    } else if (size > static_cast<int64_t>(QOV_COUNT_LIMIT)) {
      Error(file.path, _("not added: a member must stay below 2 GiB"));
      ready = false;
    } else if (size > static_cast<int64_t>(QOV_COUNT_LIMIT - QOV_DIRECTORY_SIZE)) {
      // Even alone in a new archive, after its directory.
      Error(file.path, _("not added: with it the archive would reach 2 GiB"));
      ready = false;
    }
  }
  return ready;
}

int RunAdd(int argc, char** argv) {
  const option longOptions[] = {{"verbose", no_argument, nullptr, 'v'},
                                {"charset", required_argument, nullptr, CharsetOption},
                                {"sync", no_argument, nullptr, SyncOption},
                                ForceOptionEntry,
                                {"help", no_argument, nullptr, HelpOption},
                                {}};
  const char* codepage = nullptr;
  bool anyFile = false, verbose = false;
  unsigned flags = 0;
  for (int key; (key = NextOption(AddSubcommand, argc, argv, "v", longOptions)) != -1;) {
    if (key == StopRun) return RunStatus();
    if (key == 'v') verbose = true;
    if (key == CharsetOption) codepage = optarg;
    if (key == SyncOption) flags |= QOV_ADD_SYNC;
    if (key == ForceOption) anyFile = true;
  }
  if (!RequireOperands(AddSubcommand, argc, 1, _("missing archive operand"))) return RunStatus();
  if (!RequireOperands(AddSubcommand, argc, 2, _("missing file operand"))) return RunStatus();
  const std::string archivePath = argv[optind];
  std::vector<FileToAdd> files;
  for (int i = optind + 1; i < argc; ++i) files.push_back({argv[i], {}, -1});
  struct Closer {
    std::vector<FileToAdd>& files;
    ~Closer() {
      for (FileToAdd& file : files) CloseFile(file.fd);
    }
  } closer{files};

  // Opening makes nothing yet: a missing archive is made by the first add.
  OpenArchive archive;
  if (!archive.OpenForUpdate(archivePath, codepage, anyFile)) return RunStatus();
  if (!PrepareFiles(archive, files, codepage != nullptr ? codepage : "CP866")) {
    Error(archivePath, _("nothing added"));
    return RunStatus();
  }
  for (const FileToAdd& file : files) {
    if (archive.IsFile(file.fd)) {
      Error(file.path, _("not added: it is the archive itself"));
      Error(archivePath, _("nothing added"));
      return RunStatus();
    }
  }
  qov_info info;
  if (const int status = qov_get_info(archive.handle(), &info); status < 0) {
    Error(archivePath, "%s", archive.FailureText(status).c_str());
    return RunStatus();
  }
  const size_t room = info.free_slot < 0 ? 0 : QOV_SLOT_COUNT - static_cast<size_t>(info.free_slot);
  if (files.size() > room) {
    Error(
        archivePath,
        ngettext("nothing added: room for %lu more member only",
                 "nothing added: room for %lu more members only", static_cast<unsigned long>(room)),
        static_cast<unsigned long>(room));
    return RunStatus();
  }

  std::vector<std::string> stored;
  for (const qov_entry& entry : archive.entries()) stored.push_back(FoldName(entry.name));
  for (size_t i = 0; i < files.size(); ++i) {
    const FileToAdd& file = files[i];
    const int status = AddFile(archive, file, flags);
    if (status < 0) {
      Error(file.path, _("cannot add: %s"), archive.FailureText(status).c_str());
      const auto left = static_cast<unsigned long>(files.size() - i);
      Error(archivePath, ngettext("%lu file not added", "%lu files not added", left), left);
      return RunStatus();
    }
    if (verbose) VerboseLine(file.name, false);
    const std::string folded = FoldName(file.name);
    for (const std::string& earlier : stored) {
      if (earlier == folded) {
        Warning(archivePath, _("%s: a member of that name is there already; added again"),
                Shown(file.name).c_str());
        break;
      }
    }
    stored.push_back(folded);
  }
  return RunStatus();
}

}  // namespace

const Subcommand AddSubcommand = {
    "add",
    RunAdd,
    N_("[-v] [--charset CP] [--sync] [--force] ARCHIVE FILE..."),
    N_("add files"),
    N_("Add each FILE to ARCHIVE, which is created when it does not exist, under its\n"
       "base name with a to z upper-cased, as the DOS program stores names.\n"
       "\n"
       "  -v, --verbose     name each member as it is added\n"
       "      --charset CP  the code page of the stored names (default CP866)\n"
       "      --sync        have each file on the device before going on (fsync), so\n"
       "                    that it outlasts a power loss\n"
       "      --force       add to ARCHIVE even if it does not look like a QOV archive\n"
       "  -q, --quiet       do not show warnings\n"
       "  -h, --help        display this help and exit\n"
       "\n"
       "A name longer than 12 characters, or with a character the code page lacks,\n"
       "is refused before anything is written, and so is a file that cannot be read.\n"
       "The archive is locked while files are added, and a new archive appears whole\n"
       "or not at all, even when qov is killed. Without --sync, a power loss may\n"
       "still lose what was added.\n"),
};
