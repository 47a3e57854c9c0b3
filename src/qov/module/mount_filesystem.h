#pragma once
// The read-only file system that qov mount serves through libfuse3's low-level interface: a
// folder for every folder part of the members' paths and a file for every member, whose bytes
// are read from the archive with libqov as the kernel asks for them.

#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>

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
  // `fd` is the archive, open for reading, kept open by the caller while this lives;
  // `entries` and `paths` are the members and their paths, in the same order.
  MemberFileSystem(int fd, const std::vector<qov_entry>& entries,
                   const std::vector<MemberPath>& paths, const FileAttributes& attributes);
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

  // libqov handles belong to one thread at a time: each read borrows one.
  qov_archive* TakeHandle();
  void GiveBack(qov_archive* handle);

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

  int fd_;
  FileAttributes attributes_;
  std::vector<Node> nodes_;  // inode i is nodes_[i - 1]; the root is FUSE_ROOT_ID
  uint64_t totalBytes_ = 0;
  std::string readAheadDevice_;
  unsigned readAheadKib_ = 0;
  std::once_flag readAheadSet_;
  std::mutex handlesLock_;
  std::vector<qov_archive*> handles_;
};
