#pragma once
// The read-only file system that qov mount serves through libfuse3's low-level interface: a
// folder for every folder part of the members' paths and a file for every member, whose bytes
// are read from the archive with libqov as the kernel asks for them.

#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <qov.h>

#include "module/module_system.h"
#include "services/member_paths.h"

class MemberFileSystem {
 public:
  // `fd` is the archive at `archivePath`, open for reading, kept open by the caller while this
  // lives; `entries` and `paths` are the members and their paths, in the same order.
  MemberFileSystem(int fd, const std::string& archivePath, const std::vector<qov_entry>& entries,
                   const std::vector<MemberPath>& paths, const FileAttributes& attributes);

  // The reads served at once, each with a libqov handle of its own; the loop that serves the
  // requests runs no more threads than this.
  static constexpr unsigned Readers = 16;
  ~MemberFileSystem();
  MemberFileSystem(const MemberFileSystem&) = delete;
  MemberFileSystem& operator=(const MemberFileSystem&) = delete;

  static const fuse_lowlevel_ops Operations;

  // Once the kernel has taken the file system's parameters, which it does when it first asks
  // anything, the read-ahead of `device` is set to `kib` KiB (see SetReadAhead()).
  void SetReadAheadLater(const std::string& device, unsigned kib);

 private:
  struct Node {
    fuse_ino_t parent = FUSE_ROOT_ID;
    bool folder = true;
    unsigned slot = 0;
    uint64_t size = 0;
    unsigned subfolders = 0;
    std::map<std::string, fuse_ino_t> children;  // of a folder, by name
  };

  fuse_ino_t AddNode(fuse_ino_t parent, const std::string& name, bool folder);
  const Node* Find(fuse_ino_t ino) const;
  void Describe(fuse_ino_t ino, const Node& node, struct stat& attributes) const;

  // libqov handles belong to one thread at a time: each read borrows one. All of them read the
  // Directory when the file system is made, so that a read that meets the end of a file cut
  // short since fails, whichever handle serves it.
  qov_archive* TakeHandle();
  void GiveBack(qov_archive* handle);
  // Said once, however many reads fail for it.
  void ReportCutShort();

  static MemberFileSystem& Of(fuse_req_t request);
  static void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name);
  static void Forget(fuse_req_t request, fuse_ino_t ino, uint64_t lookups);
  static void GetAttributes(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void SetAttributes(fuse_req_t request, fuse_ino_t ino, struct stat* attributes, int valid,
                            fuse_file_info* file);
  static void Open(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void Read(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                   fuse_file_info* file);
  static void OpenFolder(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void ReadFolder(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                         fuse_file_info* file);
  static void FileSystemStatus(fuse_req_t request, fuse_ino_t ino);

  std::string archivePath_;
  FileAttributes attributes_;
  std::vector<Node> nodes_;  // inode i is nodes_[i - 1]; the root is FUSE_ROOT_ID
  uint64_t totalBytes_ = 0;
  std::string readAheadDevice_;
  unsigned readAheadKib_ = 0;
  std::once_flag readAheadSet_;
  std::mutex handlesLock_;
  std::condition_variable handleReturned_;
  std::vector<qov_archive*> handles_;
  bool anyHandle_ = false;
  std::once_flag cutShortReported_;
};
