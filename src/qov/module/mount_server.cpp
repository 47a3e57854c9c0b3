// qov mount: an archive as a read-only file system through FUSE, until `fusermount3 -u`. Part
// of the module; the command line is read in mount_subcommand.cpp.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module/entry_points.h"
#include "module/module_host_services.h"
#include "module/mount_filesystem.h"
#include "module/program_services.h"
#include "services/member_paths.h"

namespace {

// Big sequential reads are served best when the kernel asks for 1 MiB at a time, and it asks
// for what it reads ahead; the default of 128 KiB gives requests of 256 KiB at most.
constexpr unsigned ReadAheadKib = 4096;

// libfuse says some things in pieces, the line ending with the last: they are put together
// and told as one line.
void LogFuseMessage(fuse_log_level level, const char* format, va_list arguments) {
  static std::string pending;
  static fuse_log_level pendingLevel = FUSE_LOG_DEBUG;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  if (pending.empty()) pendingLevel = level;
  pending += text;
  for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    const std::string line = pending.substr(0, end);
    if (pendingLevel <= FUSE_LOG_ERR) {
      PlainError("%s", line.c_str());
    } else if (pendingLevel <= FUSE_LOG_WARNING) {
      Warning({}, "%s", line.c_str());
    }
    pendingLevel = level;
  }
}

// What is wrong with the archive and how its names were changed, said once, before it is
// mounted.
void ReportProblems(const OpenArchive& archive, const std::vector<MemberPath>& paths) {
  std::vector<qov_problem> problems(QOV_SLOT_COUNT * 4);
  size_t count = 0;
  if (const int status = qov_check(archive.handle(), problems.data(), problems.size(), &count);
      status < 0) {
    Warning(archive.path(), _("cannot check: %s"), archive.FailureText(status).c_str());
    return;
  }
  for (size_t i = 0; i < count && i < problems.size(); ++i) {
    // What the names become is told below, with the name each is shown under.
    if (problems[i].kind == QOV_PROBLEM_UNSAFE_NAME) continue;
    if (problems[i].kind == QOV_PROBLEM_DUPLICATE) continue;
    Warning(archive.path(), _("slot %d: %s"), problems[i].slot,
            ProblemWording(problems[i]).c_str());
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const MemberPath& path = paths[i];
    if (path.changes == 0) continue;
    const std::string shown = Shown(path.path);
    const qov_entry& entry = archive.entries()[i];
    const char* reason = (path.changes & PathMadeSafe) != 0 ? _("the name would leave the folder")
                         : (path.changes & PathNoName) != 0
                             ? _("the member has no name")
                             : _("an earlier member or folder has the name");
    Warning(archive.path(), _("slot %u (%s): %s; shown as %s"), entry.slot,
            Shown(entry.name).c_str(), reason, shown.c_str());
  }
}

// Whether the libfuse options, comma-separated, have allow_other.
bool AsksForOthers(const std::string& options) {
  return ("," + options + ",").find(",allow_other,") != std::string::npos;
}

