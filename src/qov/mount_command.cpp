// qov mount: an archive as a read-only file system through FUSE, until `fusermount3 -u`.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive.h"
#include "escape.h"
#include "export_mount_sys.h"
#include "i18n.h"
#include "member_paths.h"
#include "messages.h"
#include "mount_filesystem.h"
#include "options.h"
#include "subcommand.h"
#include "sys.h"

// A const object at namespace scope is local to its file unless first declared extern, so this
// line gives the definition at the end external linkage. It also lets RunMount() name the object
// before it is defined.
extern const Subcommand MountSubcommand;

namespace {

// Big sequential reads are served best when the kernel asks for 1 MiB at a time, and it asks
// for what it reads ahead; the default of 128 KiB gives requests of 256 KiB at most.
constexpr unsigned ReadAheadKib = 4096;

// Filled from the command line before anything is opened. Repeated -o arguments add up in
// fuseOptions, while the last charset replaces those before it.
struct Settings {
  std::string codepage;     // "" for CP866
  std::string fuseOptions;  // -o options that are libfuse's, comma-separated
  bool foreground = false;
};

// Takes charset=CP out of one -o argument and keeps the rest for libfuse.
void TakeMountOptions(const char* argument, Settings& settings) {
  const std::string list = argument;
  size_t start = 0;
  // With "charset=CP866,allow_other" the first comma is at 13, so start becomes 14; the second
  // piece ends at the size, 25, and start becomes 26, which ends the loop.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string option = list.substr(start, comma - start);
    start = comma + 1;
    if (option.empty()) continue;
    // An option shorter than the prefix simply compares unequal here, so it goes on to libfuse
    // like other unknown options.
    if (option.compare(0, 8, "charset=") == 0) {
      settings.codepage = option.substr(8);
      continue;
    }
    if (!settings.fuseOptions.empty()) settings.fuseOptions += ',';
    settings.fuseOptions += option;
  }
}

// libfuse says some things in pieces, the line ending with the last: they are put together
// and told as one line.
void LogFuseMessage(fuse_log_level level, const char* format, va_list arguments) {
  // These outlive the call, so that a line begun in one message can be finished by a later one.
  static std::string pending;
  static fuse_log_level pendingLevel = FUSE_LOG_DEBUG;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  // A line has the level of the piece that began it, whatever level the later pieces come with.
  if (pending.empty()) pendingLevel = level;
  pending += text;
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string line = pending.substr(0, end);
    // Lower values are graver in libfuse's levels; what is milder than a warning is dropped.
    if (pendingLevel <= FUSE_LOG_ERR) {
      PlainError("%s", line.c_str());
    } else if (pendingLevel <= FUSE_LOG_WARNING) {
      Warning({}, "%s", line.c_str());
    }
    // Whatever follows the line break came with this call, so the next line starts at this call's
    // level.
    pendingLevel = level;
  }
}

// Names the second slot only for an overlap or a duplicate, and only when other is not negative. A
// text longer than 255 bytes is cut by snprintf().
std::string ProblemText(const qov_problem& problem) {
  char text[256];
  if (problem.other >= 0 &&
      (problem.kind == QOV_PROBLEM_OVERLAP || problem.kind == QOV_PROBLEM_DUPLICATE)) {
    std::snprintf(text, sizeof text, _("slot %d: %s (slot %d)"), problem.slot,
                  qov_problem_text(problem.kind), problem.other);
  } else {
    std::snprintf(text, sizeof text, _("slot %d: %s"), problem.slot,
                  qov_problem_text(problem.kind));
  }
  return text;
}

