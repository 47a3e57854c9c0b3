/*
 * Sends a command's output to one of three places and remembers which in the object's flags. Open
 * takes "-" as standard output; for another path Resolve follows the links, then a regular or
 * missing file goes through OpenRegular into file_, and the rest is opened directly as fd_. Write
 * chooses by regular_ and toStandardOutput_, so it needs an Open that gave true. Finish comes
 * after the last Write, since it commits a regular file; the other outputs have nothing to commit.
 */
#include "services/output_file.h"

#include <cerrno>
#include <cstdint>

#include "host/files.h"
#include "services/host_services.h"
#include "services/i18n.h"
#include "services/messages.h"
#include "services/open_archive.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int LinkHops = 40;

// Where writes to a path land, once its final links are followed.
struct Target {
  PathKind kind = PathKind::Missing;  // Link: write through the path as it is (see Resolve)
  std::string path;
  unsigned permissions = 0666;
};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives 0 with `target` filled in, or an errno value. The links are followed by hand because the
// new file has to replace what the last link names, not the link itself.
int Resolve(const std::string& given, Target& target) {
  std::string path = given;
  // The file a link chain leads to as the kernel follows it, to be found again at its end.
  bool leadsToFile = false;
  uint64_t fileDev = 0, fileIno = 0;
  // Hop 0 looks at the given path, so up to 40 links can be followed; a path that is still a link
  // at hop 40 ends in ELOOP.
  for (int hop = 0; hop <= LinkHops; ++hop) {
    PathKind kind;
    uint64_t dev = 0, ino = 0;
    unsigned mode = 0;
    if (const int error = KindOfPath(path, false, kind, dev, ino, mode); error != 0) return error;
    if (kind == PathKind::Folder) return EISDIR;
    if (kind != PathKind::Link) {
      if (leadsToFile && (kind != PathKind::Regular || dev != fileDev || ino != fileIno)) {
        // A link of /proc to a file that no path names any more: written through, as a shell
        // would.
        target = {PathKind::Link, given, 0666};
        return 0;
      }
      target = {kind, path, kind == PathKind::Regular ? mode : 0666};
      return 0;
    }
    // Asked for the first link only, since here the kernel follows the rest of the chain itself.
    if (hop == 0) {
      PathKind followed;
      if (const int error = KindOfPath(path, true, followed, fileDev, fileIno, mode); error != 0) {
        return error;
      }
      if (followed == PathKind::Folder) return EISDIR;
      if (followed == PathKind::Stream) {
        // Pipes and sockets behind /proc's links have no path to follow by hand.
        target = {PathKind::Stream, given, 0666};
        return 0;
      }
      leadsToFile = followed == PathKind::Regular;
    }
    std::string next;
    if (const int error = LinkTarget(path, next); error != 0) return error;
    if (next.empty()) return ENOENT;
    // A relative target counts from the folder of its link: "out/log" linking to "../x" becomes
    // "out/../x".
    if (next[0] != '/') {
      std::string folder, name;
      SplitPath(path, folder, name);
      next = folder + "/" + next;
    }
    path = next;
  }
  return ELOOP;
}

}  // namespace

bool RequireStandardOutput() {
  if (!StandardOutputWasClosed()) return true;
  PlainError(_("standard output is closed"));
  return false;
}

OutputFile::~OutputFile() {
  CloseIfOpen(fd_);
}

bool OutputFile::Open(const std::string& path, const OpenArchive& source, const char* sameFile) {
  path_ = path;
  if (path == "-") {
    toStandardOutput_ = true;
    return RequireStandardOutput();
  }
  std::string folder, name;
  SplitPath(path, folder, name);
  Target target;
  // Such a path can only mean a folder: "out/" leaves the name empty, and "out/.." leaves "..".
  int error = name.empty() || name == "." || name == ".." ? EISDIR : Resolve(path, target);
  if (error == 0 && (target.kind == PathKind::Missing || target.kind == PathKind::Regular)) {
    return OpenRegular(target.path, target.permissions, source, sameFile);
  }
  if (error == 0) error = OpenToWrite(target.path, fd_);
  if (error != 0) {
    Error(path_, _("cannot write: %s"), ErrorText(error));
    return false;
  }
  // When either identity cannot be had, the output counts as separate from standard output.
  uint64_t dev = 0, ino = 0, outputDev = 0, outputIno = 0;
  sharesStandardOutput_ = FileIdentity(fd_, dev, ino) &&
                          FileIdentity(StandardOutput, outputDev, outputIno) && dev == outputDev &&
                          ino == outputIno;
  return true;
}

bool OutputFile::OpenRegular(const std::string& target, unsigned permissions,
                             const OpenArchive& source, const char* sameFile) {
  std::string folderPath, name;
  SplitPath(target, folderPath, name);
  int fd = -1;
  // IsFileNamed, NameIsTaken and Begin all work through this one open folder, so they speak of the
  // same place.
  int error = OpenToRead(folderPath, fd);
  if (error == 0 && !IsFolder(folderPath)) error = ENOTDIR;
  if (error != 0) {
    Error(path_, _("cannot write: %s"), ErrorText(error));
    CloseIfOpen(fd);
    return false;
  }
  folder_.Reset(fd);
  if (source.IsFileNamed(folder_.fd(), name)) {
    Error(path_, "%s", sameFile);
    return false;
  }
  // Replacing a file by a rename needs write permission on its folder only, so the permission of
  // the file itself has to be asked for here.
  if (NameIsTaken(folder_.fd(), name) && !MayWrite(target)) {
    Error(path_, _("cannot write: %s"), ErrorText(EACCES));
    return false;
  }
  if (const int error = file_.Begin(folder_.fd(), name, permissions); error != 0) {
    Error(path_, _("cannot write: %s"), ErrorText(error));
    return false;
  }
  regular_ = true;
  return true;
}

int OutputFile::Write(const void* bytes, size_t count) {
  if (regular_) return file_.Write(bytes, count);
  return host::WriteFull(toStandardOutput_ ? StandardOutput : fd_, bytes, count);
}

void OutputFile::ReportWriteFailure(int error) const {
  if (toStandardOutput_) {
    PlainError(_("write error on standard output: %s"), ErrorText(error));
  } else {
    Error(path_, _("cannot write: %s"), ErrorText(error));
  }
}

bool OutputFile::Finish() {
  if (!regular_) return true;
  // Cleared before the commit, so that a second call does not commit again.
  regular_ = false;
  if (const int error = file_.Commit(false); error != 0) {
    Error(path_, _("cannot write: %s"), ErrorText(error));
    return false;
  }
  return true;
}