int Mount(const MountRequest& request) {
  const std::string mountpoint = request.mountpoint;

  OpenArchive archive;
  if (!archive.OpenForReading(request.archive, request.codepage, request.anyFile))
    return RunStatus();
  // The file system reads through a descriptor of its own, of the very file just opened.
  int fd = -1;
  const int opened = OpenToRead(archive.path(), fd);
  if (opened != 0 || !archive.IsFile(fd)) {
    Error(archive.path(), _("cannot open: %s"),
          opened != 0 ? ErrorText(opened) : _("the file was replaced while being opened"));
    CloseIfOpen(fd);
    return RunStatus();
  }
  FileAttributes attributes;
  int error = AttributesOf(archive.path(), attributes);
  if (error != 0) {
    Error(archive.path(), _("cannot open: %s"), ErrorText(error));
    CloseIfOpen(fd);
    return RunStatus();
  }
  if (request.owner >= 0) attributes.owner = static_cast<uint32_t>(request.owner);
  if (request.group >= 0) attributes.group = static_cast<uint32_t>(request.group);
  if (AsksForOthers(request.fuseOptions) && !MayAllowOthers()) {
    PlainError(_("allow_other needs the line user_allow_other in /etc/fuse.conf"));
    CloseIfOpen(fd);
    return RunStatus();
  }
  const std::string absoluteMountpoint = AbsolutePath(mountpoint, error);
  if (error == 0 && !IsFolder(absoluteMountpoint)) error = ENOTDIR;
  if (error != 0) {
    Error(mountpoint, _("cannot mount here: %s"), ErrorText(error));
    CloseIfOpen(fd);
    return RunStatus();
  }

  const std::vector<MemberPath> paths = MemberPaths(archive.entries());
  ReportProblems(archive, paths);
  MemberFileSystem system(fd, archive.path(), archive.entries(), paths, attributes,
                          static_cast<unsigned>(request.umask));

  fuse_set_log_func(LogFuseMessage);
  char* options = nullptr;
  const std::string fsname = "fsname=" + AbsolutePath(archive.path(), error);
  // The user's options first, so that ours win: the file system is read-only whatever they say.
  if (request.fuseOptions[0] != '\0') fuse_opt_add_opt(&options, request.fuseOptions);
  fuse_opt_add_opt(&options, "ro,default_permissions,subtype=qov");
  fuse_opt_add_opt(&options, ("max_read=" + std::to_string(MemberFileSystem::ReadLimit)).c_str());
  fuse_opt_add_opt_escaped(&options, fsname.c_str());
  fuse_args arguments = FUSE_ARGS_INIT(0, nullptr);
  fuse_opt_add_arg(&arguments, "qov");
  fuse_opt_add_arg(&arguments, "-o");
  fuse_opt_add_arg(&arguments, options);
  std::free(options);

  fuse_session* session = fuse_session_new(&arguments, &MemberFileSystem::Operations,
                                           sizeof MemberFileSystem::Operations, &system);
  fuse_opt_free_args(&arguments);
  if (session == nullptr) {
    if (RunStatus() < ExitErrors) PlainError(_("cannot start the file system"));
    CloseIfOpen(fd);
    return ExitErrors;
  }
  if (fuse_session_mount(session, absoluteMountpoint.c_str()) != 0) {
    if (RunStatus() < ExitErrors) Error(mountpoint, _("cannot mount here"));
    fuse_session_destroy(session);
    CloseIfOpen(fd);
    return ExitErrors;
  }
  system.SetReadAheadLater(MountedDevice(absoluteMountpoint, "fuse.qov"), ReadAheadKib);
  // Once the file system is up the run has done what it was asked: what is wrong with the
  // archive was told, and "qov mount A M && ls M" must go on to the listing.
  if (!request.foreground) {
    if (const int failure = host::ContinueInBackground(ExitDone); failure != 0) {
      Error(mountpoint, _("cannot go on in the background: %s"), ErrorText(failure));
      fuse_session_unmount(session);
      fuse_session_destroy(session);
      CloseIfOpen(fd);
      return ExitErrors;
    }
  }
  // libfuse ends the loop on these, so that the file system is unmounted, but only where they
  // have no handler: qov's own would end the daemon with the file system still mounted.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) host::DefaultUnlessIgnored(number);
  int status = fuse_set_signal_handlers(session);
  if (status == 0) {
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, MemberFileSystem::Readers);
    status = fuse_session_loop_mt(session, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(session);
  }
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  CloseIfOpen(fd);
  // The loop gives the signal that ended it: unmounted, the daemon ends as that signal would.
  if (status == SIGINT || status == SIGTERM || status == SIGHUP) host::EndBySignal(status);
  if (status != 0) {
    Error(mountpoint, _("the file system ended with an error"));
    return ExitErrors;
  }
  return ExitDone;
}

}  // namespace

extern "C" int qov_mount(const MountRequest* request) {
  return Mount(*request);
}