// What is wrong with the archive and how its names were changed, said once, before it is
// mounted.
void ReportProblems(const Archive& archive, const std::vector<MemberPath>& paths) {
  std::vector<qov_problem> problems(QOV_SLOT_COUNT * 4);
  size_t count = 0;
  if (const int status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
      status < 0) {
    Warning(archive.path(), _("cannot check: %s"), archive.Failure(status).c_str());
    return;
  }
  // Bounded by the room as well as by count, so that a count larger than the vector never leads to
  // reading past its end.
  for (size_t i = 0; i < count && i < problems.size(); ++i) {
    // What the names become is told below, with the name each is shown under.
    if (problems[i].kind == QOV_PROBLEM_UNSAFE_NAME) continue;
    if (problems[i].kind == QOV_PROBLEM_DUPLICATE) continue;
    Warning(archive.path(), "%s", ProblemText(problems[i]).c_str());
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const MemberPath& path = paths[i];
    if (path.changes == 0) continue;
    const std::string shown = Shown(path.path);
    const qov_entry& entry = archive.entries()[i];
    // The changes are bits and several may be set, but one reason is told: a name made safe comes
    // before a missing name, and a clash with an earlier one is what remains.
    const char* reason = (path.changes & PathMadeSafe) != 0 ? _("the name would leave the folder")
                         : (path.changes & PathNoName) != 0
                             ? _("the member has no name")
                             : _("an earlier member or folder has the name");
    Warning(archive.path(), _("slot %u (%s): %s; shown as %s"), entry.slot,
            Shown(entry.name).c_str(), reason, shown.c_str());
  }
}

// Checks the archive and the mount point before libfuse is involved, then mounts and serves until
// the loop ends. The session holds a pointer to the file system object, which reads through fd, so
// both must last until the session is destroyed; the failure paths release things in that order
// too.
int RunMount(int argc, char** argv) {
  const option longOptions[] = {
      {"foreground", no_argument, nullptr, 'f'}, {"help", no_argument, nullptr, HelpOption}, {}};
  Settings settings;
  for (int key; (key = NextOption(MountSubcommand, argc, argv, "o:f", longOptions)) != -1;) {
    if (key == 'o') TakeMountOptions(optarg, settings);
    if (key == 'f') settings.foreground = true;
  }
  // Asked for one operand and then for two, so that the message names the one that is missing. The
  // read of argv[optind + 1] below relies on both checks.
  RequireOperands(MountSubcommand, argc, 1, _("missing archive operand"));
  RequireOperands(MountSubcommand, argc, 2, _("missing mount point operand"));
  ForbidExtraOperands(MountSubcommand, argc, argv, 2);
  const std::string mountpoint = argv[optind + 1];

  Archive archive;
  if (!archive.OpenForReading(argv[optind],
                              settings.codepage.empty() ? nullptr : settings.codepage.c_str()))
    return RunStatus();
  // The file system reads through a descriptor of its own, of the very file just opened.
  const int fd = OpenForReading(archive.path());
  // The path is opened a second time, and another file may have taken it since. The members'
  // offsets come from the first opening and would point at the wrong bytes in another file.
  if (fd < 0 || !archive.IsFile(fd)) {
    Error(archive.path(), _("cannot open: %s"),
          fd < 0 ? ErrorText(-fd) : _("the file was replaced while being opened"));
    CloseFile(fd);
    return RunStatus();
  }
  FileAttributes attributes;
  int error = AttributesOf(archive.path(), attributes);
  if (error != 0) {
    Error(archive.path(), _("cannot open: %s"), ErrorText(error));
    CloseFile(fd);
    return RunStatus();
  }
  const std::string absoluteMountpoint = AbsolutePath(mountpoint, error);
  // Tested only when the path was made absolute, so that an earlier error is not overwritten.
  if (error == 0 && !IsFolder(absoluteMountpoint)) error = ENOTDIR;
  if (error != 0) {
    Error(mountpoint, _("cannot mount here: %s"), ErrorText(error));
    CloseFile(fd);
    return RunStatus();
  }

  std::vector<NamedSlot> names;
  // Keeps the order of the entries: ReportProblems() and the file system both pair a path with the
  // entry at the same index.
  for (const qov_entry& entry : archive.entries()) names.push_back({entry.slot, entry.name});
  const std::vector<MemberPath> paths = MemberPaths(names);
  ReportProblems(archive, paths);
  MemberFileSystem system(fd, archive.entries(), paths, attributes);

  fuse_set_log_func(LogFuseMessage);
  char* options = nullptr;
  const std::string fsname = "fsname=" + AbsolutePath(archive.path(), error);
  // The user's options first, so that ours win: the file system is read-only whatever they say.
  if (!settings.fuseOptions.empty()) fuse_opt_add_opt(&options, settings.fuseOptions.c_str());
  fuse_opt_add_opt(&options, "ro,default_permissions,subtype=qov");
  // Escaped because a comma in the archive's path would otherwise end the option: "a,b" would be
  // read as fsname=a and an option b.
  fuse_opt_add_opt_escaped(&options, fsname.c_str());
  fuse_args arguments = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&arguments, "qov");
  fuse_opt_add_arg(&arguments, "-o");
  fuse_opt_add_arg(&arguments, options);
  // fuse_opt_add_arg() has made its own copy, so the string built above can go.
  std::free(options);

  fuse_session* session = fuse_session_new(&arguments, &MemberFileSystem::Operations,
                                           sizeof MemberFileSystem::Operations, &system);
  fuse_opt_free_args(&arguments);
  if (session == nullptr) {
    // An error already told, such as one that came through LogFuseMessage(), has raised the run
    // status; the general message is for when nothing was said.
    if (RunStatus() < ExitErrors) PlainError(_("cannot start the file system"));
    CloseFile(fd);
    return ExitErrors;
  }
  if (fuse_session_mount(session, absoluteMountpoint.c_str()) != 0) {
    if (RunStatus() < ExitErrors) Error(mountpoint, _("cannot mount here"));
    fuse_session_destroy(session);
    CloseFile(fd);
    return ExitErrors;
  }
  // The device exists only once mounted, and the kernel's first request sets the read-ahead, so
  // this belongs between the mount and the loop.
  system.SetReadAheadLater(MountedDevice(absoluteMountpoint, "fuse.qov"), ReadAheadKib);
  if (!settings.foreground) {
    // Comes before the loop, which does not return until the file system ends. The status handed
    // over already reflects the warnings of ReportProblems().
    if (const int failure = ContinueInBackground(RunStatus()); failure != 0) {
      Error(mountpoint, _("cannot go on in the background: %s"), ErrorText(failure));
      fuse_session_unmount(session);
      fuse_session_destroy(session);
      CloseFile(fd);
      return ExitErrors;
    }
  }
  int status = fuse_set_signal_handlers(session);
  if (status == 0) {
    fuse_loop_config* loop = fuse_loop_cfg_create();
    status = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(session);
  }
  // Reached also when the signal handlers could not be set and the loop never ran. The descriptor
  // is closed last, since reads are served from it while the session lives.
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  CloseFile(fd);
  if (status != 0) Error(mountpoint, _("the file system ended with an error"));
  return RunStatus();
}

}  // namespace

// N_() only marks the texts for translation, by gettext's custom; the lookup is left to whoever
// prints them.
const Subcommand MountSubcommand = {
    "mount",
    RunMount,
    N_("[-o charset=CP] [-f] ARCHIVE MOUNTPOINT"),
    N_("show the members as a read-only file system"),
    N_("Mount ARCHIVE at the folder MOUNTPOINT as a read-only file system, through\n"
       "FUSE; 'fusermount3 -u MOUNTPOINT' unmounts it.\n"
       "\n"
       "  -o charset=CP     the code page of the stored names (default CP866); other\n"
       "                    -o options go to FUSE (allow_other, for example)\n"
       "  -f, --foreground  stay in the foreground until unmounted\n"
       "      --help        display this help and exit\n"
       "\n"
       "Members are files, their \\ and / parts folders, with the archive's times; a\n"
       "member cut short is as long as the bytes the archive holds. Reads go straight\n"
       "to the archive. What is wrong with the archive, and every name shown changed,\n"
       "is said once before mounting; names change as in 'qov export'. The exit status\n"
       "is 0 once mounted, 1 once mounted with warnings, 2 when nothing was mounted.\n"),
};
